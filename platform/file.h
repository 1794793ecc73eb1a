// The file operations the program needs from the operating system, and nothing more.
// Everything above this layer opens files only through the FileSystem it is handed, so a test
// can hand it a fault-injecting one.
#ifndef TROVEX_PLATFORM_FILE_H_
#define TROVEX_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovex {

enum class Access { kRead, kWrite, kReadWrite };

// How an open keeps other processes out while this process holds the file.
// kDenyNone: opens of this kind do not exclude each other, and are refused while another holds the
// file exclusively: for the files read without keeping anybody out (the caller log, which the host
// writes meanwhile, and the nodes' notes read in passing). It holds nothing itself, so that others
// may open and write the file meanwhile. kDenyWriteYielding: DOS's deny-write (others may read
// beside it, none may write), for readers of a file that the nodes write (the call database, the
// bulletin, an export): the open holds it shared, so that no node changes it under the read, and
// gives way to a writer that has claimed the next turn at the file (ClaimTurn), so that readers
// coming one after another cannot keep a node out; giving way costs the hold a second step.
// kDenyWrite: the same shared hold without the turn, for readers of a file that the sysop or the
// host rewrites whole while the nodes run (the configuration, the TCAN list, the header): a writer
// that locks the file waits for the read, and the read for it, so that none is read half rewritten.
// kDenyAll and kCompatibility with write access: no other open of the file succeeds while it is
// held. Opened for reading only, they keep out every open with write access, and admit other
// readers on Linux (Windows' share of nothing keeps readers out too). kNoHold takes no hold at all
// and keeps nobody out: for a look that must never turn a node away (--check). The locks each one
// takes are those of platform/lock_layout.h.
enum class Share { kDenyNone, kDenyWriteYielding, kDenyWrite, kDenyAll, kCompatibility, kNoHold };

// The sharing modes whose readers never exclude each other, on either system, and whose opens
// hold nothing exclusively whatever their access. Not kDenyAll and kCompatibility: on Windows
// their share of nothing keeps out even a reader.
inline bool ReadersShare(Share s) {
  return s == Share::kDenyNone || s == Share::kDenyWriteYielding || s == Share::kDenyWrite ||
         s == Share::kNoHold;
}

// Whether an open writes and shares nothing, so that it holds the file exclusively.
inline bool HoldsExclusively(Access access, Share share) {
  return access != Access::kRead && !ReadersShare(share);
}

// Another process's hold is a sharing violation where share modes or file locks refuse the
// open (Linux: always), a lock violation where a locked byte range does (Windows).
// kChangedMeanwhile: the file that the name named changed under the open, which a new open
// meets as it is now: renamed over between the open and its hold, a handle gone stale on a
// network share (another machine removed it or renamed another over it), or a file whose
// length is not its end (a share's client serving a length from before another machine's
// append).
enum class OpenFailure {
  kNone,
  kAccessDenied,
  kLockViolation,
  kSharingViolation,
  kChangedMeanwhile,
  kOther
};

// The failures worth a retry: those that another node's hold can cause, and a file that
// changed under the open.
inline bool IsRetryable(OpenFailure f) {
  switch (f) {
    case OpenFailure::kAccessDenied:
    case OpenFailure::kLockViolation:
    case OpenFailure::kSharingViolation:
    case OpenFailure::kChangedMeanwhile:
      return true;
    case OpenFailure::kNone:
    case OpenFailure::kOther:
      return false;
  }
  return false;
}

// A file's state as one look at it tells it: which file it is, its length and its last
// change. Two looks that give one state saw no write between them, unless the change came
// within the file system's step of time (a few milliseconds, or seconds on some shares):
// hence the readers' wait for a file that changed lately (textio/settled_read.h).
struct FileState {
  uint64_t device = 0, number = 0;  // 0 and 0 where the system does not number its files
  int64_t size = 0;
  int64_t modified_ns = 0;  // the last write, in nanoseconds since 1970-01-01 00:00 UTC
  bool operator==(const FileState&) const = default;
};

