// The bulletin as the host shows it on a caller's terminal.
#ifndef TROVEX_BULLETIN_BULLETIN_PREVIEW_H_
#define TROVEX_BULLETIN_BULLETIN_PREVIEW_H_

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace trovex {

// Turns the host's "@X" colour codes into terminal colours and an "@CLS@" line into a clear
// (with colour set; without, both are left out and the text is plain), and the code page 437
// bytes into the terminal's character set (UTF-8 when utf8 is set, else the PC's bytes).
// Lines end in LF; a Ctrl-Z ends the file's data.
std::string RenderBulletin(std::string_view bulletin, TerminalCharset charset, bool colour = true);
inline std::string RenderBulletin(std::string_view bulletin, bool utf8, bool colour = true) {
  return RenderBulletin(bulletin, utf8 ? TerminalCharset::kUtf8 : TerminalCharset::kPc, colour);
}

}  // namespace trovex

#endif  // TROVEX_BULLETIN_BULLETIN_PREVIEW_H_
