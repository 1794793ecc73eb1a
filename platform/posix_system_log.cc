#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/system_log.h"

namespace trovex {

namespace {

// The user facility (1) with the priority's severity, as syslog(3) encodes them: <8 + 3> for
// an error, <8 + 4> for a warning.
int Priority(LogPriority priority) { return 8 + (priority == LogPriority::kError ? 3 : 4); }

// The message as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss trovex[pid]: text", which the
// journal (journalctl -t trovex) and syslog daemons read alike.
std::string Datagram(LogPriority priority, std::string_view message) {
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char stamp[32] = "";
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  return "<" + std::to_string(Priority(priority)) + ">" + stamp + " trovex[" +
         std::to_string(getpid()) + "]: " + std::string(message);
}

}  // namespace

// The datagram is sent here rather than through syslog(3), whose send waits while the log's
// reader is behind; a run after a call must never wait on it. TROVEX_SYSLOG_SOCKET names
// another socket than /dev/log, for a listener of a test's own.
bool SendToSystemLog(LogPriority priority, std::string_view message) {
  const char* named = getenv("TROVEX_SYSLOG_SOCKET");
  const std::string path = named != nullptr && *named != '\0' ? named : "/dev/log";
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const std::string datagram = Datagram(priority, message);
  const ssize_t sent = sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
  close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace trovex
