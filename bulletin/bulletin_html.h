// The bulletin as a web page: one self-contained HTML5 page whose <pre> block shows the same
// characters in the same cells as the terminal preview, in the host's 16 text-mode colours.
// Every byte of the bulletin is outside input (caller names, header lines): all of it is
// escaped, and control bytes show as the PC's glyphs, so no name can add markup or script.
#ifndef TROVEX_BULLETIN_BULLETIN_HTML_H_
#define TROVEX_BULLETIN_BULLETIN_HTML_H_

#include <string>
#include <string_view>

namespace trovex {

// title (UTF-8, as the sysop gave it) "" takes the text of the first header line that shows
// anything. updated, when not empty, is shown under the table ("updated 14:30, 12-22-26").
std::string RenderBulletinHtml(std::string_view bulletin, std::string_view title = "",
                               std::string_view updated = "");

// Code page 437 text as UTF-8, escaped for HTML text and attribute values.
std::string HtmlEscaped(std::string_view text);
// UTF-8 text (a title from the command line) escaped the same way, its characters kept.
std::string MarkupEscaped(std::string_view utf8);

// The start of a page of trovex-show's, up to and with its <body> tag: the character set, a
// width for phones, the generator and its version, the title (UTF-8, escaped) and the style
// sheet.
std::string HtmlPageStart(std::string_view title, std::string_view style);

}  // namespace trovex

#endif  // TROVEX_BULLETIN_BULLETIN_HTML_H_
