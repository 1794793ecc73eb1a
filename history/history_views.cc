#include "history/history_views.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_html.h"
#include "bulletin/bulletin_writer.h"
#include "bulletin/display_file.h"
#include "config/version.h"

namespace trovex {

namespace {

constexpr int kBarWidth = 30;

// Cuts as well as pads, so a long name cannot push later columns out. Width counts bytes, which
// are columns only in a one-byte character set such as code page 437.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text += std::string(width - text.size(), ' ');
  return text.substr(0, width);
}

// The width is a minimum: a value with more digits is written whole and shifts the rest of its
// row.
std::string Right(int64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
  return text;
}

// Starts from 0, so negative counters are passed over and no days give 0; callers raise the result
// to 1 before dividing by it.
int64_t MaxOf(const History& h, int64_t DaySummary::*field) {
  int64_t most = 0;
  for (const DaySummary& d : h.days) most = std::max(most, d.*field);
  return most;
}

// Whether a day has figures to show; what stands in their place when it has none. An empty
// export file is no day without calls: an export failed there and the calls went elsewhere.
bool Shown(const DaySummary& d) { return d.exported && !d.unread && !d.empty; }
// Meant for days that Shown refuses: once the first two causes are ruled out, the last text is
// given without a test.
const char* Gap(const DaySummary& d) {
  return !d.exported ? "no export" : d.unread ? "the export cannot be read" : "empty export file";
}

std::string Period(const History& h) {
  // front() and back() are undefined on an empty vector.
  if (h.days.empty()) return "no export files";
  return HistoryDayText(h.days.front().day) + " to " + HistoryDayText(h.days.back().day);
}

// A day without figures still tells of its calls not recorded: most often today, not yet
// exported.
std::string NotRecordedOfGap(const DaySummary& d) {
  return d.not_recorded > 0 ? ", " + std::to_string(d.not_recorded) + " not recorded" : "";
}

// The failure log's runs of the period, one a line: when, node, the ending, the call, why.
std::string FailuresText(const History& h) {
  std::string out;
  if (h.failures_unread) out += std::string(kFailureLogName) + " cannot be read\n";
  if (h.failures.empty()) return out;
  out += "Runs that did not do all their work (" + std::string(kFailureLogName) +
         "; Lost counts the calls not recorded):\n";
  for (const FailureEntry& e : h.failures) {
    out += e.when + " node " + e.node + " " + e.ending + ": " +
           (e.caller == "-" ? std::string("the call") : e.caller + " at " + e.login) +
           (CallNotRecorded(e) ? " not recorded" : " recorded without its bulletin") + ": " +
           e.reason + "\n";
  }
  return out;
}

struct Ranking {
  const char* label;
  // Serves twice: it tells TopCallers what to sort by and picks the figure printed beside the
  // name.
  int64_t CallerTotals::*by;
};
constexpr Ranking kRankings[] = {{"calls", &CallerTotals::calls},
                                 {"minutes", &CallerTotals::minutes},
                                 {"uploads", &CallerTotals::uploads}};

// The failure log's runs of the period as a table of the page.
std::string FailuresHtml(const History& h) {
  std::string page;
  if (h.failures_unread) {
    page += "<p>" + std::string(kFailureLogName) + " cannot be read</p>\n";
  }
  if (h.failures.empty()) return page;
  page +=
      "<table class=\"failures\">\n<tr><th colspan=\"6\">Runs that did not do all their "
      "work (" +
      std::string(kFailureLogName) +
      ")</th></tr>\n"
      "<tr><th>When</th><th>Node</th><th>Ending</th><th>Caller</th><th>Login</th>"
      "<th>Why</th></tr>\n";
  for (const FailureEntry& e : h.failures) {
    page += "<tr><td>" + HtmlEscaped(e.when) + "</td><td>" + HtmlEscaped(e.node) +
            "</td><td class=\"name\">" + HtmlEscaped(e.ending) + "</td><td class=\"name\">" +
            HtmlEscaped(e.caller) + "</td><td>" + HtmlEscaped(e.login) +
            "</td><td class=\"name\">" + HtmlEscaped(e.reason) + "</td></tr>\n";
  }
  return page + "</table>\n";
}

}  // namespace

