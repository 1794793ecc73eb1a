// Writing a whole file's new content: in blocks, so memory does not grow with the file, and
// either over the old content in place or into a new file that takes the old one's place in
// one step.
#ifndef TROVEX_TEXTIO_FILE_REPLACEMENT_H_
#define TROVEX_TEXTIO_FILE_REPLACEMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace trovex {

// Writes a file from its first byte on, a block at a time.
class BlockWriter {
 public:
  // empty: the file holds nothing yet (one just made), so there is nothing after the new
  // content to cut.
  explicit BlockWriter(File* file, bool empty = false) : file_(file), empty_(empty) {}
  void Add(std::string_view bytes);
  // Writes what is left and cuts the file after the last byte, so nothing of a longer old
  // content remains; true when every byte got there.
  bool Finish();
  // The system's words for the write that failed, where it gave them.
  std::string FailureReason() const { return file_ == nullptr ? "" : file_->FailureReason(); }

 private:
  void Flush();

  static constexpr size_t kBlockBytes = 64 * 1024;
  File* file_;
  bool empty_;
  std::string block_;
  int64_t offset_ = 0;
  bool failed_ = false;
};

// What a power cut after a finished replacement leaves at the file's name.
enum class Kept {
  kNew,       // the new content: the folder is synced after the rename
  kOldOrNew,  // the old content or the new, whole: the rename waits for the system's next
              // commit, for a file that the next run writes anew (the bulletin)
};

// The new content of a file, written beside it and renamed over it once it is on the disk:
// whoever opens the file meanwhile, and whatever a kill or a power cut leaves, finds the old
// content or the new, whole, never a part. The new file goes again unless Finish succeeds.
// suffix names it (see FileSystem::CreateReplacement): a fixed one for a file that is only
// written under a hold, so a new file left by a kill is taken again, not heaped up; none for
// a name of its own.
class FileReplacement {
 public:
  FileReplacement(FileSystem& files, const std::string& path, const std::string& suffix, Kept kept);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the new file could not be made: nothing is written then.
  bool ok() const { return made_.file != nullptr; }
  void Add(std::string_view bytes) { writer_.Add(bytes); }
  // Writes the rest, syncs the new file, renames it over the old one and, where the new
  // content is to be kept, syncs the folder.
  bool Finish();
  // Which step of Finish failed, in the system's words where it gave them.
  const std::string& FailureReason() const { return failure_; }

 private:
  FileSystem& files_;
  Kept kept_;
  Replacement made_;
  BlockWriter writer_;  // into made_.file
  bool done_ = false;
  std::string failure_;
};

// The folder part of a path ("" for a bare name: the current folder).
std::string FolderOf(const std::string& path);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_FILE_REPLACEMENT_H_
