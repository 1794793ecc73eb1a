// libfaketime keeps its state in a semaphore and a shared-memory segment in /dev/shm: its own
// for each process unless FAKETIME_SHARED names a pair, and only a process's normal end
// removes its own, so a process that is killed or execs leaves them behind. Every clock the
// tests set shares one pair instead, made here and removed when its maker ends.
#ifndef TROVEX_TESTS_FAKE_TIME_SHARE_H_
#define TROVEX_TESTS_FAKE_TIME_SHARE_H_

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace trovex::testing {

inline constexpr const char* kLibFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The pair is named as libfaketime names its own, after the maker's process id, so that the
// suite's leftover check knows it for a live process's and finds it should the maker die.
class FakeTimeShare {
 public:
  explicit FakeTimeShare(pid_t maker)
      : semaphore_("/faketime_sem_" + std::to_string(maker)),
        segment_("/faketime_shm_" + std::to_string(maker)) {
    // Names left by a process that had this id before and died without removing them.
    sem_unlink(semaphore_.c_str());
    shm_unlink(segment_.c_str());
    sem_t* semaphore = sem_open(semaphore_.c_str(), O_CREAT | O_EXCL, 0600, 1);
    const int segment = shm_open(segment_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    // Room for libfaketime's shared counters, whatever their size in this version.
    const bool made = semaphore != SEM_FAILED && segment >= 0 && ftruncate(segment, 4096) == 0;
    if (semaphore != SEM_FAILED) sem_close(semaphore);
    if (segment >= 0) close(segment);
    if (!made) {
      Remove();
      throw std::runtime_error("cannot make libfaketime's shared semaphore and segment");
    }
  }
  ~FakeTimeShare() { Remove(); }
  FakeTimeShare(const FakeTimeShare&) = delete;
  FakeTimeShare& operator=(const FakeTimeShare&) = delete;

  std::string Entry() const { return "FAKETIME_SHARED=" + semaphore_ + " " + segment_; }

 private:
  void Remove() const {
    sem_unlink(semaphore_.c_str());
    shm_unlink(segment_.c_str());
  }

  std::string semaphore_, segment_;
};

// The environment entries that put a program, and what it starts, on a clock that starts at
// `when` ("YYYY-MM-DD hh:mm:ss") and runs on, keeping its state in share's pair.
inline std::vector<std::string> FakeTimeEntries(const std::string& when,
                                                const FakeTimeShare& share) {
  // "@" starts the clock at that moment and lets it run on.
  return {"LD_PRELOAD=" + std::string(kLibFakeTime), "FAKETIME=@" + when, share.Entry()};
}

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_FAKE_TIME_SHARE_H_