std::string HistoryText(const History& h, int top) {
  int exported = 0;
  for (const DaySummary& d : h.days) exported += d.exported;
  std::string out = "TROVEX history, " + Period(h) + ": " + std::to_string(exported) + " of " +
                    std::to_string(h.days.size()) + " days exported\n";
  out += "Day       Calls Callers Minutes   Upl   Dwn   Msg   New   Car  Lost\n";
  const int64_t most = std::max<int64_t>(MaxOf(h, &DaySummary::calls), 1);
  bool wrapped = false, disagrees = false;
  for (const DaySummary& d : h.days) {
    out += HistoryDayText(d.day);
    if (!Shown(d)) {
      out += "  " + std::string(Gap(d)) + NotRecordedOfGap(d) + "\n";
      continue;
    }
    out += Right(d.calls, 7) + Right(d.callers, 8) + Right(d.minutes, 8) + Right(d.uploads, 6) +
           Right(d.downloads, 6) + Right(d.messages, 6) + Right(d.new_users, 6) +
           Right(d.lost_carriers, 6) + Right(d.not_recorded, 6);
    out += std::string(d.wrapped ? "!" : " ") + (d.disagrees ? "*" : " ") + " ";
    const int64_t bar = d.calls <= 0 ? 0 : std::max<int64_t>(1, d.calls * kBarWidth / most);
    out += std::string(bar, '\xDB') + "\n";
    wrapped = wrapped || d.wrapped;
    disagrees = disagrees || d.disagrees;
  }
  if (wrapped) out += "! a counter stored negative: it wrapped at 32767, shown as stored\n";
  if (disagrees) out += "* the day's totals line says other than its caller lines\n";
  for (const Ranking& r : kRankings) {
    out += "Top " + std::to_string(top) + " callers by " + r.label + ":\n";
    int rank = 0;
    for (const CallerTotals& c : TopCallers(h, r.by, top)) {
      out += Right(++rank, 4) + ". " + Padded(c.name, 25) + Right(c.*r.by, 9) + "\n";
    }
  }
  if (h.skipped_lines > 0) {
    out += std::to_string(h.skipped_lines) + " line(s) of the exports did not parse\n";
  }
  return out + FailuresText(h);
}

