#include "platform/win32_text.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace trovex {
namespace {

// The OEM code page's bytes for one character (one UTF-16 unit, or a surrogate pair), or none.
// WC_NO_BEST_FIT_CHARS keeps the look-alikes out; the UTF-8 code page refuses that flag (and
// the used-default flag) and takes WC_ERR_INVALID_CHARS instead. Either way the round trip
// back to UTF-16 is the test, for every code page alike.
std::string ExactBytes(const wchar_t* unit, int n) {
  const DWORD flags = GetOEMCP() == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  char bytes[8];
  const int got =
      WideCharToMultiByte(CP_OEMCP, flags, unit, n, bytes, sizeof bytes, nullptr, nullptr);
  if (got <= 0) return {};
  wchar_t back[2];
  const int came = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, bytes, got, back, 2);
  if (came != n || !std::equal(back, back + n, unit)) return {};
  return std::string(bytes, got);
}

}  // namespace

std::string PcText(std::wstring_view wide, bool* exact) {
  std::string text;
  bool all = true;
  for (size_t i = 0; i < wide.size();) {
    const int n =
        IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1]) ? 2 : 1;
    const std::string bytes = ExactBytes(wide.data() + i, n);
    all = all && !bytes.empty();
    text += bytes.empty() ? "?" : bytes;
    i += n;
  }
  if (exact != nullptr) *exact = all;
  return text;
}

}  // namespace trovex
