// A network share for the tests: a backing folder (the file server's) mounted through the
// share simulator (tests/share_sim.cc). Each mount of the one folder is one machine.
#ifndef TROVEX_TESTS_SHARE_MOUNT_H_
#define TROVEX_TESTS_SHARE_MOUNT_H_

#include <string>

#include "tests/fixtures.h"

namespace trovex::testing {

struct ShareSetting {
  long latency_us = 1000;      // each operation's round trip
  long jitter_us = 500;        // drawn anew for each operation, either way
  long cache_ms = 1000;        // how long a file's attributes are served from the client's cache
  long negative_ms = 0;        // how long a name found missing is taken for missing
  bool harsh = false;          // never looked at again when a file is opened or a lock granted
  std::string type = "share";  // the mount table's type: fuse.share
};

// Why no share can be mounted here (no libfuse3 at build time, /dev/fuse closed to this user,
// mounts refused), or "" when one can: a test that needs one is skipped with this reason.
std::string WhyNoShare();

// The backing folder mounted at mountpoint (an empty folder) until the end of its scope:
// then the simulator is ended and the mount gone, whatever happened meanwhile.
class ShareMount {
 public:
  ShareMount(const std::string& backing, const std::string& mountpoint,
             const ShareSetting& setting = {});
  ~ShareMount();
  ShareMount(const ShareMount&) = delete;
  ShareMount& operator=(const ShareMount&) = delete;
  const std::string& path() const { return mountpoint_; }
  std::string File(const std::string& name) const { return mountpoint_ + "/" + name; }

 private:
  std::string mountpoint_;
  Child simulator_;
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_SHARE_MOUNT_H_