std::string HistoryHtml(const History& h, int top, std::string_view title) {
  const std::string heading = title.empty() ? "TROVEX history" : std::string(title);
  // The days' table of a busy board is about 39 of its ems wide (ten columns of some 55
  // characters of 0.6 em, and their padding): its font is sized to fit 40 ems into the window
  // down to a 360 px phone, never above 13 px; no cell breaks its line (a date at its hyphens).
  std::string page = HtmlPageStart(
      heading,
      "body { margin: 8px; background: #000000; color: #aaaaaa; font-family: monospace; "
      "font-size: 13px; }\n"
      "h1 { color: #ffff55; font-size: 16px; } .period { white-space: nowrap; }\n"
      "table { border-collapse: collapse; font-size: min(13px, calc((100vw - 16px) / 40)); }\n"
      "td, th { padding: 0 0.3em; text-align: right; white-space: nowrap; }\n"
      "th { color: #ffffff; } td.name { text-align: left; color: #ffffff; }\n"
      ".gap td { color: #555555; } svg { background: #000000; max-width: 100%; }\n"
      // A failure's reason names paths: it breaks its lines, as no figure may.
      ".failures td { white-space: normal; text-align: left; }\n"
      "rect.calls { fill: #55ff55; } polyline.minutes { fill: none; stroke: #ffff55; }\n");
  // The period on one line: a phone would break its dates at their hyphens.
  page += "<h1>" + MarkupEscaped(heading) + ", <span class=\"period\">" +
          HtmlEscaped(Period(h)) + "</span></h1>\n";
  // The chart: a bar of calls per day, the minutes as a line over the same days.
  // A short period's bars are wider: the chart is 480 pixels wide at least.
  constexpr int kHeight = 160;
  const int kStep = std::max(14, 480 / std::max(1, static_cast<int>(h.days.size())));
  const int64_t most_calls = std::max<int64_t>(MaxOf(h, &DaySummary::calls), 1);
  const int64_t most_minutes = std::max<int64_t>(MaxOf(h, &DaySummary::minutes), 1);
  const int width = std::max<int>(static_cast<int>(h.days.size()) * kStep, kStep);
  page += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
          "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(width) +
          " " + std::to_string(kHeight) + "\" role=\"img\" aria-label=\"calls per day\">\n";
  std::string points;
  for (size_t i = 0; i < h.days.size(); ++i) {
    const DaySummary& d = h.days[i];
    const bool shown = Shown(d);
    const int64_t height = shown ? std::max<int64_t>(d.calls, 0) * kHeight / most_calls : 0;
    page += "<rect class=\"calls" + std::string(shown ? "" : " gap") + "\" x=\"" +
            std::to_string(i * kStep + 2) + "\" y=\"" + std::to_string(kHeight - height) +
            "\" width=\"" + std::to_string(kStep - 4) + "\" height=\"" + std::to_string(height) +
            "\"><title>" + HistoryDayText(d.day) + ": " +
            (shown ? std::to_string(d.calls) + " calls" : std::string(Gap(d))) +
            "</title></rect>\n";
    if (shown) {
      points += std::to_string(i * kStep + kStep / 2) + "," +
                std::to_string(kHeight - std::max<int64_t>(d.minutes, 0) * kHeight / most_minutes) +
                " ";
    }
  }
  if (!points.empty()) points.pop_back();
  page += "<polyline class=\"minutes\" points=\"" + points + "\"/>\n</svg>\n";
  page +=
      "<table class=\"days\">\n<tr><th>Day</th><th>Calls</th><th>Callers</th><th>Minutes</th>"
      "<th>Upl</th><th>Dwn</th><th>Msg</th><th>New</th><th>Car</th><th>Lost</th></tr>\n";
  for (const DaySummary& d : h.days) {
    if (!Shown(d)) {
      // The gap spans the figures; the Lost cell stands alone only where it counts a call.
      const bool lost = d.not_recorded > 0;
      page += "<tr class=\"gap\"><td>" + HistoryDayText(d.day) + "</td><td colspan=\"" +
              (lost ? "8" : "9") + "\">" + Gap(d) + "</td>" +
              (lost ? "<td>" + std::to_string(d.not_recorded) + "</td>" : "") + "</tr>\n";
      continue;
    }
    page += "<tr><td>" + HistoryDayText(d.day) + (d.wrapped ? " !" : "") +
            (d.disagrees ? " *" : "") + "</td>";
    for (int64_t v : {d.calls, d.callers, d.minutes, d.uploads, d.downloads, d.messages,
                      d.new_users, d.lost_carriers, d.not_recorded}) {
      page += "<td>" + std::to_string(v) + "</td>";
    }
    page += "</tr>\n";
  }
  page += "</table>\n";
  for (const Ranking& r : kRankings) {
    page += "<table class=\"top\">\n<tr><th colspan=\"3\">Top " + std::to_string(top) +
            " callers by " + r.label + "</th></tr>\n";
    int rank = 0;
    for (const CallerTotals& c : TopCallers(h, r.by, top)) {
      page += "<tr><td>" + std::to_string(++rank) + "</td><td class=\"name\">" +
              HtmlEscaped(c.name) + "</td><td>" + std::to_string(c.*r.by) + "</td></tr>\n";
    }
    page += "</table>\n";
  }
  return page + FailuresHtml(h) + "</body>\n</html>\n";
}

std::string TopCallersBulletin(const History& h, int top) {
  std::string out = "@CLS@\r\n";
  out += Rule(FrameRule::kTop) + "\r\n";
  out += "@X08\xB3 @X0F" + Padded("Top callers, " + Period(h), 75) + "@X08\xB3\r\n";
  out += Rule(FrameRule::kSeparator) + "\r\n";
  out += "@X08\xB3 @X0F" +
         Padded("  # " + Padded("Caller Name", 25) + "   Calls  Minutes  Uploads", 75) +
         "@X08\xB3\r\n";
  out += Rule(FrameRule::kSeparator) + "\r\n";
  int rank = 0;
  for (const CallerTotals& c : TopCallers(h, &CallerTotals::calls, top)) {
    // 3 + 1 + 25 + 8 + 9 + 9 = 55 shown, and 20 blanks: 75 in all.
    out += "@X08\xB3 @X0E" + Right(++rank, 3) + " @X0F" + HostText(Padded(c.name, 25), "@X0C") +
           "@X0C" + Right(c.calls, 8) + "@X0A" + Right(c.minutes, 9) + "@X0E" +
           Right(c.uploads, 9) + std::string(20, ' ') + "@X08\xB3\r\n";
  }
  out += Rule(FrameRule::kBottom) + "\r\n";
  out += "@X0E" + std::string(kBanner) + "\r\n";
  return out;
}

}  // namespace trovex
