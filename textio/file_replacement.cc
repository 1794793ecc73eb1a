#include "textio/file_replacement.h"

#include <string>
#include <string_view>

namespace trovex {

void BlockWriter::Add(std::string_view bytes) {
  block_ += bytes;
  if (block_.size() >= kBlockBytes) Flush();
}

void BlockWriter::Flush() {
  if (!failed_ && !block_.empty()) {
    const auto n = static_cast<int64_t>(block_.size());
    failed_ = file_ == nullptr || !file_->WriteAt(offset_, block_.data(), n);
    offset_ += n;
  }
  block_.clear();
}

bool BlockWriter::Finish() {
  Flush();
  return !failed_ && file_ != nullptr && (empty_ || file_->Truncate(offset_));
}

FileReplacement::FileReplacement(FileSystem& files, const std::string& path,
                                 const std::string& suffix, Kept kept)
    : files_(files),
      kept_(kept),
      made_(files.CreateReplacement(path, suffix)),
      writer_(made_.file.get(), /*empty=*/true) {}

FileReplacement::~FileReplacement() {
  if (done_ || made_.path.empty()) return;
  made_.file.reset();
  files_.Remove(made_.path);
}

bool FileReplacement::Finish() {
  if (!ok() || !writer_.Finish() || !made_.file->Commit()) {
    failure_ = !ok() ? "the new file could not be made beside it"
                     : made_.path + ": " + made_.file->FailureReason();
    return false;
  }
  made_.file.reset();  // closed first: an open file refuses a rename on some systems
  if (!files_.Rename(made_.path, made_.target)) {
    failure_ = made_.path + ": could not be renamed over " + made_.target;
    return false;
  }
  done_ = true;
  // The rename is the step that publishes the file; until the folder is synced a power cut
  // may still take it back, which leaves the old content, whole.
  if (kept_ == Kept::kOldOrNew || files_.SyncDirectory(FolderOf(made_.target))) return true;
  failure_ = FolderOf(made_.target) + ": the folder could not be synced to the disk";
  return false;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace trovex
