#include "textio/text_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "textio/read_block.h"

namespace trovex {

namespace {

// Text files are read 64 KiB at a time: a long TCAN file or header costs a few reads.
constexpr int64_t kTextBlockBytes = 64 * 1024;

}  // namespace

int LineReader::Peek() {
  if (ended_ || file_ == nullptr) return -1;
  if (pos_ == buf_.size()) {
    offset_ += static_cast<int64_t>(buf_.size());
    buf_.resize(4096);
    const std::optional<int64_t> got =
        file_->ReadAt(offset_, buf_.data(), static_cast<int64_t>(buf_.size()));
    buf_.resize(got ? *got : 0);
    pos_ = 0;
    if (buf_.empty()) {
      failed_ = failed_ || !got;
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
  while (Peek() != -1) {
    // The bytes up to the line's CR, or to a Ctrl-Z or the end of the block, taken at once;
    // the next Peek reads on or ends the data there.
    size_t stop = pos_;
    while (stop < buf_.size() && buf_[stop] != '\r' && buf_[stop] != kCtrlZ) ++stop;
    line.append(buf_, pos_, stop - pos_);
    pos_ = stop;
    if (pos_ < buf_.size() && buf_[pos_] == '\r') {
      ++pos_;
      if (Peek() == '\n') ++pos_;
      break;
    }
  }
  return line;
}

bool LineReader::DataEnded() { return Peek() == -1; }

std::optional<int64_t> CountTextLines(FileSystem& files, const std::string& name) {
  OpenResult opened = files.Open(name, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return std::nullopt;
  int64_t lines = 0;
  int last_not_lf = -1;
  ReadBlock block;
  for (int64_t offset = 0;;) {
    char* bytes = block.Room(kTextBlockBytes);
    const std::optional<int64_t> got = opened.file->ReadAt(offset, bytes, kTextBlockBytes);
    if (!got) return std::nullopt;
    for (int64_t i = 0; i < *got; ++i) {
      if (bytes[i] == '\r') ++lines;
      if (bytes[i] != '\n') last_not_lf = static_cast<unsigned char>(bytes[i]);
    }
    // A short read is the end of the file: ReadAt reads on until it has them all.
    if (*got < kTextBlockBytes) break;
    offset += *got;
  }
  if (last_not_lf != -1 && last_not_lf != '\r') ++lines;
  return lines;
}

bool ForEachTextLine(File* file, const std::function<void(std::string_view)>& bytes,
                     const std::function<bool()>& line_end) {
  if (file == nullptr) return false;
  // A line's leading LF bytes are held back as a count: they are part of the line once any
  // other byte follows (or a CR or a Ctrl-Z ends it), and no line at the end of the file.
  int64_t held_lfs = 0;
  bool in_line = false;   // a byte other than LF has begun the current line
  bool after_cr = false;  // the last byte ended a line with a CR: an LF now belongs to it
  auto give_held = [&] {
    static const std::string kLfs(1024, '\n');
    for (; held_lfs > 0; held_lfs -= std::min<int64_t>(held_lfs, 1024)) {
      bytes(std::string_view(kLfs).substr(0, std::min<int64_t>(held_lfs, 1024)));
    }
  };
  ReadBlock block;
  // A file shorter than a block, as most are, is read in one read of its size: the length is
  // only a guess at what the reads will find, and a larger file is read on a block at a time.
  const std::optional<int64_t> length = file->Length();
  int64_t want = length && *length < kTextBlockBytes ? *length + 1 : kTextBlockBytes;
  for (int64_t offset = 0;; want = kTextBlockBytes) {
    const std::optional<int64_t> got = file->ReadAt(offset, block.Room(want), want);
    if (!got) return false;
    offset += *got;
    const std::string_view data(block.data(), static_cast<size_t>(*got));
    size_t run = 0;  // where the bytes not yet given begin
    for (size_t i = 0; i < data.size(); ++i) {
      const char c = data[i];
      if (c == '\n' && after_cr) {
        after_cr = false;
        run = i + 1;
        continue;
      }
      after_cr = false;
      if (c == '\n' && !in_line) {
        ++held_lfs;
        run = i + 1;
        continue;
      }
      if (c != '\r' && c != kCtrlZ) {
        if (!in_line) give_held();
        in_line = true;
        continue;
      }
      if (i > run) bytes(data.substr(run, i - run));
      run = i + 1;
      if (c == kCtrlZ) {
        if (!in_line && held_lfs == 0) return true;
        give_held();
        line_end();
        return true;
      }
      give_held();
      if (!line_end()) return true;
      in_line = false;
      after_cr = true;
    }
    if (in_line && data.size() > run) bytes(data.substr(run));
    if (*got < want) break;
  }
  if (in_line) line_end();
  return true;
}

AppendTarget OpenForAppending(FileSystem& files, const std::string& name) {
  OpenResult opened = files.Open(name, Access::kReadWrite, Share::kCompatibility);
  if (opened.file == nullptr) return {};
  const std::optional<int64_t> length = opened.file->Length();
  if (!length) return {};
  int64_t end = *length;
  char block[1024];
  while (end > 0) {
    int64_t start = end > static_cast<int64_t>(sizeof block) ? end - sizeof block : 0;
    if (opened.file->ReadAt(start, block, end - start) != end - start) return {};
    int64_t i = end - start;
    while (i > 0 && block[i - 1] == kCtrlZ) --i;
    end = start + i;
    if (i > 0) break;
  }
  if (end != *length && !opened.file->Truncate(end)) return {};
  return {std::move(opened.file), end};
}

OpenResult OpenWithRetries(const Env& env, const std::string& name, Access access, Share share) {
  constexpr int kAttempts = 3;
  constexpr int kPauseTicks = 18;
  const bool writer = HoldsExclusively(access, share);
  OpenResult opened;
  std::unique_ptr<TurnClaim> turn;  // given up on return, the file held or not
  auto had = [&] {
    opened = env.files.Open(name, access, share);
    const bool done = opened.file != nullptr || !IsRetryable(opened.failure);
    // A writer kept out claims the next turn, so that readers coming one after another
    // cannot keep it out through all its attempts.
    if (!done && writer && turn == nullptr) turn = env.files.ClaimTurn(name);
    return done;
  };
  // Between the attempts the pause asks again and again, so a hold of a few milliseconds
  // never costs a second, and nodes that met do not meet again in step.
  bool done = had();
  for (int attempt = 2; attempt <= kAttempts && !done; ++attempt) {
    done = env.clock.PauseTicks(kPauseTicks, had);
  }
  return opened;
}

}  // namespace trovex
