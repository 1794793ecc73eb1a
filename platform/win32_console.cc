// The console on Windows. When standard output is a console, the screen is driven with the
// console API in code page 437, so the box-drawing bytes show as themselves; anywhere else
// each status text becomes one plain line, written with WriteFile so that no line gets an
// extra CR.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"

namespace trovex {
namespace {

void WriteAll(std::string_view bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put == 0) {
      return;
    }
    bytes.remove_prefix(put);
  }
}

class Win32Console final : public Console {
 public:
  Win32Console() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    DWORD mode;
    console_ = GetConsoleMode(out_, &mode) != 0;
    if (console_) SetConsoleOutputCP(437);
  }
  ~Win32Console() override { WriteAll(pending_); }

  // Without a console the lines shown so far go, as a clear takes them off the screen.
  void Clear() override {
    if (!console_) {
      pending_.clear();
      return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y;
    DWORD done;
    FillConsoleOutputCharacterA(out_, ' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(out_, 7, cells, {0, 0}, &done);
    SetConsoleCursorPosition(out_, {0, 0});
  }

  // Written into the screen's cells, which moves no cursor.
  void ShowAt(std::string_view text, int row, int column, int attribute) override {
    if (!console_) {
      pending_ += ForTerminal(text, false) + "\n";
      return;
    }
    const COORD at = {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    DWORD done;
    WriteConsoleOutputCharacterA(out_, text.data(), static_cast<DWORD>(text.size()), at, &done);
    FillConsoleOutputAttribute(out_, static_cast<WORD>(attribute), static_cast<DWORD>(text.size()),
                               at, &done);
  }

  void SetCursor(int row, int column) override {
    if (console_) {
      SetConsoleCursorPosition(out_, {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
    }
  }

  void ShowCursor() override {
    CONSOLE_CURSOR_INFO info;
    if (console_ && GetConsoleCursorInfo(out_, &info)) {
      info.bVisible = TRUE;
      SetConsoleCursorInfo(out_, &info);
    }
  }

  void WriteLine(std::string_view text) override {
    if (console_) {
      WriteAll(std::string(text) + "\r\n");
    } else {
      pending_ += ForTerminal(text, false) + "\r\n";
    }
  }

 private:
  HANDLE out_;
  bool console_;
  std::string pending_;
};

}  // namespace

// A console in code page 437 shows the bytes as they are.
bool LocaleIsUtf8() { return false; }

Console& SystemConsole() {
  static Win32Console console;
  return console;
}

bool StdoutIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void WriteStdout(std::string_view bytes) { WriteAll(bytes); }

// The console is set to code page 437 and takes colour whatever TERM says.
bool StdoutTakesColour() { return StdoutIsTerminal(); }
bool PreviewInUtf8() { return false; }
TerminalCharset PreviewCharset() { return TerminalCharset::kPc; }

// Windows never gives a new file the handle of a closed standard stream.
void OpenStandardStreams() {}

}  // namespace trovex
