// The world of trovex --check: a file system over the real one that reads the real files and
// writes nothing. Every write, cut, create, rename and remove is kept in memory, so the run's
// later steps see them as they would see their own; it takes no hold and waits for nothing,
// probing a file once where the run would wait for it; and it answers every open, create and
// rename as the node's user would get it. The check runs the run's very steps over it, and
// what they did, noted here operation by operation, is its report.
#ifndef TROVEX_APP_DRY_FILE_SYSTEM_H_
#define TROVEX_APP_DRY_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/users.h"

namespace trovex {

// One operation of the dry run, as the run asked for it.
struct DryOp {
  // kRead is noted only when a read (or a look at the length) of a real file fails: the
  // run's steps go on from such a failure as they would on the disk.
  enum class Kind { kOpen, kRead, kCreate, kWrite, kTruncate, kReplace, kRename, kRemove };
  DryOp(Kind k, std::string p) : kind(k), path(std::move(p)) {}
  Kind kind;
  std::string path;
  bool ok = true;
  std::string why;          // when it failed: why, in the sysop's words
  bool missing = false;     // when it failed: nothing is there (an open of a file not made yet)
  PathInfo found{};         // kOpen, when it failed: what stands at the path
  Access access = Access::kRead;
  int64_t offset = 0;       // kWrite: where; kTruncate: the new length
  int64_t bytes = 0;        // kWrite: how many
  int64_t size_before = 0;  // kWrite, kTruncate: the file's length before
};

class DryFileSystem final : public FileSystem {
 public:
  // judged: the user whose rights decide, from each file's owner, group and mode; nullopt:
  // this process's own, as the real system answers each open.
  DryFileSystem(FileSystem& real, std::optional<User> judged);
  ~DryFileSystem() override;

  OpenResult Open(const std::string& path, Access access, Share share) override;
  bool CreateEmpty(const std::string& path) override;
  Creation CreateNew(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  PathInfo Inspect(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override;
  bool ReplacesOpenFiles() override { return real_.ReplacesOpenFiles(); }
  bool SameFile(const std::string& a, const std::string& b) override;
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override;
  bool SyncDirectory(const std::string& path) override;
  std::optional<FreeSpace> SpaceIn(const std::string& folder) override {
    return real_.SpaceIn(folder);
  }
  std::string HolderOf(const std::string& path) override { return real_.HolderOf(path); }

  const std::vector<DryOp>& ops() const { return ops_; }
  // Whose rights decided: the judged user, or this process's own.
  const User& user() const { return user_; }

 private:
  class DryFile;
  // A file as the dry run left it; a path without one is as the disk has it.
  struct Node {
    bool exists = false;
    bool loaded = false;  // bytes holds the content; else the real file's is read
    // The real file at the path, written to in memory: the system tells which names name it.
    bool real = false;
    std::string bytes;
    PathInfo info;        // owner, group and mode
    int64_t room = 0;     // the bytes of the real file's blocks, given back when it goes
  };

  std::string Key(const std::string& path) const;
  Node* Known(const std::string& path);
  PathInfo Looked(const std::string& path);
  // Whether the judged user may read (4), write (2) or search (1) what info describes.
  bool May(const PathInfo& info, int want) const;
  // Why a new name cannot go into (or leave) the folder of path; empty when it can.
  std::string WhyFolderRefuses(const std::string& path, const PathInfo* replaced);
  // Takes room for a file growing from `from` to `to` bytes in path's folder (a file takes
  // whole blocks); false when the file system has none left. GiveRoom gives back a file's.
  bool TakeRoom(const std::string& path, int64_t from, int64_t to);
  void GiveRoom(const std::string& path, int64_t size);
  // The group a file made at path is given, where the system has groups.
  std::optional<uint32_t> MadeWithGroup(const std::string& path);
  Node* Make(const std::string& path);
  bool Load(Node* node, File* real);
  bool Note(DryOp op);

  FileSystem& real_;
  const bool own_rights_;
  User user_;
  std::map<std::string, Node> nodes_;
  struct Probe {
    OpenFailure failure;
    std::string reason;  // the system's own words, where it gave them
  };
  std::map<std::string, Probe> probes_;  // one probe of the real file per kind of open
  std::map<std::string, int64_t> room_;         // bytes left, by folder (absent: not known yet)
  std::map<std::string, int64_t> files_left_;   // new files that can still be made, by folder
  std::map<std::string, int64_t> block_;        // by folder
  std::vector<DryOp> ops_;
};

}  // namespace trovex

#endif  // TROVEX_APP_DRY_FILE_SYSTEM_H_
