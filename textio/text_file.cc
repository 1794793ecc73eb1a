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

void LineReader::Bytes(std::string_view bytes) {
  line_.append(bytes);
  begun_ = true;
}

bool LineReader::LineEnd() {
  begun_ = ended_ = true;
  return false;
}

bool LineReader::Fill() {
  if (pos_ < buf_.size()) return true;
  if (file_ended_ || file_ == nullptr) return false;
  offset_ += static_cast<int64_t>(buf_.size());
  buf_.resize(4096);
  const std::optional<int64_t> got =
      file_->ReadAt(offset_, buf_.data(), static_cast<int64_t>(buf_.size()));
  buf_.resize(got ? *got : 0);
  pos_ = 0;
  if (buf_.empty()) {
    failed_ = failed_ || !got;
    file_ended_ = true;
  }
  return !buf_.empty();
}

void LineReader::CutOn() {
  if (!Fill()) {
    cutter_.End(*this);
    data_ended_ = true;
    return;
  }
  pos_ += cutter_.Take(std::string_view(buf_).substr(pos_), *this).taken;
  data_ended_ = cutter_.data_ended();
}

std::string LineReader::ReadTextLine() {
  while (!ended_ && !data_ended_) CutOn();
  // An LF right after the line's CR belongs to its end: when the CR ended a block, the next
  // one is read with the line, so that the reads come in the same order whatever the caller
  // does between two lines.
  if (ended_ && !data_ended_) Fill();
  std::string line = std::move(line_);
  line_.clear();
  begun_ = ended_ = false;
  return line;
}

bool LineReader::DataEnded() {
  while (!begun_ && !data_ended_) CutOn();
  return !begun_;
}

namespace {

// The bytes and line ends of a cutter, to the caller's functions.
class FunctionSink : public LineSink {
 public:
  FunctionSink(const std::function<void(std::string_view)>& bytes,
               const std::function<bool()>& line_end)
      : bytes_(bytes), line_end_(line_end) {}
  void Bytes(std::string_view bytes) override { bytes_(bytes); }
  bool LineEnd() override { return line_end_(); }

 private:
  const std::function<void(std::string_view)>& bytes_;
  const std::function<bool()>& line_end_;
};

}  // namespace

bool ForEachTextLine(File* file, const std::function<void(std::string_view)>& bytes,
                     const std::function<bool()>& line_end) {
  if (file == nullptr) return false;
  FunctionSink sink(bytes, line_end);
  LineCutter cutter(kListLines);
  ReadBlock block;
  // A file shorter than a block, as most are, is read in one read of its size: the length is
  // only a guess at what the reads will find, and a larger file is read on a block at a time.
  const std::optional<int64_t> length = file->Length();
  int64_t want = length && *length < kTextBlockBytes ? *length + 1 : kTextBlockBytes;
  for (int64_t offset = 0;; want = kTextBlockBytes) {
    const std::optional<int64_t> got = file->ReadAt(offset, block.Room(want), want);
    if (!got) return false;
    offset += *got;
    if (cutter.Take(std::string_view(block.data(), static_cast<size_t>(*got)), sink).stopped) {
      return true;
    }
    if (*got < want) break;
  }
  cutter.End(sink);
  return true;
}

AppendTarget OpenForAppending(FileSystem& files, const std::string& name) {
  OpenResult opened = files.Open(name, Access::kReadWrite, Share::kCompatibility);
  if (opened.file == nullptr) return {nullptr, 0, opened.failure};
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

}  // namespace trovex
