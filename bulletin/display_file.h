// The host's display file, the bulletin's format: lines ended by CR LF up to a Ctrl-Z, "@CLS@"
// to clear the screen (wherever it stands), and "@X" with two hex digits (background,
// foreground) to set the colour of the text after it. The terminal preview and the web page
// read it here.
#ifndef TROVEX_BULLETIN_DISPLAY_FILE_H_
#define TROVEX_BULLETIN_DISPLAY_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace trovex {

// The file's lines (CR LF ended, up to a Ctrl-Z) that the host leaves on the screen: it
// clears the screen at an "@CLS@" wherever it stands, so only what follows the last one
// shows; the rest of that line is the first line, or no line when nothing follows the code.
struct DisplayScreen {
  bool cleared = false;
  std::vector<std::string_view> lines;
};
DisplayScreen ShownScreen(std::string_view file);

struct DisplayPiece {
  int attribute;  // the text-mode colour byte its code set; -1 for text before any code
  std::string_view text;
};

// The line as pieces of text, each after the colour code that set it, codes left out.
std::vector<DisplayPiece> DisplayPieces(std::string_view line);

// What stands in a caller's text for an "@" that would begin one of the host's codes: the
// byte 0xA6 of code page 437, "ª", an "a" raised and underlined, the glyph nearest to an "@"
// (an "a" in a ring) among the 256. It is no "@", so it can begin no code, and no control
// byte, so neither the host nor a terminal acts on it (a substitute 0x1A would end the file).
inline constexpr char kShownAt = '\xA6';

// Whether the "@" at text[i] begins a code of the host: "@X" and two hex digits (a colour),
// or "@", a word (bytes other than blanks, control bytes and "@") and "@" (a macro such as
// "@CLS@"). The host reads its codes wherever they stand, so what follows the text on its
// line (`after`) counts too: "@PAGE" in a cell that is followed by "@X0C" is a macro.
bool BeginsHostCode(std::string_view text, size_t i, std::string_view after = {});

// Text from outside (a caller's name) as the host shows it as text, byte for byte the same
// length: every "@" that would begin a code, in the text followed by `after`, becomes
// kShownAt. A text without such an "@" is unchanged.
void DisarmHostCodes(char* text, size_t size, std::string_view after = {});
std::string HostText(std::string_view text, std::string_view after = {});

}  // namespace trovex

#endif  // TROVEX_BULLETIN_DISPLAY_FILE_H_
