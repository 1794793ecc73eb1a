// Text files, on the platform layer: line reading, and appending after end-of-file marks.
#ifndef TROVEX_TEXTIO_TEXT_FILE_H_
#define TROVEX_TEXTIO_TEXT_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "textio/line_cutter.h"

namespace trovex {

// Reads text lines from an open file, from its beginning, cut by kTextLines: a line ends at a
// CR, an LF right after that CR belongs to the line end, an LF anywhere else is an ordinary
// byte, and a Ctrl-Z ends the file's data. Reads past the end, or from no file, give the empty
// text.
class LineReader : private LineSink {
 public:
  explicit LineReader(File* file) : file_(file), failed_(file == nullptr) {}

  std::string ReadTextLine();
  // True when no byte of the file's data is left to begin another line.
  bool DataEnded();
  // There was no file, or a read failed: the lines given were not all there is, and the
  // empty text after them is no end of the file.
  bool failed() const { return failed_; }
  // The system's words for the failed read, where it gave them.
  std::string FailureReason() const { return file_ == nullptr ? "" : file_->FailureReason(); }

 private:
  void Bytes(std::string_view bytes) override;
  bool LineEnd() override;
  // Reads the next block once the last one is all taken; false at the end of the file, or
  // where a read failed.
  bool Fill();
  // Cuts on through what was read, reading on when it is all taken.
  void CutOn();

  File* file_;
  int64_t offset_ = 0;  // file offset of buf_[0]
  std::string buf_;
  size_t pos_ = 0;
  bool file_ended_ = false;
  LineCutter cutter_{kTextLines};
  std::string line_;    // what was cut so far of the line being read
  bool begun_ = false;  // a byte of the file stands for line_
  bool ended_ = false;  // line_ is whole
  bool data_ended_ = false;
  bool failed_;
};

// Reads an open text file's lines to the end of its data, in order, holding none of them:
// each line's bytes go to `bytes` a run at a time as they were read, then `line_end` is
// called; its false ends the reading there. The lines are cut by kListLines: ReadTextLine's,
// up to the first Ctrl-Z or the end of the file, but a last run of LF bytes alone after the
// last line end is no line. False when a read failed (or there is no file): the lines given
// were not all there is.
bool ForEachTextLine(File* file, const std::function<void(std::string_view)>& bytes,
                     const std::function<bool()>& line_end);

struct AppendTarget {
  std::unique_ptr<File> file;  // null when the open failed
  int64_t offset = 0;          // where the next line goes
  OpenFailure failure = OpenFailure::kNone;  // why the open failed, where it did
};

// Opens an existing text file for appending (read and write, compatibility mode): writing
// starts after its last byte that is not a Ctrl-Z, and the trailing Ctrl-Z bytes are cut.
AppendTarget OpenForAppending(FileSystem& files, const std::string& name);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_TEXT_FILE_H_
