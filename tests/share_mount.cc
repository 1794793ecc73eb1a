/*
 * Runs a simulator program as a child process that mounts one directory over another through FUSE,
 * for as long as a ShareMount object lives. The constructor returns only after the child reports
 * the mount, and the destructor ends the child and clears any mount left behind. A trial mount,
 * made once per process, tells callers whether this works here, so they should ask for that reason
 * before constructing a mount.
 */
#include "tests/share_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovex::testing {

namespace {

#ifdef SHARE_SIM_BIN
constexpr const char* kSimulator = SHARE_SIM_BIN;
#else
constexpr const char* kSimulator = nullptr;
#endif

std::vector<std::string> SimulatorArgs(const std::string& backing, const std::string& mountpoint,
                                       const ShareSetting& setting) {
  // A null path becomes an empty string, since building a std::string from a null pointer is
  // undefined.
  std::vector<std::string> args = {kSimulator == nullptr ? "" : kSimulator,
                                   backing,
                                   mountpoint,
                                   "--latency-us",
                                   std::to_string(setting.latency_us),
                                   "--jitter-us",
                                   std::to_string(setting.jitter_us),
                                   "--cache-ms",
                                   std::to_string(setting.cache_ms),
                                   "--negative-ms",
                                   std::to_string(setting.negative_ms)};
  if (setting.harsh) args.push_back("--harsh");
  args.insert(args.end(), {"--type", setting.type});
  return args;
}

bool Mounted(const std::string& mountpoint) {
  const std::string mounts = ReadFile("/proc/self/mounts");
  // The spaces on both sides match a whole field: /tmp/a is not found in a line for /tmp/ab.
  return mounts.find(" " + mountpoint + " ") != std::string::npos;
}

// Returns the reason a mount fails, or an empty string when one succeeds.
std::string TrialMount() {
  if (kSimulator == nullptr) return "libfuse3 was not found when the tests were built";
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  close(fd);
  TempDir dir;
  std::filesystem::create_directory(dir.File("server"));
  std::filesystem::create_directory(dir.File("mount"));
  try {
    // The trial is destroyed at the end of this block, so it is unmounted before dir goes away.
    ShareMount trial(dir.File("server"), dir.File("mount"), {.latency_us = 0, .jitter_us = 0});
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

std::string WhyNoShare() {
  // Initialised on the first call only; later calls reuse the answer without mounting again.
  static const std::string reason = TrialMount();
  return reason;
}

ShareMount::ShareMount(const std::string& backing, const std::string& mountpoint,
                       const ShareSetting& setting)
    // A sanitizer build's leak check would speak of libfuse's own allocations at the end.
    : mountpoint_(mountpoint),
      simulator_(SimulatorArgs(backing, mountpoint, setting), {"ASAN_OPTIONS=detect_leaks=0"}) {
  if (simulator_.ReadLine() != "mounted") {
    // The destructor does not run when the constructor throws, so the child is waited for here.
    simulator_.Wait();
    throw std::runtime_error("the share simulator could not mount " + mountpoint);
  }
}

constexpr const char* kFusermount = "/usr/bin/fusermount3";

ShareMount::~ShareMount() {
  simulator_.Signal(SIGTERM);
  // Waiting first lets the simulator's own unmount finish before the mount table is read.
  simulator_.Wait();
  // A simulator that ended without unmounting leaves a mount that answers nothing. Only root
  // may detach it; a user's own FUSE mount goes through fusermount3.
  if (Mounted(mountpoint_) && umount2(mountpoint_.c_str(), MNT_DETACH) != 0 &&
      access(kFusermount, X_OK) == 0) {
    Child({kFusermount, "-uz", mountpoint_}, {}, "", true).Wait();
  }
}

}  // namespace trovex::testing
