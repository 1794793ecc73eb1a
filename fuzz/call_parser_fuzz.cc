// Any caller log, on any node: the search and the parser give a call or none, never garbage.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "callerlog/call_parser.h"
#include "callerlog/last_call.h"
#include "fuzz/memory_file_system.h"
#include "textio/text.h"

// The first input byte picks the node and the rest becomes the CALLER log, which FindLastCallStart
// searches and ParseLastCall then reads from the record it found. A start of 0 goes to the parser
// too, so the checks on name, flags and counters hold there as well. A broken rule ends in abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  trovex::fuzzing::MemoryFileSystem files;
  const int16_t node = static_cast<int16_t>(data[0] % 12) - 1;  // -1 to 10
  files.files["CALLER"] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  const trovex::LastCallStart found = trovex::FindLastCallStart(files, "CALLER");
  const int32_t start = found.record;
  // Read from memory, the log never fails.
  if (found.outcome.failed) std::abort();
  // Whole 64-byte records less one bound the start: a 200-byte log gives 200 / 64 - 1 = 2, so 1
  // and 2 pass.
  if (start != 0 && (start < 1 || start > static_cast<int64_t>(size - 1) / 64 - 1)) std::abort();
  trovex::CallRecord r;
  if (trovex::ParseLastCall(files, "CALLER", start, node, &r).failed) std::abort();
  if (trovex::TrimBlanks(r.CallerName.Text()).empty()) std::abort();
  const std::string_view flags = r.Flags.Text();
  if (flags != "   " && (std::string_view(" .N").find(flags[0]) == std::string_view::npos ||
                         std::string_view(".PAE").find(flags[1]) == std::string_view::npos ||
                         std::string_view(".C").find(flags[2]) == std::string_view::npos)) {
    std::abort();
  }
  if (r.Downloads < 0 || r.Uploads < 0 || r.Messages < 0 || r.Pages < 0) std::abort();
  return 0;
}
