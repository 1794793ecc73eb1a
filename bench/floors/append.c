/* The durable floor of a typical call, what it must do on the disk and nothing else, on the
 * run's own files: one 55-byte record appended to the call database and synced, and the
 * bulletin put in place whole with as many bytes as it holds (ReplaceWhole).
 *
 *   floor_append DATABASE BULLETIN BYTES */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  char record[RECORD];
  memset(record, ' ', sizeof record);
  memcpy(record, "NEW CALLER", 10);
  int fd = open(argv[1], O_RDWR);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  WriteAt(fd, record, sizeof record, st.st_size / RECORD * RECORD);
  if (fsync(fd) != 0 || close(fd) != 0) return 1;
  long n = atol(argv[3]);
  char* bulletin = malloc(n);
  memset(bulletin, '-', n);
  ReplaceWhole(argv[2], bulletin, n);
  return 0;
}
