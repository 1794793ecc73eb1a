// The console on Linux. On a terminal the screen is driven with ANSI/VT sequences, coloured
// unless NO_COLOR is set; anywhere else (a host that logs the output to a file or a pipe, or
// a terminal that says with TERM=dumb that it takes no sequence) none is written and each
// status text becomes one plain line, in the order shown.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/ansi.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace trovex {
namespace {

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put <= 0) return;
    bytes.remove_prefix(put);
  }
}

// The locale's name as the environment gives it, the first set of LC_ALL, LC_CTYPE and LANG
// (asking setlocale would read a dozen locale files on every run); nullptr when none is set.
const char* LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = getenv(variable);
    if (name != nullptr && *name != '\0') return name;
  }
  return nullptr;
}

}  // namespace

bool StdoutTakesColour() {
  const char* term = getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

namespace {

// A terminal that takes cursor moves: any but one whose TERM says it is dumb.
bool StdoutTakesSequences() {
  const char* term = getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && (term == nullptr || std::string_view(term) != "dumb");
}

// NO_COLOR set to anything but the empty text asks for no colour (no-color.org).
bool ColourRefused() {
  const char* no_color = getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

}  // namespace

bool PreviewInUtf8() {
  return LocaleName() != nullptr ? LocaleIsUtf8() : isatty(STDOUT_FILENO) == 1;
}

namespace {

// A terminal whose locale is not UTF-8 is taken for ASCII, without asking setlocale its
// character set (see LocaleName): it gets ASCII, whatever its set really is. A pipe or a file
// gets the PC's bytes as they stand, for whatever reads them.
TerminalCharset CharsetOf(bool utf8) {
  if (utf8) return TerminalCharset::kUtf8;
  return isatty(STDOUT_FILENO) == 1 ? TerminalCharset::kAscii : TerminalCharset::kPc;
}

}  // namespace

TerminalCharset PreviewCharset() { return CharsetOf(PreviewInUtf8()); }

// Whether the locale's character set, as its name says, is UTF-8.
bool LocaleIsUtf8() {
  const char* name = LocaleName();
  if (name == nullptr) return false;
  // ASCII letters only, as tolower does in the C locale the program never leaves.
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c != '-') lower += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  return lower.find(".utf8") != std::string::npos;
}

namespace {

class PosixConsole final : public Console {
 public:
  PosixConsole()
      : terminal_(StdoutTakesSequences()),
        colour_(!ColourRefused()),
        charset_(CharsetOf(LocaleIsUtf8())) {}
  // Plain lines are gathered and written in one write when the run ends.
  ~PosixConsole() override { WriteAll(pending_); }

  // Without a terminal the lines shown so far go, as a clear takes them off the screen: a
  // fatal error's banner is then written once, not below the one the run began with.
  void Clear() override {
    if (terminal_) {
      WriteAll(Colour(7) + "\x1b[2J\x1b[H");
    } else {
      pending_.clear();
    }
  }

  void ShowAt(std::string_view text, int row, int column, int attribute) override {
    if (!terminal_) {
      pending_ += Encode(text);
      pending_ += '\n';
      return;
    }
    // Save the cursor, write, restore: the cursor does not move.
    WriteAll(
        "\x1b"
        "7\x1b[" +
        std::to_string(row) + ";" + std::to_string(column) + "H" + Colour(attribute) +
        Encode(text) +
        "\x1b"
        "8");
  }

  void SetCursor(int row, int column) override {
    if (terminal_) WriteAll("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  }

  void ShowCursor() override {
    if (terminal_) WriteAll("\x1b[?25h");
  }

  void WriteLine(std::string_view text) override {
    if (terminal_) {
      WriteAll(Encode(text) + "\r\n");
    } else {
      pending_ += Encode(text);
      pending_ += "\r\n";
    }
  }

 private:
  std::string Encode(std::string_view text) const { return ForTerminal(text, charset_); }
  std::string Colour(int attribute) const { return colour_ ? AnsiColour(attribute) : ""; }

  bool terminal_;
  bool colour_;
  TerminalCharset charset_;
  std::string pending_;
};

}  // namespace

Console& SystemConsole() {
  static PosixConsole console;
  return console;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteStdout(std::string_view bytes) { WriteAll(bytes); }

void OpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open gives the lowest free number, which is this one.
    int null = open("/dev/null", O_RDWR);
    if (null != fd && null >= 0) close(null);
  }
}

}  // namespace trovex
