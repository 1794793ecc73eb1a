// Any export file reads back without a crash, its figures keep their promises, and the views
// of it hold no markup that a name brought in.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "history/export_history.h"
#include "history/history_views.h"

// The input is added as one export file into a fixed day of an empty history, and that history
// then goes through the text, page and bulletin views. The counts are checked before the views
// run, the markup and line ends after.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  trovex::History history;
  trovex::DaySummary day;
  day.day = *trovex::HistoryDay("12-21-26");
  trovex::AddExport(bytes, &day, &history.callers, &history.skipped_lines);
  // The history takes a copy, so the day must be filled by now.
  history.days.push_back(day);
  // Starts at 1 because a last line may lack its LF: "a\nb" holds one LF but two lines.
  int64_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  if (!day.exported || day.callers > lines || day.callers < 0 ||
      static_cast<int64_t>(history.callers.size()) > lines || history.skipped_lines > lines) {
    std::abort();
  }
  trovex::HistoryText(history, 5);
  const std::string page = trovex::HistoryHtml(history, 5, bytes.substr(0, 20));
  const std::string file = trovex::TopCallersBulletin(history, 5);
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::string_view tag = std::string_view(page).substr(at + 1, 6);
    if (tag.substr(0, 6) == "script" || tag.substr(0, 3) == "img" || tag.substr(0, 6) == "iframe") {
      std::abort();
    }
  }
  // The prefix test comes first: once it passes, the file has at least 7 characters and size() - 2
  // cannot wrap.
  if (file.rfind("@CLS@\r\n", 0) != 0 || file.substr(file.size() - 2) != "\r\n") std::abort();
  return 0;
}