// An open file and the hold its sharing mode takes; closing (destroying) it releases both.
class File {
 public:
  virtual ~File() = default;
  // The length in bytes; nullopt when it cannot be taken.
  virtual std::optional<int64_t> Length() = 0;
  // Reads up to n bytes at offset. Gives the count read (short at the end of the file);
  // nullopt when the read failed.
  virtual std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) = 0;
  // Writes n bytes at offset. True only when every byte was written.
  virtual bool WriteAt(int64_t offset, const char* buf, int64_t n) = 0;
  virtual bool Truncate(int64_t length) = 0;
  // Forces the written data and the length to disk while the file stays open.
  virtual bool Commit() = 0;
  // The file's state: at the first ask, as the open's own look found it, under its hold;
  // after that, a new look each time. Nullopt when it cannot be told.
  virtual std::optional<FileState> State() { return std::nullopt; }
  // The system's own words for why this file's last call that failed failed ("Input/output
  // error"), for the sysop; empty where the system gave none.
  virtual std::string FailureReason() const { return ""; }
};

// A writer's claim to the next turn at a file (see FileSystem::ClaimTurn); destroying it
// gives the claim up.
class TurnClaim {
 public:
  virtual ~TurnClaim() = default;
};

struct OpenResult {
  std::unique_ptr<File> file;  // null when the open failed
  OpenFailure failure = OpenFailure::kNone;
  std::string reason = "";  // the system's own words for a failed open, where it gave them
};

// A new file made to take an existing file's place whole (see CreateReplacement).
struct Replacement {
  std::unique_ptr<File> file;  // open for writing; null when it could not be made
  std::string path;            // its own name, beside target
  std::string target;          // the file to replace: the path, or where its symbolic link leads
};

// Who owns a file, by the system's numbers.
struct FileOwner {
  uint32_t user = 0, group = 0;
};

// What stands at a path. Looking never asks for names: on a machine whose users come from a
// directory service that would be a wait on the network in every run.
struct PathInfo {
  bool unknown = false;  // the look itself failed: whether anything is there cannot be told
  bool exists = false;
  bool directory = false;
  bool regular = false;  // a regular file
  // A name the system keeps for a device (Windows' NUL, AUX, COM1): no file is there, and
  // none can be made.
  bool device = false;
  bool link = false;  // the name itself is a symbolic link (the rest is of where it leads)
  bool readable = false, writable = false;
  int64_t size = 0;
  int64_t modified = 0;            // the last change, in seconds since 1970-01-01 00:00 UTC
  std::optional<FileOwner> owner;  // where the system has owners
  uint32_t mode = 0;          // there: the permission bits, set-group-ID and sticky bits included
  std::string link_target{};  // where a symbolic link at the path leads in the end; else empty
};

// One look at a path, to be compared with other paths without looking at it again.
struct FileLook {
  std::string path;
  bool unknown = false;  // the look itself failed: whether anything is there cannot be told
  bool exists = false;   // something is there (where a link leads, for a link)
  bool regular = false;  // a regular file
  bool link = false;     // the name itself is a symbolic link
  // Which file it is, where the system numbers its files (0 and 0 where it does not: the
  // comparison then asks by the path).
  uint64_t device = 0, number = 0;
};

// The room left on the file system of a folder.
struct FreeSpace {
  int64_t bytes = 0;           // free to a user who is not the superuser
  int64_t bytes_for_root = 0;  // free to the superuser (reserved blocks included)
  int64_t block = 4096;        // a file takes its room in blocks of this many bytes
  int64_t files = 0;           // new files that can still be made
};

// The owner as "user:group", each name where the system knows it and its number where not.
// Names may come from a directory service, so only the configuration check asks for them.
std::string OwnerNames(const FileOwner& owner);

