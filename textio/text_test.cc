/*
 * Checks the text helpers against tables of inputs and expected results, and checks TrimsTo by
 * comparing it with TrimBlanks over a generated set of strings.
 */
#include "textio/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovex {
namespace {

using namespace std::string_literals;

TEST(TrimBlanksTest, RemovesSpacesAndNulsAtBothEndsOnly) {
  // Rows holding a NUL need the s suffix; a plain literal would convert only up to its first NUL.
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {"  \0 \0"s, ""},
      {"  JOHN SMITH  ", "JOHN SMITH"},
      {"\0JOHN\0"s, "JOHN"},
      {"A  B", "A  B"},
      {"\tJOHN\t", "\tJOHN\t"},  // a tab is no blank
      {" \tJOHN ", "\tJOHN"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
}

// Every text of up to four bytes of space, NUL, tab and two letters, against every such
// trimmed text: TrimsTo says what comparing with TrimBlanks says.
TEST(TrimsToTest, AgreesWithTrimBlanksEverywhere) {
  const std::string bytes = " \0\tAB"s;
  std::vector<std::string> texts = {""};
  // The list grows while it is walked, hence the index: push_back may invalidate iterators.
  // Lengths 0 to 4 over five bytes give 1+5+25+125+625 = 781 texts.
  for (size_t i = 0; i < texts.size() && texts[i].size() < 4; ++i) {
    for (char c : bytes) texts.push_back(texts[i] + c);
  }
  for (const std::string& text : texts) {
    for (const std::string& other : texts) {
      // Untrimmed values of other take part too; TrimsTo must reject them, since no trimmed result
      // equals them.
      ASSERT_EQ(TrimsTo(text, other), TrimBlanks(text) == other)
          << ::testing::PrintToString(text) << " " << ::testing::PrintToString(other);
    }
  }
}

TEST(TextToIntTest, ReadsLeadingSpacesSignAndDigitsInto16Bits) {
  // Values too large keep their low 16 bits: 70000 - 65536 = 4464, and the last row comes to
  // -6145.
  struct Case {
    std::string text;
    int16_t value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"\t12", 0},
      {"  12 and more", 12},
      {"-2", -2},
      {"+7", 7},
      {"ABC", 0},
      {"3x", 3},
      {"70000", 4464},
      {"32768", -32768},
      {"-32769", 32767},
      {"65535", -1},
      {"- 5", 0},
      {"0012", 12},
      {"99999999999", static_cast<int16_t>(1215752191)},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

TEST(FixedFieldTest, FillsWithSpacesOrCuts) {
  // 29 characters go in, so the last four are cut.
  FixedField<25> name("THIRTY CHARACTERS OF A NAME!!");
  EXPECT_EQ(name.Text(), "THIRTY CHARACTERS OF A NA");
  FixedField<6> speed("24");
  EXPECT_EQ(speed.Text(), "24    ");
  EXPECT_EQ(FixedField<3>().Text(), "   ");
}

TEST(Wrap16Test, WrapsAround) {
  EXPECT_EQ(Wrap16(32767 + 1), -32768);
  EXPECT_EQ(Wrap16(-32768 - 1), 32767);
}

}  // namespace
}  // namespace trovex
