/* The floor of a day's first call: the database read whole, an export line of the same
 * fields for each record, written in one write and synced. */
#include "floor.h"

static char* Quoted(char* p, const char* text, size_t n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  *p++ = '"';
  p = Text(p, text, n);
  *p++ = '"';
  return p;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long size;
  char* db = ReadWhole(argv[1], &size);
  long records = size / RECORD;
  char* out = malloc(1024 + records * 128);
  char* p = out;
  for (long r = 0; r < records; ++r) {
    const char* rec = db + r * RECORD;
    int32_t t = Get32(rec + 27);
    p = Quoted(p, rec, 25);
    *p++ = ',';
    p = Number(p, Get16(rec + 31), 0);
    p = Text(p, ",\"12-21-26\",\"", 13);
    *p++ = '0' + t / 36000 % 10;
    *p++ = '0' + t / 3600 % 10;
    *p++ = ':';
    *p++ = '0' + t % 3600 / 600;
    *p++ = '0' + t % 600 / 60;
    p = Text(p, "\",", 2);
    p = Quoted(p, rec + 33, 6);
    *p++ = ',';
    p = Quoted(p, rec + 39, 3);
    static const int kOffsets[] = {44, 42, 46, 48, 50};
    for (int i = 0; i < 5; ++i) {
      *p++ = ',';
      p = Number(p, Get16(rec + kOffsets[i]), 0);
    }
    p = Text(p, ",\" \",\" \",\" \"\r\n", 14);
  }
  p = Text(p, "\"TOTALS FOR 12-21-26\",0,0,0,0,0,0,0,0,0\r\n", 41);
  int fd = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return 1;
  WriteWhole(fd, out, p - out);
  if (fsync(fd) != 0) return 1;
  return close(fd);
}
