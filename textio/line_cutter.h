// The rules of a text line, in one place for every reader of the system's text files: what
// ends a line, what a Ctrl-Z means, and whether a last run of LF bytes is a line. The readers
// differ in how they read (a line at a time, a block at a time) but each cuts its bytes here.
#ifndef TROVEX_TEXTIO_LINE_CUTTER_H_
#define TROVEX_TEXTIO_LINE_CUTTER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovex {

constexpr char kCtrlZ = 0x1A;  // end-of-file mark of a DOS-style text file

struct LineRules {
  enum class End {
    kCr,    // a CR; an LF right after that CR belongs to the line end, an LF anywhere else
            // is a byte of the line
    kCrLf,  // a CR with an LF right after it; a CR or an LF alone is a byte of the line
  } end;
  enum class CtrlZ {
    kEndsData,   // the first Ctrl-Z ends the file's data: nothing after it is read
    kAtFileEnd,  // only the run of Ctrl-Z bytes that ends the file is no data; any other is
                 // a byte of its line
  } ctrl_z;
  // A run of LF bytes alone after the last line end (or at the start of the file) that the
  // end of the file ends: a last line, or none. Ended by a CR or a Ctrl-Z it is a line.
  enum class LastLfs { kLine, kNoLine } last_lfs;
};

// The system's text files: a line ends at CR, an LF right after that CR belongs to the line
// end, a Ctrl-Z ends the file's data, and a last line cut at the end of the file without its
// line end still counts. The configuration and the late call's reading of an export.
inline constexpr LineRules kTextLines{LineRules::End::kCr, LineRules::CtrlZ::kEndsData,
                                      LineRules::LastLfs::kLine};

// The TCAN list and the header: a last run of LF bytes alone, after the last line end, is no
// line there. A line is read only when some byte of the file stands for it, so that the
// header's copy never gains a line for a file's closing LFs, nor the TCAN list's numbering.
inline constexpr LineRules kListLines{LineRules::End::kCr, LineRules::CtrlZ::kEndsData,
                                      LineRules::LastLfs::kNoLine};

// The history's reading of the exports, which the export ends in CR LF. A CR or an LF alone,
// and a Ctrl-Z inside the file, are bytes of their line, which then does not parse and counts
// as skipped; lines after such a Ctrl-Z are read. Only the Ctrl-Z bytes that end the file, as
// an editor or a copy may add them, are no data. Cut by kTextLines, a file with a CR alone
// would give two lines where the history has always shown one skipped, and one with a Ctrl-Z
// inside would lose the days' lines after it.
inline constexpr LineRules kExportLines{LineRules::End::kCrLf, LineRules::CtrlZ::kAtFileEnd,
                                        LineRules::LastLfs::kLine};

// Where the cut lines go: a line's bytes a run at a time as they were cut (never a byte of its
// line end), then its end.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Bytes(std::string_view bytes) = 0;
  // False stops the cutting after this line.
  virtual bool LineEnd() = 0;
};

// Cuts a file's bytes into lines as they come, a block at a time, holding none of a line: a
// byte whose meaning the next ones decide (an LF that may be a line's only bytes, a CR that
// may begin a CR LF, a Ctrl-Z that may end the file) is only counted until they come.
class LineCutter {
 public:
  explicit LineCutter(LineRules rules) : rules_(rules) {}

  struct Cut {
    size_t taken;  // all the bytes given, unless the cutting stopped
    bool stopped;  // a LineEnd asked to stop (the bytes after its line end are left), or the
                   // data ended
  };
  // The file's next bytes, after those of the calls before. A block of kLargeBlock bytes or
  // more is cut a run at a time, each line end found by memchr; a smaller one byte by byte.
  // Both cut alike.
  Cut Take(std::string_view bytes, LineSink& sink);
  static constexpr size_t kLargeBlock = 4096;
  // The end of the file: a last line cut there without its line end still counts.
  void End(LineSink& sink);
  // A Ctrl-Z ended the file's data: nothing after it is a line.
  bool data_ended() const { return data_ended_; }

 private:
  // A CR, an LF or a Ctrl-Z; false when the cutting stops at it.
  bool Special(char c, LineSink& sink);
  Cut TakeByBytes(std::string_view bytes, LineSink& sink);
  Cut TakeByRuns(std::string_view bytes, LineSink& sink);
  void Hold(char c, LineSink& sink);
  void Flush(LineSink& sink);
  void Give(std::string_view bytes, LineSink& sink);
  bool EndLine(LineSink& sink);

  LineRules rules_;
  char held_ = 0;           // the byte held back, held_count_ times
  int64_t held_count_ = 0;  // bytes not yet given: they are the line's once another comes
  bool in_line_ = false;    // a byte given has begun the current line
  bool after_cr_ = false;   // End::kCr: the last byte ended a line, and an LF now belongs to it
  bool data_ended_ = false;
};

}  // namespace trovex

#endif  // TROVEX_TEXTIO_LINE_CUTTER_H_
