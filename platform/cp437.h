// Code page 437, the PC character set of every text the system stores and shows.
#ifndef TROVEX_PLATFORM_CP437_H_
#define TROVEX_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace trovex {

// What a terminal's character set is, as far as the PC's bytes go: the PC's own (a console
// set to code page 437), UTF-8, or anything else, which gets plain ASCII: a byte 0x80 to 0x9F
// is a control of its own on an 8-bit terminal (0x9B begins a sequence, as ESC [ does), and
// the upper half means other characters in every other set.
enum class TerminalCharset { kPc, kUtf8, kAscii };

// The text as a terminal gets it. Control bytes show as the PC's glyphs for them (on the PC's
// screen they are characters too) and never act on the terminal, so that no name in a file
// can move the cursor or clear the sysop's screen. In UTF-8 every byte becomes its
// character; in the PC's set the bytes are written as they are, control bytes as "?"; in
// ASCII each byte of the upper half becomes the ASCII character nearest its glyph (a box's
// lines "+", "-" and "|", an accented letter its letter), control bytes "?".
std::string ForTerminal(std::string_view text, TerminalCharset charset);
inline std::string ForTerminal(std::string_view text, bool utf8) {
  return ForTerminal(text, utf8 ? TerminalCharset::kUtf8 : TerminalCharset::kPc);
}

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CP437_H_
