// Any configuration file, exclusion list and header file: read without a crash, and the
// settings keep their promises.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "callerlog/exclusion_list.h"
#include "config/settings.h"
#include "fuzz/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trovex::fuzzing::MemoryFileSystem files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  files.files["TROVEX.CFG"] = bytes;
  files.files["TCAN"] = bytes;
  files.files["HEADER"] = bytes;
  trovex::Settings s = trovex::ReadSettings(files, "TROVEX.CFG");
  trovex::LoadExclusionList(files, s.ExclusionListPath);
  if (s.WorkDirectory.empty() || s.WorkDirectory.back() != '\\') std::abort();
  if (s.DatabasePath != s.WorkDirectory + "QUILMA.DB") std::abort();
  if (s.ListAll != (s.CallersToList == 0)) std::abort();
  // Every byte was just read from memory: a list is always there.
  const std::optional<trovex::ExclusionList> exclusions = trovex::LoadExclusionList(files, "TCAN");
  const std::optional<std::vector<std::string>> header = trovex::ReadHeaderLines(files, "HEADER");
  if (!exclusions || !header) std::abort();
  for (const std::string& entry : *exclusions) {
    if (entry.find('\r') != std::string::npos || entry.find('\x1A') != std::string::npos) {
      std::abort();
    }
  }
  for (const std::string& line : *header) {
    if (line.find('\r') != std::string::npos) std::abort();
  }
  return 0;
}
