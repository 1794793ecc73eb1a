/*
 * Renders small bulletins to whole pages and compares parts of the result. The table's cases look
 * only at the text inside the pre block, so the style sheet can change without breaking them; the
 * checks after it search for the title element, covering where a title comes from and how it is
 * escaped.
 */
#include "bulletin/bulletin_html.h"

#include <gtest/gtest.h>

#include <string>

namespace trovex {
namespace {

// The 5 is the length of the opening tag. Both tags must be in the page, as a missing one is not
// reported here.
std::string Body(const std::string& page) {
  const size_t start = page.find("<pre>") + 5;
  return page.substr(start, page.find("</pre>") - start);
}

TEST(RenderBulletinHtmlTest, SpansEscapesAndTitle) {
  struct Case {
    std::string name, bulletin, body;
  } cases[] = {
      {"codes become spans, colours carry on", "@X1Eab\r\ncd@X0F\r\n",
       "<span class=\"f14 b1\">ab\ncd</span><span class=\"f15 b0\">\n</span>"},
      {"no code, no span", "plain\r\n", "plain\n"},
      {"@CLS@ is dropped", "@CLS@\r\nx\r\n", "x\n"},
      {"@CLS@ clears wherever it stands", "gone\r\ngone@CLS@kept\r\n", "kept\n"},
      {"markup is text", "<b a=\"1\">&'\r\n", "&lt;b a=&quot;1&quot;&gt;&amp;&#39;\n"},
      {"control bytes as glyphs", std::string("\x1B\x07\x7F\r\n"), "\u2190\u2022\u2302\n"},
      {"code page 437", "\xDA\xC4\xB3\r\n", "\u250C\u2500\u2502\n"},
      {"a Ctrl-Z ends the data",
       "a\r\n\x1A"
       "b\r\n",
       "a\n"},
  };
  // In the first case 1E splits into text colour 14 and background 1, and the span stays open over
  // the line end until 0F closes it.
  for (const Case& c : cases) EXPECT_EQ(Body(RenderBulletinHtml(c.bulletin)), c.body) << c.name;
  EXPECT_NE(RenderBulletinHtml("@CLS@\r\n  @X0EHello <you>  \r\n@X08\xDA\r\n")
                .find("<title>Hello &lt;you&gt;</title>"),
            std::string::npos);
  // The table's top rule comes first, so no header line can give a title.
  EXPECT_NE(RenderBulletinHtml("@X08\xDA\r\nx\r\n").find("<title>Today&#39;s callers</title>"),
            std::string::npos);
  // A title never shows what a clear took off the screen.
  EXPECT_NE(RenderBulletinHtml("old @CLS@ Hello\r\n").find("<title>Hello</title>"),
            std::string::npos);
  EXPECT_NE(RenderBulletinHtml("x\r\n", "A & B").find("<title>A &amp; B</title>"),
            std::string::npos);
  // A title given is UTF-8 and stays so; one taken from the header is code page 437.
  EXPECT_NE(
      RenderBulletinHtml("x\r\n", "Caf\xC3\xA9 Board").find("<title>Caf\xC3\xA9 Board</title>"),
      std::string::npos);
  EXPECT_NE(RenderBulletinHtml("  Caf\x82 Board\r\n").find("<title>Caf\xC3\xA9 Board</title>"),
            std::string::npos);
  // The length 6 is given because the literal holds a zero byte, which would otherwise end the
  // string.
  EXPECT_NE(RenderBulletinHtml("x\r\n", std::string("A\x02\0\x7F B", 6)).find("<title>A B</title>"),
            std::string::npos);
}

}  // namespace
}  // namespace trovex
