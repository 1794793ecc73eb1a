// Another node: holds a file through the platform layer, as a second process, for a while.
// Usage: lock_holder PATH exclusive|shared HOLD_MS. Prints "held" once it holds the file,
// "refused" when the open failed.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[2];
  const bool exclusive = mode == "exclusive";
  trovex::OpenResult opened = trovex::SystemFileSystem().Open(
      argv[1], exclusive ? trovex::Access::kReadWrite : trovex::Access::kRead,
      exclusive ? trovex::Share::kCompatibility : trovex::Share::kDenyWriteYielding);
  std::puts(opened.file != nullptr ? "held" : "refused");
  std::fflush(stdout);
  if (opened.file == nullptr) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
  return 0;
}
