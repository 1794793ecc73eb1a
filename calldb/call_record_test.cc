/*
 * Pins the stored layout by comparing an encoded record with bytes written out by hand, then
 * decodes those same bytes. An encoder and decoder that were wrong in the same way would pass a
 * mere round trip, but not this.
 */
#include "calldb/call_record.h"

#include <gtest/gtest.h>

#include <string>

namespace trovex {
namespace {

using namespace std::string_literals;

TEST(CallRecordTest, LaysOutEveryFieldLittleEndianAtItsOffset) {
  CallRecord r;
  r.CallerName.Put("SAMPLE CALLER");
  r.CallDay = -29219;   // 0x8DDD
  r.LoginTime = 50700;  // 0x0000C60C
  r.Calls = 3;
  r.Baud.Put("14400");
  r.Security.Put("10");
  r.Downloads = 15;
  r.Uploads = 2;
  r.Messages = -5;  // 0xFFFB
  r.Pages = 0x1234;
  r.Minutes = 32767;
  r.Flags.Put("N.C");

  // The s suffix keeps the zero bytes, which would end a plain C string. One literal per field
  // also stops a hex escape from swallowing the digits of the next, as \x00 would with 14400.
  const std::string expected =
      "SAMPLE CALLER            "s  // 0: name, 25 bytes
      "\xDD\x8D"s                   // 25: CallDay
      "\x0C\xC6\x00\x00"s           // 27: LoginTime
      "\x03\x00"s                   // 31: Calls
      "14400 "s                     // 33: Baud
      "10 "s                        // 39: Security
      "\x0F\x00"s                   // 42: Downloads
      "\x02\x00"s                   // 44: Uploads
      "\xFB\xFF"s                   // 46: Messages
      "\x34\x12"s                   // 48: Pages
      "\xFF\x7F"s                   // 50: Minutes
      "N.C"s;                       // 52: Flags
  // Must hold before the decode below, which reads 55 bytes through a bare pointer.
  ASSERT_EQ(expected.size(), 55u);
  RecordBytes bytes = EncodeCallRecord(r);
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), expected);
  EXPECT_EQ(DecodeCallRecord(expected.data()), r);
}

TEST(CallRecordTest, TextFieldsAreCutAtTheirWidthAndKeepOtherBytes) {
  CallRecord r;
  r.CallerName.Put("A NAME OF MORE THAN TWENTY-FIVE BYTES");
  r.Baud.Put("\0\0"s);
  RecordBytes bytes = EncodeCallRecord(r);
  EXPECT_EQ(std::string(bytes.data(), 25), "A NAME OF MORE THAN TWENT");
  EXPECT_EQ(std::string(bytes.data() + 33, 6), "\0\0    "s);
  EXPECT_EQ(DecodeCallRecord(bytes.data()), r);
}

}  // namespace
}  // namespace trovex
