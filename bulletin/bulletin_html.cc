#include "bulletin/bulletin_html.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/display_file.h"
#include "config/version.h"
#include "platform/cp437.h"
#include "textio/text.h"

namespace trovex {
namespace {

// The 16 text-mode colours, as the host's callers' terminals show them.
constexpr const char* kTextModePalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

}  // namespace

std::string HtmlEscaped(std::string_view text) { return MarkupEscaped(ForTerminal(text, true)); }

std::string MarkupEscaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // A page holds no control character: a title from the command line may carry one.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
  }
  return out;
}

namespace {

// What a line shows, without its colour codes.
std::string Shown(std::string_view line) {
  std::string text;
  for (const DisplayPiece& piece : DisplayPieces(line)) text += piece.text;
  return text;
}

// The header's first line that shows anything: the lines before the table's top rule.
std::string DefaultTitle(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (line.substr(0, 5) == "@X08\xDA") break;
    const std::string text(TrimBlanks(Shown(line)));
    if (!text.empty()) return ForTerminal(text, true);
  }
  return "Today's callers";
}

}  // namespace

std::string HtmlPageStart(std::string_view title, std::string_view style) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"trovex-show " +
         std::string(kVersion) + "\">\n<title>" + MarkupEscaped(title) + "</title>\n<style>\n" +
         std::string(style) + "</style>\n</head>\n<body>\n";
}

std::string RenderBulletinHtml(std::string_view bulletin, std::string_view title,
                               std::string_view updated) {
  const std::vector<std::string_view> lines = ShownScreen(bulletin).lines;
  // The table is 80 columns of a monospace font, whose advance is about 0.6 of its size: the
  // font is sized to fit 82 columns into the window's width (down to a 360 px phone), never
  // larger than the terminal's own look; the "updated" line is never larger than the table.
  std::string style =
      "body { margin: 0; background: #000000; }\n"
      "pre { margin: 0.5em; font-family: \"DejaVu Sans Mono\", \"Courier New\", monospace; "
      "font-size: min(16px, calc((100vw - 1em) / 49.2)); line-height: 1.2; color: #aaaaaa; "
      "background: #000000; }\n"
      "p { margin: 0.5em; font-family: sans-serif; font-size: min(12px, calc((100vw - 1em) / "
      "49.2)); color: #aaaaaa; }\n";
  for (int i = 0; i < 16; ++i) {
    style += ".f" + std::to_string(i) + " { color: " + kTextModePalette[i] + "; }\n";
  }
  for (int i = 0; i < 16; ++i) {
    style += ".b" + std::to_string(i) + " { background: " + kTextModePalette[i] + "; }\n";
  }
  std::string page = HtmlPageStart(title.empty() ? DefaultTitle(lines) : title, style) + "<pre>";
  bool open = false;  // a colour span is open; colours carry on from line to line
  // A line longer than the screen's 80 columns goes on at the start of the next row, as the
  // host's screen shows it (a header's line of any length): the page is never wider.
  constexpr size_t kColumns = 80;
  for (std::string_view line : lines) {
    size_t column = 0;
    for (const DisplayPiece& piece : DisplayPieces(line)) {
      if (piece.attribute >= 0) {
        if (open) page += "</span>";
        page += "<span class=\"f" + std::to_string(piece.attribute & 15) + " b" +
                std::to_string(piece.attribute >> 4) + "\">";
        open = true;
      }
      for (std::string_view text = piece.text; !text.empty();) {
        if (column == kColumns) {
          page += "\n";
          column = 0;
        }
        const size_t n = std::min(text.size(), kColumns - column);
        page += HtmlEscaped(text.substr(0, n));
        column += n;
        text.remove_prefix(n);
      }
    }
    page += "\n";
  }
  if (open) page += "</span>";
  page += "</pre>\n";
  if (!updated.empty()) page += "<p class=\"updated\">" + HtmlEscaped(updated) + "</p>\n";
  return page + "</body>\n</html>\n";
}

}  // namespace trovex
