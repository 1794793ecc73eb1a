// The text rules every part of the system shares. Texts are 8-bit bytes of code page 437,
// carried byte for byte; nothing changes their letter case.
#ifndef TROVEX_TEXTIO_TEXT_H_
#define TROVEX_TEXTIO_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovex {

// A blank: a space or a NUL byte (a tab is no blank).
inline bool IsBlank(char c) { return c == ' ' || c == '\0'; }

// The text without blanks at either end. Inline: every environment entry and every line of
// the configuration goes through it.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}
// TrimBlanks(text) == trimmed, told at the first byte that differs: a search through many
// names mostly stops there, without trimming each.
bool TrimsTo(std::string_view text, std::string_view trimmed);

// Leading spaces, one optional sign, then decimal digits; no digits give 0. The value is
// taken in 32 bits and its low 16 bits are the result, so 70000 gives 4464.
int16_t TextToInt(std::string_view text);

// Counters and sums of the system are 16-bit and wrap around without a guard.
inline int16_t Wrap16(int32_t value) { return static_cast<int16_t>(value); }

// A fixed-width text field: exactly N bytes, a shorter text filled with spaces on the right,
// a longer one cut after N bytes.
template <size_t N>
class FixedField {
 public:
  FixedField() { bytes_.fill(' '); }
  explicit FixedField(std::string_view text) { Put(text); }

  void Put(std::string_view text) {
    bytes_.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), N), bytes_.begin());
  }
  // All N bytes, trailing spaces included.
  std::string_view Text() const { return {bytes_.data(), N}; }
  char& operator[](size_t i) { return bytes_[i]; }
  char operator[](size_t i) const { return bytes_[i]; }
  // A loop the compiler unrolls for a short field, not a call of memchr per flag and record.
  bool Contains(char c) const { return std::find(bytes_.begin(), bytes_.end(), c) != bytes_.end(); }
  bool operator==(const FixedField&) const = default;

 private:
  std::array<char, N> bytes_;
};

}  // namespace trovex

#endif  // TROVEX_TEXTIO_TEXT_H_
