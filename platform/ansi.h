// Text-mode colour attributes as ANSI/VT terminal sequences.
#ifndef TROVEX_PLATFORM_ANSI_H_
#define TROVEX_PLATFORM_ANSI_H_

#include <string>

namespace trovex {

// The select-graphic-rendition sequence for a text-mode colour byte (low four bits
// foreground, high four bits background); bright colours use the 90 and 100 ranges.
std::string AnsiColour(int attribute);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_ANSI_H_
