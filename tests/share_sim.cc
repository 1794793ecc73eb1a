// A network share in miniature, for the tests and benchmarks of nodes on several machines: a
// FUSE file system that passes every operation through to a backing folder, as a client
// passes it to the file server. Two mounts of one backing folder are two machines:
//   - every operation takes a round trip: it is delayed by a latency, with jitter;
//   - byte-range locks (fcntl, open file description locks) and whole-file locks (flock) are
//     taken on the backing files, so the two mounts exclude each other as two clients of
//     one server do;
//   - the attributes of files and folders (a file's length among them) are served from a
//     cache for a while, as an NFS or SMB client serves them; an open brings the file's
//     attributes anew with its answer, as the server's answer to an open (or a create) does,
//     and a lock granted has them looked at again at the next request (close-to-open and
//     lock consistency). In the harsh mode they are never looked at again before their time
//     is up: a share mounted with the wrong options;
//   - a close asks the server to let go of locks only where the open holds some, for a client
//     knows the locks it has taken;
//   - with --negative-ms, a name found missing (or removed through this mount) is taken for
//     missing for that long without asking the server again, as an NFS client does by
//     default (lookupcache=all), unless this client makes it; a create always asks the
//     server, which refuses a name another client has made.
// Reads and writes go to the backing files directly, never through a page cache, so what a
// read finds is what the server holds.
//
// Usage: share_sim BACKING MOUNTPOINT [--latency-us N] [--jitter-us N] [--cache-ms N]
//                  [--negative-ms N] [--harsh] [--type NAME]
// The mount table lists it as fuse.NAME (fuse.share unless named).
// Prints "mounted" once the mount is there; unmounts and ends on SIGTERM or SIGINT. On
// SIGUSR1 it prints "ops N": the round trips it has made (attributes served from its cache
// cost none).
#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

struct Options {
  std::string backing;
  long latency_us = 0, jitter_us = 0, cache_ms = 1000, negative_ms = 0;
  bool harsh = false;
  std::string type = "share";
} options;

std::atomic<long> served{0};

// One round trip to the server, counted.
void RoundTrip() {
  served.fetch_add(1, std::memory_order_relaxed);
  if (options.latency_us <= 0 && options.jitter_us <= 0) return;
  thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<long> jitter(-options.jitter_us, options.jitter_us);
  const long us = std::max(0L, options.latency_us + jitter(random));
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::string Backing(const char* path) { return options.backing + path; }

int Result(int rc) { return rc < 0 ? -errno : rc; }

// The client's attribute cache, by the backing file's inode: what it last saw of a file
// and when.
class AttributeCache {
 public:
  // The attributes to serve for a file whose attributes on the server are now `real`; hit
  // says whether they came from the cache, which costs no round trip.
  struct stat Serve(const struct stat& real, bool* hit) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    auto it = seen_.find(real.st_ino);
    *hit = it != seen_.end() && now - it->second.when < std::chrono::milliseconds(options.cache_ms);
    if (*hit) {
      struct stat served = it->second.attributes;
      served.st_nlink = real.st_nlink;  // a removed file is seen as removed
      return served;
    }
    seen_[real.st_ino] = {real, now};
    return real;
  }
  // Looked at again at the next request (after a lock granted).
  void Revalidate(int fd) {
    struct stat st;
    if (options.harsh || fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.erase(st.st_ino);
  }
  // Taken anew with the answer to an open or a create, in the same round trip. A share
  // mounted with the wrong options keeps what it had.
  void Refresh(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (options.harsh && seen_.count(st.st_ino) != 0) return;
    seen_[st.st_ino] = {st, std::chrono::steady_clock::now()};
  }
  // The client knows the length its own writes gave the file.
  void Wrote(int fd, off_t end, bool truncated) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = seen_.find(st.st_ino);
    if (it == seen_.end()) return;
    off_t& size = it->second.attributes.st_size;
    size = truncated ? end : std::max(size, end);
  }

 private:
  struct Seen {
    struct stat attributes;
    std::chrono::steady_clock::time_point when;
  };
  std::mutex mutex_;
  std::map<ino_t, Seen> seen_;
} cache;

// The opens that have taken a lock: only their locks are the server's to let go of. The
// system lets go of an open's locks as it is closed, asked or not.
class LockingOpens {
 public:
  void Took(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.insert(fd);
  }
  bool Holds(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fds_.count(fd) != 0;
  }
  void Closed(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.erase(fd);
  }

 private:
  std::mutex mutex_;
  std::set<int> fds_;
} locking_opens;

