// A board whose work directory and bulletin lie on a small tmpfs of their own, for the tests
// of a real full disk. Skipped where this user cannot mount one.
#ifndef TROVEX_TESTS_SMALL_DISK_H_
#define TROVEX_TESTS_SMALL_DISK_H_

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {

class SmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root (it mounts a small tmpfs)";
    std::filesystem::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    mounted_ = true;
    WriteConfig(install_.dir.File("TROVEX.CFG"), {.caller_log = install_.dir.File("CALLER"),
                                                  .bulletin = disk_ + "/BULLETIN",
                                                  .work_directory = disk_});
  }
  void TearDown() override {
    if (mounted_) umount(disk_.c_str());
  }
  // Takes every free page of the file system.
  void Fill() {
    FILE* filler = std::fopen((disk_ + "/FILLER").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string page(4096, 'f');
    while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
    }
    std::fclose(filler);
  }

  Installation install_;
  const std::string disk_ = install_.dir.File("disk");
  bool mounted_ = false;
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_SMALL_DISK_H_
