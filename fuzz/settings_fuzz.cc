// Any configuration file, exclusion list and header file: read without a crash, the settings
// keep their promises, and every reader of text lines reads the lines the configuration's
// reader reads, counted without a wrap and never taken for a failure.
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
  trovex::fuzzing::MemoryEnv world;
  trovex::fuzzing::MemoryFileSystem& files = world.files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  files.files["TROVEX.CFG"] = bytes;
  files.files["TCAN"] = bytes;
  files.files["HEADER"] = bytes;
  trovex::Settings s = trovex::ReadSettings(world.env, "TROVEX.CFG");
  trovex::IsExcluded(world.env, s.ExclusionListPath, "JOHN SMITH");
  if (s.WorkDirectory.empty() || s.WorkDirectory.back() != '\\') std::abort();
  if (s.DatabasePath != s.WorkDirectory + "QUILMA.DB") std::abort();
  if (s.ListAll != (s.CallersToList == 0)) std::abort();

  // Every byte is read from memory: nothing fails, and the count is the file's.
  trovex::OpenResult tcan = files.Open("TCAN", trovex::Access::kRead, trovex::Share::kDenyNone);
  trovex::LineReader reader(tcan.file.get());
  int64_t count = 0;
  while (!reader.DataEnded()) {
    reader.ReadTextLine();
    ++count;
  }
  if (reader.failed() || count > static_cast<int64_t>(size)) std::abort();
  // A last run of LFs alone after the last line end, which the end of the file ends, is a line
  // to the configuration's reader and none to the TCAN list's and the header's.
  const size_t cr = bytes.rfind('\r');
  const std::string rest = bytes.substr(cr == std::string::npos ? 0 : cr + 1);
  const std::string lfs = rest.substr(rest.starts_with('\n') && cr != std::string::npos);
  if (bytes.find('\x1A') == std::string::npos && !lfs.empty() &&
      lfs.find_first_not_of('\n') == std::string::npos) {
    --count;
  }
  int64_t entries = 0;
  const trovex::ExclusionCheck exclusion = trovex::IsExcluded(
      world.env, "TCAN", "\x01", [&](int64_t line, const trovex::ExclusionEntry& e) {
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
  if (exclusion.outcome == trovex::ExclusionOutcome::kNotListed && exclusion.line != *lines) {
    std::abort();
  }
  if (*lines != count) std::abort();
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
