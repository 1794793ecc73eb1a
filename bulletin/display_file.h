// The host's display file, the bulletin's format: lines ended by CR LF up to a Ctrl-Z, "@CLS@"
// to clear the screen (wherever it stands), and "@X" with two hex digits (background,
// foreground) to set the colour of the text after it. The terminal preview and the web page
// read it here.
#ifndef TROVEX_BULLETIN_DISPLAY_FILE_H_
#define TROVEX_BULLETIN_DISPLAY_FILE_H_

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

}  // namespace trovex

#endif  // TROVEX_BULLETIN_DISPLAY_FILE_H_
