/* The floor of a bulletin listing every caller: the database read whole, a row of the same
 * bytes for each record, and the bulletin put in place whole (ReplaceWhole). */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long size;
  char* db = ReadWhole(argv[1], &size);
  long records = size / RECORD;
  char* out = malloc(1024 + (records + 8) * 160);
  char* p = out;
  p = Text(p, "@CLS@\r\n", 7);
  for (int line = 0; line < 3; ++line) {
    p = Text(p, "@X08", 4);
    memset(p, 0xC4, 78);
    p += 78;
    p = Text(p, "\r\n", 2);
  }
  for (long r = 0; r < records; ++r) {
    const char* rec = db + r * RECORD;
    int32_t t = Get32(rec + 27);
    p = Text(p, "@X08\xB3 @X0F", 10);
    p = Text(p, rec, 25);
    p = Text(p, "@X0C", 4);
    p = Number(p, Get16(rec + 31), 4);
    p = Text(p, "     @X0C", 9);
    *p++ = '0' + t / 36000 % 10;
    *p++ = '0' + t / 3600 % 10;
    *p++ = ':';
    *p++ = '0' + t % 3600 / 600;
    *p++ = '0' + t % 600 / 60;
    p = Text(p, " @X0A", 5);
    p = Text(p, rec + 33, 6);
    static const int kOffsets[] = {39, 44, 42, 46, 48, 50};
    static const char* const kCodes[] = {"@X0E", "@X0F", "@X0A", "@X0E", "@X0F", "@X0A"};
    for (int i = 0; i < 6; ++i) {
      p = Text(p, kCodes[i], 4);
      p = Number(p, i == 0 ? atoi(rec + 39) : Get16(rec + kOffsets[i]), 4);
    }
    p = Text(p, " @X0E", 5);
    p = Text(p, rec + 52, 3);
    p = Text(p, " @X08\xB3\r\n", 9);
  }
  for (int line = 0; line < 4; ++line) {
    p = Text(p, "@X08", 4);
    memset(p, 0xC4, 130);
    p += 130;
    p = Text(p, "\r\n", 2);
  }
  ReplaceWhole(argv[2], out, p - out);
  return 0;
}
