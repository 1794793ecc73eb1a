// The bulletin as the host shows it on a caller's terminal.
#ifndef TROVEX_BULLETIN_BULLETIN_PREVIEW_H_
#define TROVEX_BULLETIN_BULLETIN_PREVIEW_H_

#include <string>
#include <string_view>

namespace trovex {

// Turns the host's "@X" colour codes into terminal colours and an "@CLS@" line into a clear,
// and the code page 437 bytes into UTF-8 when utf8 is set. Lines end in CR LF as in the file;
// a Ctrl-Z ends the file's data.
std::string RenderBulletin(std::string_view bulletin, bool utf8);

}  // namespace trovex

#endif  // TROVEX_BULLETIN_BULLETIN_PREVIEW_H_
