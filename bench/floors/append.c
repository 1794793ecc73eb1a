/* The floor of a typical call: one 55-byte record appended to the database and synced, and a
 * bulletin of 1 KB put in place whole (ReplaceWhole). */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char record[RECORD];
  memset(record, ' ', sizeof record);
  memcpy(record, "NEW CALLER", 10);
  int fd = open(argv[1], O_WRONLY | O_APPEND);
  if (fd < 0) return 1;
  WriteWhole(fd, record, sizeof record);
  if (fsync(fd) != 0 || close(fd) != 0) return 1;
  char bulletin[1024];
  memset(bulletin, '-', sizeof bulletin);
  ReplaceWhole(argv[2], bulletin, sizeof bulletin);
  return 0;
}