// What CreateNew did: made the file, found a file of that name there, or could do neither.
enum class Creation { kMade, kThere, kFailed };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing regular file; never creates one, and never waits (a FIFO or a device
  // of that name is refused as kOther).
  virtual OpenResult Open(const std::string& path, Access access, Share share) = 0;
  // How an open of this kind would be answered now, with nothing held and no file given: a
  // look that must turn no node away (--check). The default opens the file and closes it at
  // once, holding it for that moment; a system that can ask whether a hold is in the way
  // without taking one does that instead.
  virtual OpenResult AskOpen(const std::string& path, Access access, Share share) {
    OpenResult answer = Open(path, access, share);
    answer.file.reset();
    return answer;
  }
  // Claims the next turn at a file that this process waits to hold with write access and
  // deny-all or compatibility: while the claim lasts, new readers' opens of the file are
  // refused as by a hold, so the readers holding it now finish and a stream of readers
  // cannot keep the writer out. Nothing holds the file's bytes. Null where it cannot be
  // claimed now (another writer has claimed it) or the system keeps no turns.
  virtual std::unique_ptr<TurnClaim> ClaimTurn(const std::string& /*path*/) { return nullptr; }
  // Creates the file with length 0, or cuts an existing one to 0, and closes it again.
  // Fails, leaving the file as it is, while another process holds it.
  virtual bool CreateEmpty(const std::string& path) = 0;
  // Creates the file with length 0 unless it exists; an existing file is left untouched, so
  // that a node creating a missing file never cuts one another node has just created. Whether
  // the name was taken is the file server's answer, never a share's client's memory of the
  // name: the one look that sees at once a file that another machine has just made.
  virtual Creation CreateNew(const std::string& path) = 0;
  // True when the name is a regular file (not a directory); an empty name finds nothing.
  virtual bool FileExists(const std::string& path) = 0;
  // What is there; nothing is opened.
  virtual PathInfo Inspect(const std::string& path) = 0;
  // One look at path: the name itself, and where it leads when it is a link; nothing is
  // opened, and nothing else asked (no rights, no owner). On a network share each look is a
  // round trip: a step that compares one file with several looks at it once.
  virtual FileLook Look(const std::string& path) {
    const PathInfo info = Inspect(path);
    return {.path = path,
            .unknown = info.unknown,
            .exists = info.exists,
            .regular = info.regular,
            .link = info.link};
  }
  // True when other names the file that look found (see SameFile); only other is looked at.
  // A look that found nothing is no file that any name names.
  virtual bool IsFile(const FileLook& look, const std::string& other) {
    return look.exists && SameFile(look.path, other);
  }
  // Gives the file at from the name to, in one step: whoever opens to sees the old file or
  // the new one whole, never a part.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file; true also when there was none.
  virtual bool Remove(const std::string& path) = 0;
  // Makes a new, empty file in the folder of the file that path names (a symbolic link
  // followed to its end), to be renamed over that file once it is written. Its name is that
  // file's name with suffix appended, a file left there before removed first; with an empty
  // suffix, a name no other file has. It takes the file's mode and group when the file
  // exists, the defaults of a new file otherwise, so whoever could read the old one can read
  // the new. Nothing is made when that cannot be done.
  virtual Replacement CreateReplacement(const std::string& path, const std::string& suffix) = 0;
  // True when a file can be renamed over while another process has it open (the open keeps
  // the old file); false where the open refuses it.
  virtual bool ReplacesOpenFiles() = 0;
  // True when both paths name one existing file, whatever the names (links, "." or "..", a
  // second spelling).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // The names of the regular files in the folder, in no order; nullopt when the folder
  // cannot be read whole: a listing cut short is never taken for the folder's files.
  virtual std::optional<std::vector<std::string>> FileNames(const std::string& folder) = 0;
  // Forces the directory's entries to disk, so that a file created or removed in it stays
  // created or removed after a power cut.
  virtual bool SyncDirectory(const std::string& path) = 0;
  // The room left where the folder lies; nullopt where it cannot be told.
  virtual std::optional<FreeSpace> SpaceIn(const std::string& /*folder*/) { return std::nullopt; }
  // Who holds the file, and how, in a few words ("an exclusive hold of process 123"); empty
  // where it cannot be told.
  virtual std::string HolderOf(const std::string& /*path*/) { return ""; }
};

// The operating system's file system.
FileSystem& SystemFileSystem();

// A path as this system spells it: the DOS-style backslashes of the configuration become
// slashes on Linux, and stay on Windows.
std::string NativePath(const std::string& path);

// Whether a path (as the configuration writes it) is relative to the current folder, and that
// folder ("" when it cannot be told).
bool IsRelativePath(const std::string& path);
std::string CurrentFolder();

// The permission bits that the files this process creates lose (its umask); nullopt where
// the system has no such mask.
std::optional<int> CreationMask();

}  // namespace trovex

#endif  // TROVEX_PLATFORM_FILE_H_
