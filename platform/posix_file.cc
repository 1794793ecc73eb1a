// Files on Linux. The sharing modes of the nodes are realised with open file description
// locks (F_OFD_SETLK) on the bytes and by the steps of platform/lock_layout.h, taken right
// after the open and never waited for: they belong to the open file itself, so they are
// released by the close (or by the process's end) and conflict between two opens even within
// one process, just as the share modes of a DOS-style system do. Nothing else is written to
// disk: no lock files.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/lock_layout.h"
#include "platform/replacement_rights.h"

namespace trovex {
namespace {

// The one place where an error number becomes a failure kind. On a network share a file
// that another machine has removed or renamed another over is a stale handle (ESTALE): its
// name now names another file, as when a file is renamed over while this open waits.
OpenFailure FailureFromErrno(int error, bool from_lock) {
  if (error == ESTALE) return OpenFailure::kChangedMeanwhile;
  if (from_lock && (error == EAGAIN || error == EACCES)) return OpenFailure::kSharingViolation;
  if (error == EACCES || error == EPERM) return OpenFailure::kAccessDenied;
  return OpenFailure::kOther;
}

bool IsRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Two looks at one file: its device and its number on it.
bool OneFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// held: the open file's own look, taken once at the open (its device and number stay).
bool StillNamed(const struct stat& held, const std::string& native) {
  struct stat named;
  return stat(native.c_str(), &named) == 0 && OneFile(held, named);
}

// A lock of this type on the bytes, as fcntl takes it.
struct flock LockOf(short type, ByteRange bytes) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = bytes.start;
  lock.l_len = bytes.length;
  return lock;
}

// Locks the bytes (or, with F_UNLCK, lets them go): 0 when done, else the error number that
// refused it (EAGAIN or EACCES where another open's lock is in the way).
int Lock(int fd, short type, ByteRange bytes) {
  struct flock lock = LockOf(type, bytes);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Another open's lock on the bytes that would keep out a lock of this type, asked without
// taking one: its l_type is F_UNLCK when there is none. Nullopt when it cannot be asked.
std::optional<struct flock> LockInTheWay(int fd, short type, ByteRange bytes) {
  struct flock lock = LockOf(type, bytes);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return std::nullopt;
  return lock;
}

// Whether another open's lock on the bytes keeps out a lock of this type, asked without taking
// one: 0 when none does, EAGAIN (as a lock refused by it says) when one does, the question's
// own error when it cannot be asked, for a hold that cannot be told is taken for one.
int LockRefused(int fd, short type, ByteRange bytes) {
  const std::optional<struct flock> lock = LockInTheWay(fd, type, bytes);
  if (!lock) return errno;
  return lock->l_type == F_UNLCK ? 0 : EAGAIN;
}

// Takes the step: 0 when it is taken, else the error number that refused it. An exclusive
// hold Linux grants only to an open with write access, which every open that takes one has.
// Asking alone, a plain deny-none reader holds nothing, so that the host may open its file in
// any way meanwhile; on a share that also spares the unlock at the close and the new look at
// the attributes that a lock granted costs.
int TakeHold(int fd, HoldStep step) {
  switch (step) {
    case HoldStep::kNothing:
      return 0;
    case HoldStep::kExclusive:
      return Lock(fd, F_WRLCK, kHolds);
    case HoldStep::kShared:
      return Lock(fd, F_RDLCK, kHolds);
    case HoldStep::kSharedGivingWay:
      // The hold and the turn in one lock, then the turn let go: two round trips on a share.
      if (const int error = Lock(fd, F_RDLCK, kHoldsAndTurn)) return error;
      return Lock(fd, F_UNLCK, kTurn);
    case HoldStep::kAskExclusiveOnly:
      return LockRefused(fd, F_RDLCK, kHolds);
  }
  return EINVAL;
}

// Whether the step would be refused now, asked without taking a lock: 0 when it would be
// taken, else the error number that would refuse it. A waiting writer's claim of the turn
// refuses a reader that gives way.
int AskHold(int fd, HoldStep step) {
  switch (step) {
    case HoldStep::kNothing:
      return 0;
    case HoldStep::kExclusive:
      return LockRefused(fd, F_WRLCK, kHolds);
    case HoldStep::kShared:
    case HoldStep::kAskExclusiveOnly:
      return LockRefused(fd, F_RDLCK, kHolds);
    case HoldStep::kSharedGivingWay:
      if (const int error = LockRefused(fd, F_RDLCK, kHolds)) return error;
      return LockRefused(fd, F_RDLCK, kTurn);
  }
  return EINVAL;
}

// The turn's lock, given up with its descriptor.
class PosixTurnClaim final : public TurnClaim {
 public:
  explicit PosixTurnClaim(int fd) : fd_(fd) {}
  ~PosixTurnClaim() override { close(fd_); }
  PosixTurnClaim(const PosixTurnClaim&) = delete;
  PosixTurnClaim& operator=(const PosixTurnClaim&) = delete;

 private:
  int fd_;
};

// The first few KiB of a small file of the system's (/proc), "" when it cannot be read.
std::string SmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, got) : "";
}

