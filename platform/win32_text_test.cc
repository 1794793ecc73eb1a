#include "platform/win32_text.h"

#include <windows.h>

#include <string>

#include "gtest/gtest.h"

namespace trovex {
namespace {

TEST(PcTextTest, ACharacterTheCodePageLacksBecomesNoLookAlike) {
  // The bytes below are those of the OEM code pages of Western machines.
  if (GetOEMCP() != 437 && GetOEMCP() != 850) GTEST_SKIP() << "OEM code page " << GetOEMCP();
  struct Case {
    const wchar_t* wide;
    const char* text;
    bool exact;
  } const kCases[] = {
      {L"", "", true},
      {L"NODE1.CFG", "NODE1.CFG", true},
      {L"N\u00D6DE1.CFG", "N\231DE1.CFG", true},        // O with diaeresis: in the page
      {L"N\u0100DE1.CFG", "N?DE1.CFG", false},          // A with macron: best fit A
      {L"N\u0152DE0.CFG", "N?DE0.CFG", false},          // OE ligature: best fit O
      {L"\uFF2EODE0.CFG", "?ODE0.CFG", false},          // fullwidth N
      {L"NODE1\uFF0ECFG", "NODE1?CFG", false},          // fullwidth full stop
      {L"sub\uFF3CNODE1.CFG", "sub?NODE1.CFG", false},  // fullwidth backslash
      {L"PCBNODE=\uFF13", "PCBNODE=?", false},          // fullwidth 3
      {L"N\U0001D40DDE1.CFG", "N?DE1.CFG", false},      // a pair of surrogates: one '?'
      {L"NODE1.CFG\xD835", "NODE1.CFG?", false},        // a surrogate alone
      {L"WHAT?.CFG", "WHAT?.CFG", true},                // a '?' of its own
  };
  for (const Case& c : kCases) {
    bool exact = !c.exact;
    EXPECT_EQ(PcText(c.wide, &exact), c.text) << c.text;
    EXPECT_EQ(exact, c.exact) << c.text;
  }
}

}  // namespace
}  // namespace trovex
