#include "textio/record_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trovex {

std::optional<int64_t> RecordCount(File* file, int size) {
  if (file == nullptr) return std::nullopt;
  const std::optional<int64_t> length = file->Length();
  if (!length) return std::nullopt;
  return *length / size;
}

bool ReadRecord(File* file, int64_t n, int size, char* out) {
  return file != nullptr && file->ReadAt((n - 1) * size, out, size) == size;
}

bool WriteRecord(File* file, int64_t n, int size, const char* bytes) {
  return file != nullptr && file->WriteAt((n - 1) * size, bytes, size);
}

RecordScanner::RecordScanner(File* file, int size, int64_t count)
    : file_(file),
      size_(size),
      count_(file == nullptr ? 0 : count),
      memory_(file == nullptr ? std::nullopt : file->InMemory()) {}

const char* RecordScanner::Next() {
  constexpr int64_t kBlockBytes = 64 * 1024;
  if (number_ >= count_) return nullptr;
  ++number_;
  // A file kept in memory is read where it lies.
  if (memory_) {
    const int64_t at = (number_ - 1) * size_;
    if (at + size_ > static_cast<int64_t>(memory_->size())) {
      count_ = number_ - 1;  // the file ended early: no more records
      return nullptr;
    }
    return memory_->data() + at;
  }
  if (number_ >= block_first_ + block_records_) {
    block_first_ = number_;
    block_records_ = std::min(std::max<int64_t>(kBlockBytes / size_, 1), count_ - number_ + 1);
    const int64_t bytes = block_records_ * size_;
    const std::optional<int64_t> got =
        file_->ReadAt((number_ - 1) * size_, block_.Room(bytes), bytes);
    failed_ = !got;
    block_records_ = got ? *got / size_ : 0;
    if (block_records_ == 0) {
      count_ = number_ - 1;  // the file ended early: no more records
      return nullptr;
    }
  }
  return block_.data() + (number_ - block_first_) * size_;
}

}  // namespace trovex