// The names the client has found missing, and when.
class MissingNames {
 public:
  bool Known(const char* path) {
    if (options.negative_ms <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = missing_.find(path);
    return it != missing_.end() && std::chrono::steady_clock::now() - it->second <
                                       std::chrono::milliseconds(options.negative_ms);
  }
  void Missing(const char* path) {
    if (options.negative_ms <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    missing_[path] = std::chrono::steady_clock::now();
  }
  // The server has told of the name, or this client has made it.
  void Told(const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    missing_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> missing_;
} missing_names;

int Fd(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

void* Init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;  // a file's number is the server's, so a renamed-over file is new
  // A file removed or renamed over while open is gone from the server at once, its handle
  // stale (every rename is the server's one step), through either mount.
  config->hard_remove = 1;
  config->nullpath_ok = 1;  // such a file is reached through its handle
  config->direct_io = 1;    // no page cache: every read and write goes to the server
  config->entry_timeout = config->attr_timeout = config->negative_timeout = 0;  // kept here
  return nullptr;
}

// A file's or a folder's attributes, from the cache while they are fresh (no round trip),
// else from the server. A name that is not there is always asked of the server.
int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi == nullptr && missing_names.Known(path)) return -ENOENT;
  struct stat real;
  const int rc = fi != nullptr ? fstat(Fd(fi), &real) : lstat(Backing(path).c_str(), &real);
  const int error = errno;
  if (fi == nullptr && rc != 0 && error == ENOENT) missing_names.Missing(path);
  bool hit = false;
  if (rc == 0 && (S_ISREG(real.st_mode) || S_ISDIR(real.st_mode))) {
    *st = cache.Serve(real, &hit);
  } else {
    *st = real;
  }
  if (!hit) RoundTrip();
  return rc == 0 ? 0 : -error;
}

DIR* Dir(const fuse_file_info* fi) { return reinterpret_cast<DIR*>(fi->fh); }

int OpenDir(const char* path, fuse_file_info* fi) {
  RoundTrip();
  DIR* dir = opendir(Backing(path).c_str());
  if (dir == nullptr) return -errno;
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  RoundTrip();
  DIR* dir = Dir(fi);
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    struct stat st = {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  RoundTrip();
  closedir(Dir(fi));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  RoundTrip();
  const int fd = open(Backing(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  cache.Refresh(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  RoundTrip();
  missing_names.Told(path);
  const int fd = open(Backing(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  cache.Refresh(fd);
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  RoundTrip();
  return Result(static_cast<int>(pread(Fd(fi), buf, size, offset)));
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  RoundTrip();
  const ssize_t put = pwrite(Fd(fi), buf, size, offset);
  if (put < 0) return -errno;
  cache.Wrote(Fd(fi), offset + put, false);
  return static_cast<int>(put);
}

int Release(const char*, fuse_file_info* fi) {
  RoundTrip();
  locking_opens.Closed(Fd(fi));
  close(Fd(fi));  // its locks on the server go with it
  return 0;
}

// Writes went to the server as they were made: a close has nothing to flush.
int Flush(const char*, fuse_file_info*) { return 0; }

int Fsync(const char*, int datasync, fuse_file_info* fi) {
  RoundTrip();
  return Result(datasync ? fdatasync(Fd(fi)) : fsync(Fd(fi)));
}

int FsyncDir(const char*, int, fuse_file_info* fi) {
  RoundTrip();
  return Result(fsync(dirfd(Dir(fi))));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  RoundTrip();
  if (fi == nullptr) return Result(truncate(Backing(path).c_str(), size));
  if (ftruncate(Fd(fi), size) != 0) return -errno;
  cache.Wrote(Fd(fi), size, true);
  return 0;
}

int Rename(const char* from, const char* to, unsigned int flags) {
  RoundTrip();
  if (flags != 0) return -EINVAL;
  missing_names.Told(to);
  return Result(rename(Backing(from).c_str(), Backing(to).c_str()));
}

int Unlink(const char* path) {
  RoundTrip();
  if (unlink(Backing(path).c_str()) != 0) return -errno;
  missing_names.Missing(path);  // the client knows the name it removed to be missing
  return 0;
}

int MkDir(const char* path, mode_t mode) {
  RoundTrip();
  missing_names.Told(path);
  return Result(mkdir(Backing(path).c_str(), mode));
}

int RmDir(const char* path) {
  RoundTrip();
  return Result(rmdir(Backing(path).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info* fi) {
  RoundTrip();
  return Result(fi != nullptr ? fchmod(Fd(fi), mode) : chmod(Backing(path).c_str(), mode));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  RoundTrip();
  return Result(fi != nullptr ? fchown(Fd(fi), uid, gid) : lchown(Backing(path).c_str(), uid, gid));
}

int UTimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
  RoundTrip();
  return Result(fi != nullptr
                    ? futimens(Fd(fi), tv)
                    : utimensat(AT_FDCWD, Backing(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
  RoundTrip();
  return Result(access(Backing(path).c_str(), mask));
}

int StatFs(const char* path, struct statvfs* st) {
  RoundTrip();
  return Result(statvfs(Backing(path).c_str(), st));
}

int ReadLink(const char* path, char* buf, size_t size) {
  RoundTrip();
  const ssize_t n = readlink(Backing(path).c_str(), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int SymLink(const char* target, const char* path) {
  RoundTrip();
  missing_names.Told(path);
  return Result(symlink(target, Backing(path).c_str()));
}

// A lock asked of the server: taken on the backing file through this open's own
// descriptor, as an open file description lock, so that it meets the locks of every other
// open of the file, through either mount. (Locks that belong to a process, not to an open,
// are taken the same way: two opens of one process then exclude each other, as the board's
// own locks always do.)
// A file the server no longer has (another client removed it or renamed another over it)
// is a stale handle: the server refuses its locks, as an NFS server does.
bool Stale(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || st.st_nlink == 0;
}

int Lock(const char*, fuse_file_info* fi, int cmd, struct flock* lock) {
  const bool letting_go = cmd != F_GETLK && lock->l_type == F_UNLCK;
  if (letting_go && !locking_opens.Holds(Fd(fi))) return 0;  // nothing to ask the server
  RoundTrip();
  if (lock->l_type != F_UNLCK && Stale(Fd(fi))) return -ESTALE;
  int ofd_cmd = F_OFD_SETLK;
  if (cmd == F_GETLK) ofd_cmd = F_OFD_GETLK;
  if (cmd == F_SETLKW) ofd_cmd = F_OFD_SETLKW;
  lock->l_pid = 0;
  if (fcntl(Fd(fi), ofd_cmd, lock) != 0) return -errno;
  if (cmd != F_GETLK && lock->l_type != F_UNLCK) {
    locking_opens.Took(Fd(fi));
    cache.Revalidate(Fd(fi));
  }
  return 0;
}

int Flock(const char*, fuse_file_info* fi, int op) {
  RoundTrip();
  if ((op & LOCK_UN) == 0 && Stale(Fd(fi))) return -ESTALE;
  if (flock(Fd(fi), op) != 0) return -errno;
  if ((op & LOCK_UN) == 0) cache.Revalidate(Fd(fi));
  return 0;
}

fuse_operations Operations() {
  fuse_operations ops = {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.flush = Flush;
  ops.fsync = Fsync;
  ops.fsyncdir = FsyncDir;
  ops.truncate = Truncate;
  ops.rename = Rename;
  ops.unlink = Unlink;
  ops.mkdir = MkDir;
  ops.rmdir = RmDir;
  ops.chmod = ChMod;
  ops.chown = ChOwn;
  ops.utimens = UTimens;
  ops.access = Access;
  ops.statfs = StatFs;
  ops.readlink = ReadLink;
  ops.symlink = SymLink;
  ops.lock = Lock;
  ops.flock = Flock;
  return ops;
}

void SayOps(int) {
  char text[32] = "ops ";
  long n = served.load();
  char digits[20];
  int k = 0;
  do digits[k++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0 && k < 20);
  int at = 4;
  while (k > 0) text[at++] = digits[--k];
  text[at++] = '\n';
  if (write(STDOUT_FILENO, text, at) < 0) return;
}

int Usage() {
  std::fprintf(stderr,
               "usage: share_sim BACKING MOUNTPOINT [--latency-us N] [--jitter-us N] "
               "[--cache-ms N] [--negative-ms N] [--harsh] [--type NAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  char resolved[PATH_MAX];
  if (realpath(argv[1], resolved) == nullptr) return Usage();
  options.backing = resolved;
  const char* mountpoint = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--harsh") {
      options.harsh = true;
    } else if (i + 1 < argc && arg == "--latency-us") {
      options.latency_us = std::atol(argv[++i]);
    } else if (i + 1 < argc && arg == "--jitter-us") {
      options.jitter_us = std::atol(argv[++i]);
    } else if (i + 1 < argc && arg == "--cache-ms") {
      options.cache_ms = std::atol(argv[++i]);
    } else if (i + 1 < argc && arg == "--negative-ms") {
      options.negative_ms = std::atol(argv[++i]);
    } else if (i + 1 < argc && arg == "--type") {
      options.type = argv[++i];
    } else {
      return Usage();
    }
  }
  std::string mount_options = "fsname=share_sim,subtype=" + options.type;
  char program[] = "share_sim", dash_o[] = "-o";
  char* fuse_argv[] = {program, dash_o, mount_options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  const fuse_operations ops = Operations();
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (fs == nullptr) return 1;
  if (fuse_mount(fs, mountpoint) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  fuse_set_signal_handlers(fuse_get_session(fs));
  signal(SIGUSR1, SayOps);
  std::printf("mounted\n");
  std::fflush(stdout);
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 64);
  const int rc = fuse_loop_mt(fs, config);
  fuse_loop_cfg_destroy(config);
  fuse_remove_signal_handlers(fuse_get_session(fs));
  fuse_unmount(fs);
  fuse_destroy(fs);
  return rc == 0 ? 0 : 1;
}
