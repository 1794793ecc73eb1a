/* The floor of a typical call: one 55-byte record appended to the database and synced. */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char record[RECORD];
  memset(record, ' ', sizeof record);
  memcpy(record, "NEW CALLER", 10);
  int fd = open(argv[1], O_WRONLY | O_APPEND);
  if (fd < 0) return 1;
  WriteWhole(fd, record, sizeof record);
  if (fsync(fd) != 0) return 1;
  return close(fd);
}
