// Any bulletin renders without a crash.
#include <cstdint>
#include <string_view>

#include "bulletin/bulletin_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  trovex::RenderBulletin(bytes, true);
  trovex::RenderBulletin(bytes, false);
  return 0;
}
