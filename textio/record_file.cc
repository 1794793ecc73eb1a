#include "textio/record_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace trovex {

std::optional<int64_t> RecordSource::Length() const {
  if (bytes_) return static_cast<int64_t>(bytes_->size());
  if (file_ == nullptr) return std::nullopt;
  return file_->Length();
}

std::optional<int64_t> RecordSource::ReadAt(int64_t offset, char* buf, int64_t n) const {
  if (!bytes_) {
    if (file_ == nullptr) return std::nullopt;
    return file_->ReadAt(offset, buf, n);
  }
  const auto size = static_cast<int64_t>(bytes_->size());
  if (offset >= size) return 0;
  const int64_t got = std::min(n, size - offset);
  std::memcpy(buf, bytes_->data() + offset, got);
  return got;
}

std::optional<int64_t> RecordCount(const RecordSource& source, int size) {
  const std::optional<int64_t> length = source.Length();
  if (!length) return std::nullopt;
  return *length / size;
}

bool ReadRecord(const RecordSource& source, int64_t n, int size, char* out) {
  return source.ReadAt((n - 1) * size, out, size) == size;
}

bool WriteRecord(File* file, int64_t n, int size, const char* bytes) {
  return file != nullptr && file->WriteAt((n - 1) * size, bytes, size);
}

RecordScanner::RecordScanner(const RecordSource& source, int size, int64_t count)
    : source_(source), size_(size), count_(source.there() ? count : 0) {}

const char* RecordScanner::Next() {
  constexpr int64_t kBlockBytes = 64 * 1024;
  if (number_ >= count_) return nullptr;
  ++number_;
  // Bytes in memory are read where they lie.
  if (const std::optional<std::string_view>& memory = source_.bytes()) {
    const int64_t at = (number_ - 1) * size_;
    if (at + size_ > static_cast<int64_t>(memory->size())) {
      count_ = number_ - 1;  // the file ended early: no more records
      return nullptr;
    }
    return memory->data() + at;
  }
  if (number_ >= block_first_ + block_records_) {
    block_first_ = number_;
    block_records_ = std::min(std::max<int64_t>(kBlockBytes / size_, 1), count_ - number_ + 1);
    const int64_t bytes = block_records_ * size_;
    const std::optional<int64_t> got =
        source_.ReadAt((number_ - 1) * size_, block_.Room(bytes), bytes);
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
