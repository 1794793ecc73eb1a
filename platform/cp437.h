// Code page 437, the PC character set of every text the system stores and shows.
#ifndef TROVEX_PLATFORM_CP437_H_
#define TROVEX_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace trovex {

// The text as a terminal gets it. Control bytes show as the PC's glyphs for them (on the PC's
// screen they are characters too) and never act on the terminal, so that no name in a file
// can move the cursor or clear the sysop's screen. With utf8 every byte becomes its UTF-8
// character; without, the bytes are written as they are, control bytes as "?".
std::string ForTerminal(std::string_view text, bool utf8);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CP437_H_
