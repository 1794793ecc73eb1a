#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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
  // "Mmm dd hh:mm:ss", the day padded with a blank, as syslog(3) writes it; formatted here,
  // since strftime would be one more name for the loader to bind at every run's start.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto two = [](int n, char pad) {
    return std::string(1, n < 10 ? pad : static_cast<char>('0' + n / 10)) +
           static_cast<char>('0' + n % 10);
  };
  const std::string stamp = std::string(kMonths[local.tm_mon % 12]) + " " +
                            two(local.tm_mday, ' ') + " " + two(local.tm_hour, '0') + ":" +
                            two(local.tm_min, '0') + ":" + two(local.tm_sec, '0');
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
  // Through syscall(2), which the program binds already: socket(2) and sendto(2) by their
  // own names would be two more for the loader to bind at the start of every run, the many
  // that never fail among them.
  const int fd = static_cast<int>(syscall(SYS_socket, AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd < 0) return false;
  const std::string datagram = Datagram(priority, message);
  const ssize_t sent =
      syscall(SYS_sendto, fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
              reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
  close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace trovex
