// The node's console: an 80-column colour text screen addressed by row and column from 1,
// and standard output for the fatal-error lines.
#ifndef TROVEX_PLATFORM_CONSOLE_H_
#define TROVEX_PLATFORM_CONSOLE_H_

#include <string_view>

#include "platform/cp437.h"

namespace trovex {

class Console {
 public:
  virtual ~Console() = default;
  // Fills the screen with attribute 7 (light grey on black); the cursor goes to row 1, column 1.
  virtual void Clear() = 0;
  // Writes text from (row, column) on in the colour attribute (low four bits foreground,
  // high four bits background) without moving the cursor or touching other cells.
  // Text bytes are code page 437.
  virtual void ShowAt(std::string_view text, int row, int column, int attribute) = 0;
  virtual void SetCursor(int row, int column) = 0;
  virtual void ShowCursor() = 0;
  // Writes one line to standard output, followed by CR LF.
  virtual void WriteLine(std::string_view text) = 0;
};

// The process's own console: a terminal, or plain lines when standard output is none.
Console& SystemConsole();

// Opens the null device on standard input, output and error where they are closed, before
// any other file is opened: a file that took one of their numbers would receive the status
// texts.
void OpenStandardStreams();

// Whether the locale's character set is UTF-8, whether standard output is a terminal, and
// raw bytes to standard output, for the bulletin preview.
bool LocaleIsUtf8();
bool StdoutIsTerminal();
void WriteStdout(std::string_view bytes);
// Whether standard output is a terminal that takes colour sequences (not TERM=dumb, nor a
// terminal that names no TERM at all), and whether the preview writes UTF-8 there: as the
// locale says, or, when no locale variable is set at all, on a terminal, as today's
// terminals are.
bool StdoutTakesColour();
bool PreviewInUtf8();
// The character set the preview and the other texts for the sysop's terminal are written in.
TerminalCharset PreviewCharset();

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CONSOLE_H_
