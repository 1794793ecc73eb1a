// The board's history shown three ways: as text for the sysop's terminal, as a web page with
// a chart, and as a "top callers" display file for the host, in the bulletin's own format.
#ifndef TROVEX_HISTORY_HISTORY_VIEWS_H_
#define TROVEX_HISTORY_HISTORY_VIEWS_H_

#include <string>
#include <string_view>

#include "history/export_history.h"

namespace trovex {

// Lines of code page 437 text ended by LF: the days with their figures and a bar of block
// characters for the calls, then the top `top` callers by calls, by minutes and by uploads.
std::string HistoryText(const History& history, int top);

// One self-contained HTML5 page: the same tables, and an SVG chart with a bar of calls per day
// (a day without an export has a bar of no height, marked as a gap) and the minutes as a line.
// title (UTF-8, as the sysop gave it) "" gives "TROVEX history".
std::string HistoryHtml(const History& history, int top, std::string_view title);

// The top callers by calls as a display file: "@CLS@", a box-drawn table with the host's "@X"
// colour codes in code page 437, the version footer, every line ended by CR LF.
std::string TopCallersBulletin(const History& history, int top);

}  // namespace trovex

#endif  // TROVEX_HISTORY_HISTORY_VIEWS_H_
