/*
 * Binds a non-blocking datagram socket in a temporary folder; what is sent there queues in the
 * kernel until Received drains it.
 */
#include "tests/system_log_listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovex::testing {

SystemLogListener::SystemLogListener() : path_(dir_.File("log")) {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // Strictly shorter, as the terminating NUL must fit too: in Linux's 108-byte sun_path, 107
  // characters pass and 108 throw.
  if (fd_ < 0 || path_.size() >= sizeof address.sun_path) {
    throw std::runtime_error("no socket for the system log at " + path_);
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  if (bind(fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot listen at " + path_);
  }
  // A run as another user (the node's) sends here too.
  chmod(dir_.path().c_str(), 0777);
  // Sending needs write permission on the socket's own file, which bind made under the umask.
  chmod(path_.c_str(), 0777);
}

SystemLogListener::~SystemLogListener() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> SystemLogListener::Received() {
  std::vector<std::string> received;
  char buffer[8192];
  for (;;) {
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    // An empty queue fails at once instead of blocking, which ends the loop; an empty datagram
    // gives 0 and is kept.
    if (got < 0) return received;
    received.emplace_back(buffer, static_cast<size_t>(got));
  }
}

}  // namespace trovex::testing
