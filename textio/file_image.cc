#include "textio/file_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace trovex {

std::unique_ptr<FileImage> FileImage::Load(std::unique_ptr<File>* file, int64_t max_bytes) {
  // A file that says it is larger is not read here at all (its caller reads it as it is
  // needed, whatever its length). Else first as much as the length says and a byte more,
  // taken only as a guess: where that read is filled (the file is longer than it said, or its
  // length is not known), the rest up to one byte more than the most it takes, and a read
  // that fills that finds a larger file. The bytes stay where the reads put them.
  const std::optional<int64_t> length = (*file)->Length();
  if (length && *length > max_bytes) return nullptr;
  int64_t room = length ? *length + 1 : max_bytes + 1;
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(room);
  int64_t size = 0;
  for (;;) {
    const std::optional<int64_t> got = (*file)->ReadAt(size, bytes.get() + size, room - size);
    if (!got) return nullptr;
    size += *got;
    if (size < room) break;
    if (size > max_bytes) return nullptr;
    const int64_t more = max_bytes + 1;
    std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(more);
    std::memcpy(larger.get(), bytes.get(), size);
    bytes = std::move(larger);
    room = more;
  }
  return std::unique_ptr<FileImage>(new FileImage(std::move(*file), std::move(bytes), size, room));
}

std::optional<int64_t> FileImage::Length() {
  if (!known_) return file_->Length();
  return size_;
}

std::optional<int64_t> FileImage::ReadAt(int64_t offset, char* buf, int64_t n) {
  if (!known_) return file_->ReadAt(offset, buf, n);
  if (offset >= size_) return 0;
  const int64_t got = std::min(n, size_ - offset);
  std::memcpy(buf, bytes_.get() + offset, got);
  return got;
}

std::optional<std::string_view> FileImage::InMemory() {
  if (!known_) return std::nullopt;
  return std::string_view(bytes_.get(), size_);
}

void FileImage::Grow(int64_t end) {
  if (end <= size_) return;
  if (end > room_) {
    const int64_t room = std::max(end, 2 * room_);
    std::unique_ptr<char[]> more = std::make_unique_for_overwrite<char[]>(room);
    std::memcpy(more.get(), bytes_.get(), size_);
    bytes_ = std::move(more);
    room_ = room;
  }
  // What lies past the old end is zeros, as in the file, until it is written.
  std::memset(bytes_.get() + size_, 0, end - size_);
  size_ = end;
}

bool FileImage::WriteAt(int64_t offset, const char* buf, int64_t n) {
  if (!file_->WriteAt(offset, buf, n)) {
    known_ = false;
    return false;
  }
  if (known_) {
    Grow(offset + n);
    std::memcpy(bytes_.get() + offset, buf, n);
  }
  return true;
}

bool FileImage::Truncate(int64_t length) {
  if (!file_->Truncate(length)) {
    known_ = false;
    return false;
  }
  if (known_) {
    Grow(length);
    size_ = length;
  }
  return true;
}

}  // namespace trovex
