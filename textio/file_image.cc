#include "textio/file_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "textio/read_block.h"

namespace trovex {

std::unique_ptr<FileImage> FileImage::Load(std::unique_ptr<File>* file, int64_t max_bytes) {
  // One byte more than the most it takes: a read that fills it all finds a larger file.
  ReadBlock block;
  const int64_t got = (*file)->ReadAt(0, block.Room(max_bytes + 1), max_bytes + 1);
  if (got < 0 || got > max_bytes) return nullptr;
  return std::unique_ptr<FileImage>(
      new FileImage(std::move(*file), std::string(block.data(), got)));
}

int64_t FileImage::Length() {
  return known_ ? static_cast<int64_t>(bytes_.size()) : file_->Length();
}

int64_t FileImage::ReadAt(int64_t offset, char* buf, int64_t n) {
  if (!known_) return file_->ReadAt(offset, buf, n);
  const auto size = static_cast<int64_t>(bytes_.size());
  if (offset >= size) return 0;
  const int64_t got = std::min(n, size - offset);
  std::memcpy(buf, bytes_.data() + offset, got);
  return got;
}

bool FileImage::WriteAt(int64_t offset, const char* buf, int64_t n) {
  if (!file_->WriteAt(offset, buf, n)) {
    known_ = false;
    return false;
  }
  if (known_) {
    // A write past the end leaves a hole of zeros, as the file does.
    const auto end = static_cast<size_t>(offset + n);
    if (bytes_.size() < end) bytes_.resize(end, '\0');
    std::memcpy(bytes_.data() + offset, buf, n);
  }
  return true;
}

bool FileImage::Truncate(int64_t length) {
  if (!file_->Truncate(length)) {
    known_ = false;
    return false;
  }
  if (known_) bytes_.resize(static_cast<size_t>(length), '\0');
  return true;
}

}  // namespace trovex
