// A sysop's editor at work, as a second process: rewrites a file in place, again and again,
// taking turns between two versions of it, each written from the file's start in 16-byte
// writes about half a millisecond apart, as an editor that writes in place leaves the file
// between its writes. With "lock", each rewrite is made under a write lock on the whole file
// (fcntl, waited for), as an editor that locks; with "none", under no lock at all.
// Usage: rewriter PATH lock|none FIRST SECOND. Prints "rewriting" once its first rewrite is
// made; stops at the end of a rewrite on SIGTERM, printing the rewrites it made.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

std::atomic<bool> stop{false};

void Pause(long nanos) {
  struct timespec t = {0, nanos};
  while (nanosleep(&t, &t) != 0) {
  }
}

bool LockWhole(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long it grows
  while (fcntl(fd, F_SETLKW, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool Rewrite(int fd, const std::string& text, bool locked) {
  if (locked && !LockWhole(fd, F_WRLCK)) return false;
  bool ok = ftruncate(fd, 0) == 0;
  for (size_t at = 0; ok && at < text.size(); at += 16) {
    const size_t n = std::min<size_t>(16, text.size() - at);
    ok = pwrite(fd, text.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    Pause(500000);
  }
  if (locked) ok = LockWhole(fd, F_UNLCK) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const bool locked = std::string(argv[2]) == "lock";
  const std::string versions[] = {argv[3], argv[4]};
  struct sigaction on_term = {};
  on_term.sa_handler = [](int) { stop = true; };
  sigaction(SIGTERM, &on_term, nullptr);
  const int fd = open(argv[1], O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  long rewrites = 0;
  for (; !stop; ++rewrites) {
    if (!Rewrite(fd, versions[rewrites % 2], locked)) return 1;
    if (rewrites == 0) {
      std::puts("rewriting");
      std::fflush(stdout);
    }
    Pause(500000);
  }
  std::printf("%ld rewrites\n", rewrites);
  return 0;
}