// The process whose open of the file (device and number) holds a lock on it, from the
// "lock:" lines of the processes' open files; 0 when none of those this user may see.
long LockingProcess(const struct stat& st) {
  char key[64];
  std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  long found = 0;
  while (const struct dirent* p = readdir(proc)) {
    char* end;
    const long pid = std::strtol(p->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    const std::string fdinfo = std::string("/proc/") + p->d_name + "/fdinfo";
    DIR* fds = opendir(fdinfo.c_str());
    if (fds == nullptr) continue;
    while (const struct dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      const std::string text = SmallFile(fdinfo + "/" + f->d_name) + "\n";
      for (size_t at = text.find("lock:"); at != std::string::npos;
           at = text.find("lock:", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at) + " ";
        if (line.find(key) != std::string::npos) found = pid;
      }
      if (found) break;
    }
    closedir(fds);
    if (found) break;
  }
  closedir(proc);
  return found;
}

// Who holds the file, and how: the kind of the lock that keeps an exclusive hold out, or else
// a waiting writer's claim of the turn, which keeps readers out, and the process it belongs to
// where this user may see it.
std::string Holder(const std::string& native) {
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::optional<struct flock> lock = LockInTheWay(fd, F_WRLCK, kHolds);
  const bool turn = lock && lock->l_type == F_UNLCK;
  if (turn) lock = LockInTheWay(fd, F_RDLCK, kTurn);
  struct stat st;
  const bool known = lock && fstat(fd, &st) == 0;
  close(fd);
  if (!known || lock->l_type == F_UNLCK) return "";
  std::string text = turn                      ? "a writer's claim of the next turn"
                     : lock->l_type == F_WRLCK ? "an exclusive hold"
                                               : "a shared hold";
  const long pid = lock->l_pid > 0 ? lock->l_pid : LockingProcess(st);
  if (pid <= 0) return text + " (of a process this user may not see)";
  std::string name = SmallFile("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return text + " of process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// What stands at a path: the name's own look first, and only a link takes a second, of where
// it leads. False when nothing is there, *unknown then telling a look that failed.
bool LookAt(const std::string& native, struct stat* st, bool* link, bool* unknown) {
  const bool looked = lstat(native.c_str(), st) == 0;
  *link = looked && S_ISLNK(st->st_mode);
  if (!looked || (*link && stat(native.c_str(), st) != 0)) {
    *unknown = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  return true;
}

FileState StateOf(const struct stat& st) {
  return {.device = st.st_dev,
          .number = st.st_ino,
          .size = st.st_size,
          .modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

class PosixFile final : public File {
 public:
  // seen: the file's length as the open's look, taken under its hold, gave it; opened: the
  // file's state as that look found it, where it was taken.
  PosixFile(int fd, int64_t seen, std::optional<FileState> opened = std::nullopt)
      : fd_(fd), seen_(seen), opened_(opened) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // The open's look serves, for on a share each look is a round trip, until this open changes
  // the file or a read finds bytes past that length; then the next look is a new one. Under a
  // hold no other node changes the file; one that others write outside the nodes' holds (the
  // host's caller log) is read as far as the open saw it.
  std::optional<int64_t> Length() override {
    if (seen_) return seen_;
    struct stat st;
    if (fstat(fd_, &st) != 0) return Failed(std::optional<int64_t>());
    return st.st_size;
  }

  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_, buf + done, n - done, offset + done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Failed(std::optional<int64_t>());
      }
      if (got == 0) break;
      done += got;
      // A read that came short at or past the end the open saw has met the end of the file:
      // no further read is needed to be told so.
      if (done < n && seen_ && offset + done >= *seen_) break;
    }
    // Bytes past the length the open saw: that look is outdated (a share's client served it
    // from before another machine's append).
    if (seen_ && offset + done > *seen_) seen_.reset();
    return done;
  }

  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    seen_.reset();
    int64_t done = 0;
    while (done < n) {
      ssize_t put = pwrite(fd_, buf + done, n - done, offset + done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Failed(false);
      }
      if (put == 0) {  // no room, without the system's saying so
        errno = ENOSPC;
        return Failed(false);
      }
      done += put;
    }
    return true;
  }

  bool Truncate(int64_t length) override {
    seen_.reset();
    return ftruncate(fd_, length) == 0 || Failed(false);
  }
  bool Commit() override { return fsync(fd_) == 0 || Failed(false); }

  std::optional<FileState> State() override {
    if (opened_) return std::exchange(opened_, std::nullopt);
    struct stat st;
    if (fstat(fd_, &st) != 0) return Failed(std::optional<FileState>());
    return StateOf(st);
  }

  std::string FailureReason() const override { return error_ == 0 ? "" : std::strerror(error_); }

 private:
  // Notes errno as the reason of the failure, and gives what the failed call gives.
  template <typename T>
  T Failed(T result) {
    error_ = errno;
    return result;
  }

  int fd_;
  std::optional<int64_t> seen_;  // none once this open changed the file or a read found more
  std::optional<FileState> opened_;  // the open's look, until State() has given it
  int error_ = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  OpenResult Open(const std::string& path, Access access, Share share) override {
    return OpenAsked(path, access, share, false);
  }

  // The descriptor is opened with the access asked (which takes no lock on Linux and keeps
  // nobody out), and the hold only asked for.
  OpenResult AskOpen(const std::string& path, Access access, Share share) override {
    return OpenAsked(path, access, share, true);
  }

  std::unique_ptr<TurnClaim> ClaimTurn(const std::string& path) override {
    if (path.empty()) return nullptr;
    const int fd = open(NativePath(path).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!IsRegularFile(fd) || Lock(fd, F_WRLCK, kTurn) != 0) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixTurnClaim>(fd);
  }

 private:
  // Open, or with ask_only its answer alone: the hold asked for, not taken, and no file given.
  OpenResult OpenAsked(const std::string& path, Access access, Share share, bool ask_only) {
    int flags = O_CLOEXEC;
    switch (access) {
      case Access::kRead:
        flags |= O_RDONLY;
        break;
      case Access::kWrite:
        flags |= O_WRONLY;
        break;
      case Access::kReadWrite:
        flags |= O_RDWR;
        break;
    }
    if (path.empty()) return {nullptr, OpenFailure::kOther, "no file is named"};
    // Without O_NONBLOCK an open of a FIFO would wait for a writer for ever. On a regular
    // file, the only kind kept, the flag changes nothing.
    int fd = open(NativePath(path).c_str(), flags | O_NONBLOCK);
    if (fd < 0) return {nullptr, FailureFromErrno(errno, false), std::strerror(errno)};
    // The hold first, then the look: its length is then the one under the hold, which a
    // share's client takes anew when the lock is granted (a plain reader's, the one its
    // client took with the open).
    const HoldStep step = HoldFor(access, share);
    const int hold_error = ask_only ? AskHold(fd, step) : TakeHold(fd, step);
    struct stat st;
    const bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
      const std::string reason = looked ? "not a regular file" : std::strerror(errno);
      // A stale handle is tried again; whatever else is no regular file is refused.
      const OpenFailure failure =
          !looked && errno == ESTALE ? OpenFailure::kChangedMeanwhile : OpenFailure::kOther;
      close(fd);
      return {nullptr, failure, reason};
    }
    if (hold_error != 0) {
      close(fd);
      return {nullptr, FailureFromErrno(hold_error, true),
              hold_error == EAGAIN || hold_error == EACCES ? "held by another process"
                                                           : std::strerror(hold_error)};
    }
    if (ask_only) {
      close(fd);
      return {nullptr, OpenFailure::kNone};
    }
    if (ConfirmsName(step) && !StillNamed(st, NativePath(path))) {
      close(fd);
      return {nullptr, OpenFailure::kChangedMeanwhile, "replaced while it was opened"};
    }
    return {std::make_unique<PosixFile>(fd, st.st_size, StateOf(st)), OpenFailure::kNone};
  }

 public:

  bool CreateEmpty(const std::string& path) override {
    if (path.empty()) return false;
    // No O_TRUNC: the file is cut only once this process holds it, never under another
    // node's feet.
    int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = IsRegularFile(fd) && TakeHold(fd, HoldFor(Access::kWrite, Share::kDenyAll)) == 0 &&
              ftruncate(fd, 0) == 0;
    close(fd);
    return ok;
  }

  Creation CreateNew(const std::string& path) override {
    if (path.empty()) return Creation::kFailed;
    int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Creation::kThere : Creation::kFailed;
    close(fd);
    return Creation::kMade;
  }

  bool FileExists(const std::string& path) override {
    if (path.empty()) return false;
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  PathInfo Inspect(const std::string& path) override {
    PathInfo info;
    struct stat st;
    const std::string native = NativePath(path);
    if (path.empty()) return info;
    info.exists = LookAt(native, &st, &info.link, &info.unknown);
    if (!info.exists) return info;
    info.directory = S_ISDIR(st.st_mode);
    info.regular = S_ISREG(st.st_mode);
    info.readable = access(native.c_str(), R_OK) == 0;
    info.writable = access(native.c_str(), W_OK) == 0;
    info.size = st.st_size;
    info.modified = st.st_mtime;
    info.owner = FileOwner{st.st_uid, st.st_gid};
    info.mode = st.st_mode & 07777;
    char resolved[PATH_MAX];
    if (info.link && realpath(native.c_str(), resolved) != nullptr) info.link_target = resolved;
    return info;
  }

  FileLook Look(const std::string& path) override {
    FileLook look{.path = path};
    if (path.empty()) return look;
    const std::string native = NativePath(path);
    struct stat st;
    look.exists = LookAt(native, &st, &look.link, &look.unknown);
    if (!look.exists) return look;
    look.regular = S_ISREG(st.st_mode);
    look.device = st.st_dev;
    look.number = st.st_ino;
    return look;
  }

  bool IsFile(const FileLook& look, const std::string& other) override {
    struct stat st;
    return look.exists && !other.empty() && stat(NativePath(other).c_str(), &st) == 0 &&
           st.st_dev == look.device && st.st_ino == look.number;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return !from.empty() && !to.empty() &&
           rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
  }

  bool Remove(const std::string& path) override {
    return !path.empty() && (unlink(NativePath(path).c_str()) == 0 || errno == ENOENT);
  }

  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override {
    if (path.empty()) return {};
    std::string target = NativePath(path);
    struct stat st;
    // The name's own look; only a link takes a second, of where it leads.
    bool old = lstat(target.c_str(), &st) == 0;
    if (old && S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(target.c_str(), resolved) == nullptr) return {};
      target = resolved;
      old = stat(target.c_str(), &st) == 0;
    }
    if (old && !S_ISREG(st.st_mode)) return {};
    const mode_t mask = umask(0);
    umask(mask);
    // The new file is taken to be made with this process's group, asked only where an old
    // file's group is compared with it: the folder is not looked at for a set-group-ID bit,
    // which would cost every replacement a call. In such a folder an old file of this
    // process's group is so replaced by one of the folder's.
    const ReplacementRights rights = DecideReplacementRights(
        {.old = old ? std::optional<ReplacedFile>({.mode = st.st_mode & 07777, .group = st.st_gid})
                    : std::nullopt,
         .umask = mask,
         .made_with_group = old ? std::optional<uint32_t>(getegid()) : std::nullopt,
         .make_takes_mode = !suffix.empty()});
    std::string name = target + (suffix.empty() ? ".trovex-XXXXXX" : suffix);
    int fd;
    if (suffix.empty()) {
      fd = mkostemp(name.data(), O_CLOEXEC);
    } else {
      // Never opened as found, for what stands there might be a link: one left there is
      // removed and the file made anew.
      auto make = [&] {
        return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, rights.make_mode);
      };
      fd = make();
      if (fd < 0 && errno == EEXIST && unlink(name.c_str()) == 0) fd = make();
    }
    if (fd < 0) return {};
    // The group first: a change of group may clear the set-group-ID bit that the mode sets.
    bool ok = !rights.change_group || fchown(fd, static_cast<uid_t>(-1), *rights.group) == 0;
    ok = ok && (!rights.change_mode || fchmod(fd, rights.mode) == 0);
    if (!ok) {
      close(fd);
      unlink(name.c_str());
      return {};
    }
    return {std::make_unique<PosixFile>(fd, 0), name, target};
  }

  bool ReplacesOpenFiles() override { return true; }

  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string native = folder.empty() ? "." : NativePath(folder);
    DIR* dir = opendir(native.c_str());
    if (dir == nullptr) return std::nullopt;
    // readdir ends the listing and fails alike, with no entry; errno tells them apart.
    for (;;) {
      errno = 0;
      const struct dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      const std::string name = entry->d_name;
      // The entry's type where the file system gives it; a look at the file where not.
      struct stat st;
      if (entry->d_type == DT_REG ||
          (entry->d_type == DT_UNKNOWN && stat((native + "/" + name).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode))) {
        names.push_back(name);
      }
    }
    const bool whole = errno == 0;
    closedir(dir);
    if (!whole) return std::nullopt;
    return names;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat sa, sb;
    return !a.empty() && !b.empty() && stat(NativePath(a).c_str(), &sa) == 0 &&
           stat(NativePath(b).c_str(), &sb) == 0 && OneFile(sa, sb);
  }

  bool SyncDirectory(const std::string& path) override {
    std::string native = NativePath(path);
    if (native.empty()) native = ".";
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems (several SMB servers, many FUSE ones) refuse to sync a directory at
    // all: their entries are as durable as they make them, which is no failure of the run.
    // An I/O error stays one.
    const bool ok = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
    close(fd);
    return ok;
  }

  std::optional<FreeSpace> SpaceIn(const std::string& folder) override {
    struct statvfs vfs;
    if (statvfs(folder.empty() ? "." : NativePath(folder).c_str(), &vfs) != 0) return std::nullopt;
    const auto unit = static_cast<int64_t>(vfs.f_frsize);
    return FreeSpace{static_cast<int64_t>(vfs.f_bavail) * unit,
                     static_cast<int64_t>(vfs.f_bfree) * unit, unit > 0 ? unit : 4096,
                     static_cast<int64_t>(vfs.f_favail)};
  }

  std::string HolderOf(const std::string& path) override { return Holder(NativePath(path)); }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem real;
  return real;
}

std::string OwnerNames(const FileOwner& owner) {
  char buffer[4096];
  struct passwd user, *found_user = nullptr;
  struct group group, *found_group = nullptr;
  getpwuid_r(owner.user, &user, buffer, sizeof buffer, &found_user);
  std::string names = found_user ? found_user->pw_name : std::to_string(owner.user);
  getgrgid_r(owner.group, &group, buffer, sizeof buffer, &found_group);
  return names + ":" + (found_group ? found_group->gr_name : std::to_string(owner.group));
}

// Paths are written as on a DOS-style system; a backslash is a directory separator here too.
bool IsRelativePath(const std::string& path) {
  const std::string native = NativePath(path);
  return !native.empty() && native[0] != '/';
}

std::string CurrentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

std::optional<int> CreationMask() {
  // Only set can read it: set and put back at once, in a run of one thread.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(mask);
}

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace trovex
