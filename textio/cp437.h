// Code page 437, the PC character set of every text the system stores and shows.
#ifndef TROVEX_TEXTIO_CP437_H_
#define TROVEX_TEXTIO_CP437_H_

#include <string>
#include <string_view>

namespace trovex {

// The same characters in UTF-8, for a terminal whose locale is UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_CP437_H_
