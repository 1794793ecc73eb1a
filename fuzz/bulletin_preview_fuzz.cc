// Any bulletin renders without a crash, and its web page holds no markup but its own: every
// "<" of the page's body opens one of its colour spans.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bulletin/bulletin_html.h"
#include "bulletin/bulletin_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  trovex::RenderBulletin(bytes, true);
  trovex::RenderBulletin(bytes, false, false);
  const std::string page = trovex::RenderBulletinHtml(bytes, bytes.substr(0, 20));
  const size_t start = page.find("<pre>") + 5, end = page.rfind("</pre>");
  for (size_t at = page.find('<', start); at < end; at = page.find('<', at + 1)) {
    const std::string_view tag = std::string_view(page).substr(at, 13);
    if (tag != "<span class=\"" && tag.substr(0, 7) != "</span>") std::abort();
  }
  if (page.find("<title>") == std::string::npos || page.find('\0') != std::string::npos) {
    std::abort();
  }
  return 0;
}
