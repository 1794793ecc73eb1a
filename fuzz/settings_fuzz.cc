// Any configuration file, exclusion list and header file: read without a crash, the settings
// keep their promises, and every reader of text lines agrees with the line count, which never
// wraps and is never taken for a failure.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bulletin/bulletin_writer.h"
#include "callerlog/exclusion_list.h"
#include "config/settings.h"
#include "fuzz/memory_file_system.h"
#include "textio/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trovex::fuzzing::MemoryFileSystem files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  files.files["TROVEX.CFG"] = bytes;
  files.files["TCAN"] = bytes;
  files.files["HEADER"] = bytes;
  trovex::Settings s = trovex::ReadSettings(files, "TROVEX.CFG");
  trovex::IsExcluded(files, s.ExclusionListPath, "JOHN SMITH");
  if (s.WorkDirectory.empty() || s.WorkDirectory.back() != '\\') std::abort();
  if (s.DatabasePath != s.WorkDirectory + "QUILMA.DB") std::abort();
  if (s.ListAll != (s.CallersToList == 0)) std::abort();

  // Every byte is read from memory: nothing fails, and the count is the file's.
  const std::optional<int64_t> count = trovex::CountTextLines(files, "TCAN");
  if (!count || *count < 0 || *count > static_cast<int64_t>(size)) std::abort();
  int64_t entries = 0;
  const trovex::ExclusionCheck exclusion =
      trovex::IsExcluded(files, "TCAN", "\x01", [&](int64_t line, const trovex::ExclusionEntry& e) {
        if (line != ++entries) std::abort();
        if (e.text.find('\r') != std::string_view::npos ||
            e.text.find('\x1A') != std::string_view::npos ||
            e.text.size() > trovex::kEntryBytesKept) {
          std::abort();
        }
      });
  if (exclusion.outcome == trovex::ExclusionOutcome::kUnreadable) std::abort();
  std::string section;
  trovex::OpenResult header = files.Open("HEADER", trovex::Access::kRead, trovex::Share::kDenyNone);
  const std::optional<int64_t> lines = trovex::CopyHeaderLines(
      header.file.get(), [&](std::string_view piece) { section.append(piece); });
  if (!lines) std::abort();
  // Up to a Ctrl-Z the readers deliver exactly the lines counted; after one, fewer.
  const bool ctrl_z = bytes.find('\x1A') != std::string::npos;
  if (exclusion.outcome == trovex::ExclusionOutcome::kNotListed && exclusion.line != *lines) {
    std::abort();
  }
  if (ctrl_z ? *lines > *count : *lines != *count) std::abort();
  // Each header line is followed by CR LF and holds no CR itself.
  int64_t crs = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i] != '\r') continue;
    if (i + 1 >= section.size() || section[i + 1] != '\n') std::abort();
    ++crs;
  }
  if (crs != *lines) std::abort();
  return 0;
}
