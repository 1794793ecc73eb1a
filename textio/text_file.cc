#include "textio/text_file.h"

#include <string>
#include <string_view>

namespace trovex {

int LineReader::Peek() {
  if (ended_ || file_ == nullptr) return -1;
  if (pos_ == buf_.size()) {
    offset_ += static_cast<int64_t>(buf_.size());
    buf_.resize(4096);
    int64_t got = file_->ReadAt(offset_, buf_.data(), static_cast<int64_t>(buf_.size()));
    buf_.resize(got > 0 ? got : 0);
    pos_ = 0;
    if (got <= 0) {
      failed_ = failed_ || got < 0;
      ended_ = true;
      return -1;
    }
  }
  if (buf_[pos_] == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(buf_[pos_]);
}

std::string LineReader::ReadTextLine() {
  std::string line;
  int c;
  while ((c = Peek()) != -1) {
    ++pos_;
    if (c == '\r') {
      if (Peek() == '\n') ++pos_;
      break;
    }
    line += static_cast<char>(c);
  }
  return line;
}

bool LineReader::DataEnded() { return Peek() == -1; }

int16_t CountTextLines(FileSystem& files, const std::string& name) {
  OpenResult opened = files.Open(name, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return -1;
  int32_t lines = 0;
  int last_not_lf = -1;
  char block[1024];
  for (int64_t offset = 0;; offset += sizeof block) {
    int64_t got = opened.file->ReadAt(offset, block, sizeof block);
    if (got < 0) return -1;
    for (int64_t i = 0; i < got; ++i) {
      if (block[i] == '\r') ++lines;
      if (block[i] != '\n') last_not_lf = static_cast<unsigned char>(block[i]);
    }
    if (got < static_cast<int64_t>(sizeof block)) break;
  }
  if (last_not_lf != -1 && last_not_lf != '\r') ++lines;
  return static_cast<int16_t>(lines);
}

AppendTarget OpenForAppending(FileSystem& files, const std::string& name) {
  OpenResult opened = files.Open(name, Access::kReadWrite, Share::kCompatibility);
  if (opened.file == nullptr) return {};
  int64_t end = opened.file->Length();
  if (end < 0) return {};
  char block[1024];
  while (end > 0) {
    int64_t start = end > static_cast<int64_t>(sizeof block) ? end - sizeof block : 0;
    if (opened.file->ReadAt(start, block, end - start) != end - start) return {};
    int64_t i = end - start;
    while (i > 0 && block[i - 1] == kCtrlZ) --i;
    end = start + i;
    if (i > 0) break;
  }
  if (end != opened.file->Length() && !opened.file->Truncate(end)) return {};
  return {std::move(opened.file), end};
}

OpenResult OpenWithRetries(const Env& env, const std::string& name, Access access, Share share) {
  constexpr int kAttempts = 3;
  constexpr int kPauseTicks = 18;
  OpenResult opened = env.files.Open(name, access, share);
  auto had = [&] { return opened.file != nullptr || !IsRetryable(opened.failure); };
  // Between the attempts the pause asks again and again, so a hold of a few milliseconds
  // never costs a second, and nodes that met do not meet again in step.
  for (int attempt = 2; attempt <= kAttempts && !had(); ++attempt) {
    env.clock.PauseTicks(kPauseTicks, [&] {
      opened = env.files.Open(name, access, share);
      return had();
    });
  }
  return opened;
}

}  // namespace trovex
