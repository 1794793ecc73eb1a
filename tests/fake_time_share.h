// libfaketime keeps its state in a semaphore and a shared-memory segment in /dev/shm: its own
// for each process, named after the process id, unless FAKETIME_SHARED names a pair, and only
// a process's normal end removes its own. So a machine where other programs preload it holds
// such files of ended processes, of any user, under names the next process of that id would
// take. Every clock the tests set shares one pair instead, under a name none of those can
// have, and the pair goes when its maker ends.
#ifndef TROVEX_TESTS_FAKE_TIME_SHARE_H_
#define TROVEX_TESTS_FAKE_TIME_SHARE_H_

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovex::testing {

inline constexpr const char* kLibFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The pair is named `prefix`-tag (the semaphore's file in /dev/shm is sem.`prefix`-tag), the
// tag drawn at random and drawn again while the name is taken: the prefix tells whose pair it
// is (the suite's leftover check looks for its own by it), the tag keeps two makers apart.
class FakeTimeShare {
 public:
  explicit FakeTimeShare(const std::string& prefix) {
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
      char tag[17];
      std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
      name_ = "/" + prefix + "-" + tag;
      if (Make()) return;
      if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot make libfaketime's shared semaphore and segment " + name_);
  }
  ~FakeTimeShare() { Remove(); }
  FakeTimeShare(const FakeTimeShare&) = delete;
  FakeTimeShare& operator=(const FakeTimeShare&) = delete;

  // The name of both, as their files in /dev/shm are named (the semaphore's with "sem.").
  std::string Name() const { return name_.substr(1); }
  // libfaketime takes the semaphore's name and then the segment's.
  std::string Entry() const { return "FAKETIME_SHARED=" + name_ + " " + name_; }

 private:
  // Makes both under name_, or neither: false with errno EEXIST when either name is taken.
  // Both are open to every user, whatever the umask: a program the tests start under another
  // user (setpriv) must attach too, since one that cannot makes a pair of its own, named
  // after its process id.
  bool Make() const {
    sem_t* semaphore = sem_open(name_.c_str(), O_CREAT | O_EXCL, 0600, 1);
    if (semaphore == SEM_FAILED) return false;
    sem_close(semaphore);
    const int segment = shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (segment < 0) {
      const int error = errno;
      sem_unlink(name_.c_str());
      errno = error;
      return false;
    }
    // Room for libfaketime's shared counters, whatever their size in this version.
    const bool made = ftruncate(segment, 4096) == 0 && fchmod(segment, 0666) == 0 &&
                      chmod(("/dev/shm/sem." + Name()).c_str(), 0666) == 0;
    close(segment);
    if (!made) {
      Remove();
      errno = EIO;
    }
    return made;
  }

  void Remove() const {
    sem_unlink(name_.c_str());
    shm_unlink(name_.c_str());
  }

  std::string name_;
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
