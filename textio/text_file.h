// Text files and the file operations built on the platform layer: line reading and
// counting, appending after end-of-file marks, and the bounded retry with which the nodes
// take turns at a shared file.
#ifndef TROVEX_TEXTIO_TEXT_FILE_H_
#define TROVEX_TEXTIO_TEXT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

constexpr char kCtrlZ = 0x1A;  // end-of-file mark of a DOS-style text file

// Reads text lines from an open file, from its beginning. A line ends at a CR; an LF right
// after that CR belongs to the line end, an LF anywhere else is an ordinary byte. A Ctrl-Z
// ends the file's data. Reads past the end, or from no file, give the empty text.
class LineReader {
 public:
  explicit LineReader(File* file) : file_(file), failed_(file == nullptr) {}

  std::string ReadTextLine();
  // True when no byte of the file's data is left to begin another line.
  bool DataEnded();
  // There was no file, or a read failed: the lines given were not all there is, and the
  // empty text after them is no end of the file.
  bool failed() const { return failed_; }

 private:
  // The next byte without taking it, or -1 at the end of the data.
  int Peek();

  File* file_;
  int64_t offset_ = 0;  // file offset of buf_[0]
  std::string buf_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool failed_;
};

// The number of lines of the file as a signed 16-bit number, or -1 when it cannot be opened
// or read. Every CR counts a line, and an unterminated last line counts one more; Ctrl-Z
// bytes are not looked at. The file is opened for reading with a shared hold, so that nodes
// counting the same file at the same moment never turn each other away.
int16_t CountTextLines(FileSystem& files, const std::string& name);

struct AppendTarget {
  std::unique_ptr<File> file;  // null when the open failed
  int64_t offset = 0;          // where the next line goes
};

// Opens an existing text file for appending (read and write, compatibility mode): writing
// starts after its last byte that is not a Ctrl-Z, and the trailing Ctrl-Z bytes are cut.
AppendTarget OpenForAppending(FileSystem& files, const std::string& name);

// Opens with up to three attempts about a second apart: after an access denied, lock
// violation or sharing violation, pauses 18 ticks, trying again along the way (see
// Clock::PauseTicks), and tries at the pause's end; the failure at the end of the second
// pause is given back. A failure of another kind is given back at once, without a retry.
OpenResult OpenWithRetries(const Env& env, const std::string& name, Access access, Share share);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_TEXT_FILE_H_
