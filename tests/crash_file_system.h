// A file system kept in memory that notes every operation of a run (writes, cuts, syncs,
// creates, renames, removes) and can lay out what a power cut after any of them may leave on
// the disk: every operation a sync covered, and of the others any prefix per file and per
// folder, with 4 KiB pages whole, in order or with a file's new size ahead of its bytes. In
// the spirit of SQLite's crash-test file system and of ALICE (OSDI 2014).
#ifndef TROVEX_TESTS_CRASH_FILE_SYSTEM_H_
#define TROVEX_TESTS_CRASH_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace trovex::testing {

// What stands on the disk: file contents by path. Folders are implied by the paths.
using DiskState = std::map<std::string, std::string>;

enum class Persistence {
  kInOrder,    // an operation that is kept keeps everything before it in its file
  kSizeAhead,  // also: the first one lost may have left the file's new size, its bytes zeros
};

class CrashFileSystem final : public FileSystem {
 public:
  // A disk whose every file is synced: paths with "/" or "\" between folders.
  explicit CrashFileSystem(const DiskState& disk);

  OpenResult Open(const std::string& path, Access access, Share share) override;
  bool CreateEmpty(const std::string& path) override;
  Creation CreateNew(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  PathInfo Inspect(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool SyncDirectory(const std::string& path) override;
  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override;
  bool ReplacesOpenFiles() override { return true; }
  bool SameFile(const std::string& a, const std::string& b) override;
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override;

  // The files as the run sees them now.
  DiskState Now() const;
  // The operations noted so far.
  int Operations() const { return static_cast<int>(ops_.size()); }
  // Every state a power cut right after the first `after` operations may leave, each handed
  // to visit once.
  void EachCrashState(int after, Persistence persistence,
                      const std::function<void(const DiskState&)>& visit) const;
  // The number of the last operation that synced path's file (from 1), 0 when none did.
  int LastSyncOf(const std::string& path) const;

 private:
  struct Op {
    enum Kind { kWrite, kTruncate, kSync, kLink, kUnlink, kRename, kSyncFolder } kind;
    int inode = -1;        // the file of a file operation, or the one a name is given to
    std::string folder{};  // the folder of a name's operation
    std::string name{};    // kLink, kUnlink: the path; kRename: the old path
    std::string to{};      // kRename: the new path
    int64_t offset = 0;    // kWrite: where; kTruncate: the new length
    std::string bytes{};   // kWrite

    bool OnFile() const { return kind == kWrite || kind == kTruncate || kind == kSync; }
    std::string Stream() const { return OnFile() ? "#" + std::to_string(inode) : folder; }
    bool Syncs() const { return kind == kSync || kind == kSyncFolder; }
  };

  class NotedFile;
  struct Choice;

  int Inode(const std::string& path) const;  // -1 when nothing is there
  int NewFile(const std::string& path);
  void Note(Op op);

  DiskState initial_;
  std::map<int, std::string> initial_inodes_;
  std::map<std::string, int> initial_names_;
  std::map<int, std::string> inodes_;  // contents as the run sees them
  std::map<std::string, int> names_;   // path to inode, as the run sees it
  std::vector<Op> ops_;
  int next_inode_ = 0, replacements_ = 0;
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_CRASH_FILE_SYSTEM_H_
