/* What the machine itself costs for a run's work, the floors scripts/bench measures trovex
 * against: the fewest system calls and the plainest formatting that produce the same bytes.
 * The calls are of the kinds the run makes (positioned reads and writes), so that the floor's
 * calls can be checked to be a part of the run's. */
#ifndef TROVEX_BENCH_FLOORS_FLOOR_H_
#define TROVEX_BENCH_FLOORS_FLOOR_H_

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define RECORD 55

/* The whole file in memory; *size its length. */
static inline char* ReadWhole(const char* path, long* size) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) exit(1);
  char* bytes = malloc(st.st_size + 1);
  long got = 0;
  while (got < st.st_size) {
    ssize_t n = pread(fd, bytes + got, st.st_size - got, got);
    if (n <= 0) exit(1);
    got += n;
  }
  close(fd);
  *size = got;
  return bytes;
}

static inline int16_t Get16(const char* p) { return (int16_t)((unsigned char)p[0] | (p[1] << 8)); }
static inline int32_t Get32(const char* p) {
  return (int32_t)((unsigned char)p[0] | ((unsigned char)p[1] << 8) |
                   ((unsigned char)p[2] << 16) | ((unsigned)(unsigned char)p[3] << 24));
}

/* Appends the decimal digits of v, right-aligned in width (0: as they are). */
static inline char* Number(char* out, int v, int width) {
  char digits[12];
  int n = 0, negative = v < 0;
  unsigned u = negative ? -(unsigned)v : (unsigned)v;
  do digits[n++] = '0' + u % 10; while (u /= 10);
  if (negative) digits[n++] = '-';
  for (int i = n; i < width; ++i) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  return out;
}

static inline char* Text(char* out, const char* text, size_t n) {
  memcpy(out, text, n);
  return out + n;
}

static inline void WriteWhole(int fd, const char* bytes, long n) {
  if (write(fd, bytes, n) != n) exit(1);
}

static inline void WriteAt(int fd, const char* bytes, long n, long offset) {
  if (pwrite(fd, bytes, n, offset) != n) exit(1);
}

/* Puts bytes in path's place whole, as the bulletin is: a new file beside it, written and
 * synced, renamed over it (the rename left to the system's next commit: a power cut finds the
 * old file or the new, whole). */
static inline void ReplaceWhole(const char* path, const char* bytes, long n) {
  char fresh[4096];
  snprintf(fresh, sizeof fresh, "%s.NEW", path);
  int fd = open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) exit(1);
  WriteAt(fd, bytes, n, 0);
  if (fsync(fd) != 0 || close(fd) != 0 || rename(fresh, path) != 0) exit(1);
}

#endif
