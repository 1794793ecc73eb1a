// The system log as a test receives it: a datagram socket of the test's own, in its temporary
// folder, that the real binary sends to (TROVEX_SYSLOG_SOCKET) instead of the machine's log.
#ifndef TROVEX_TESTS_SYSTEM_LOG_LISTENER_H_
#define TROVEX_TESTS_SYSTEM_LOG_LISTENER_H_

#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace trovex::testing {

class SystemLogListener {
 public:
  SystemLogListener();
  ~SystemLogListener();
  SystemLogListener(const SystemLogListener&) = delete;
  SystemLogListener& operator=(const SystemLogListener&) = delete;

  // The entry that sends a run's messages here, for HostRun::child_set.
  std::string Entry() const { return "TROVEX_SYSLOG_SOCKET=" + path_; }
  // Every datagram received so far, each as sent ("<11>Dec 22 14:30:00 trovex[123]: ...").
  std::vector<std::string> Received();

 private:
  TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_SYSTEM_LOG_LISTENER_H_
