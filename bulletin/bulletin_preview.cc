/*
 * Splits the shown screen into lines and colour pieces, putting each piece's colour sequence
 * before its converted text.
 */
#include "bulletin/bulletin_preview.h"

#include <string>
#include <string_view>

#include "bulletin/display_file.h"
#include "platform/ansi.h"
#include "platform/cp437.h"

namespace trovex {

std::string RenderBulletin(std::string_view bulletin, TerminalCharset charset, bool colour) {
  const DisplayScreen screen = ShownScreen(bulletin);
  std::string out = colour && screen.cleared ? "\x1b[2J\x1b[H" : "";
  for (std::string_view line : screen.lines) {
    for (const DisplayPiece& piece : DisplayPieces(line)) {
      // A negative attribute sends no colour, so the previous one carries on, even across lines.
      if (colour && piece.attribute >= 0) out += AnsiColour(piece.attribute);
      out += ForTerminal(piece.text, charset);
    }
    out += "\n";
  }
  // Without the reset, the last colour would outlast the bulletin.
  return colour ? out + "\x1b[0m" : out;
}

}  // namespace trovex
