#include "textio/text.h"

#include <cstdint>
#include <string_view>

namespace trovex {

bool TrimsTo(std::string_view text, std::string_view trimmed) {
  // Most texts differ in their first byte: told at once.
  if (!text.empty() && !trimmed.empty() && text.front() != trimmed.front() &&
      !IsBlank(text.front())) {
    return false;
  }
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (text.substr(0, trimmed.size()) != trimmed) return false;
  text.remove_prefix(trimmed.size());
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  // Bytes past the trimmed text are blanks only, unless trimmed itself ends in a blank (it
  // then matches nothing trimmed).
  return text.empty() && (trimmed.empty() || !IsBlank(trimmed.back()));
}

int16_t TextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned, so that a long run of digits wraps instead of overflowing; only the low
  // 16 bits of the value count.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace trovex
