#include "platform/ansi.h"

#include <string>

namespace trovex {

std::string AnsiColour(int attribute) {
  // Text-mode colour numbers run blue, green, cyan, red...; ANSI ones red, green, yellow, blue...
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x0F;
  const int fg_code = (fg >= 8 ? 90 : 30) + kAnsi[fg & 7];
  const int bg_code = (bg >= 8 ? 100 : 40) + kAnsi[bg & 7];
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

}  // namespace trovex
