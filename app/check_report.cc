#include "app/check_report.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "calldb/day_number.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace trovex::check {

// A day as the board writes it, mm-dd-yy; a stored day number that is no date says so.
std::string Day(int16_t number) {
  const std::string date = DayNumberToDate(number);
  return date.size() == 10 ? ToShortDate(date) : "day number " + std::to_string(number);
}

// Bytes as a sysop can read them: control bytes as \r, \n, \t or \xNN.
std::string Visible(std::string_view text) {
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A text from the board's files as the sysop's terminal shows it: control bytes written out,
// the PC character set's other bytes as their characters.
std::string Shown(std::string_view text) { return ForTerminal(Visible(text), PreviewCharset()); }

std::string ModeText(uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Named(const std::string& path) {
  if (!IsRelativePath(path)) return NativePath(path);
  const std::string folder = CurrentFolder();
  return NativePath(path) + " (in " + (folder.empty() ? "the current folder" : folder) + ")";
}

std::string Describe(FileSystem& files, const std::string& path, bool write) {
  if (path.empty()) return "(none named)";
  const std::string shown = Named(path);
  const PathInfo info = files.Inspect(path);
  std::string text = shown + ": ";
  if (info.device) return text + "a device, no file";
  if (info.unknown) return text + "cannot be looked at (the system failed to say what is there)";
  if (!info.exists) return text + "missing";
  if (info.directory) {
    return text + "a directory" + (info.writable ? ", writable" : ", NOT writable by this user") +
           (write && info.owner ? ", owned by " + OwnerNames(*info.owner) : "");
  }
  if (!info.regular) return text + "not a regular file";
  text += std::to_string(info.size) + " bytes";
  if (!info.readable) text += ", NOT readable";
  if (write && !info.writable) text += ", NOT writable by this user";
  if (write && info.owner) text += ", owned by " + OwnerNames(*info.owner);
  return text;
}

// Bytes above 0x7F that all form UTF-8 sequences, at least one of them: a file an editor
// saved as UTF-8, which the board shows as code page 437.
bool LooksLikeUtf8(std::string_view bytes) {
  bool any = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    const int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (more < 0) return false;
    for (int k = 1; k <= more; ++k) {
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += more;
    any = true;
  }
  return any;
}

}  // namespace trovex::check
