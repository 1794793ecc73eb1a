#include "textio/file_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::FaultyFileSystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::unique_ptr<File> Held(FileSystem& files, const std::string& path) {
  return files.Open(path, Access::kReadWrite, Share::kCompatibility).file;
}

// What the image gives of the whole file.
std::string Whole(File* image) {
  const std::optional<int64_t> length = image->Length();
  if (!length) return "(no length)";
  std::string bytes(static_cast<size_t>(*length), '\0');
  EXPECT_EQ(image->ReadAt(0, bytes.data(), *length), length);
  return bytes;
}

// A file larger than the image may take, or one whose read fails, is not taken over: the
// caller reads it as it is.
TEST(FileImageTest, ALargerFileOrAFailedReadLeavesTheFileToItsCaller) {
  TempDir dir;
  WriteFile(dir.File("DB"), "0123456789");
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failed read" : "too large");
    FaultyFileSystem files;
    if (fails) files.fail_reads_of = "DB";
    files.reads_failing = 1;
    std::unique_ptr<File> file = Held(files, dir.File("DB"));
    EXPECT_EQ(FileImage::Load(&file, fails ? 100 : 9), nullptr);
    ASSERT_NE(file, nullptr);
    char bytes[10];
    EXPECT_EQ(file->ReadAt(0, bytes, 10), 10);
  }
}

// After every change the image and the file agree, and after a change that failed the image
// gives what the file holds, not what it meant to write.
TEST(FileImageTest, ChangesReachTheFileAndTheImageAlike) {
  struct Case {
    std::string name;
    int64_t write_budget;  // -1: every write whole
    bool truncate_fails;
    std::string after;
  } cases[] = {
      {"whole", -1, false, std::string("0123ab6789") + std::string(2, '\0') + "c"},
      {"a short write", 1, false, "0123a56789"},
      {"a failed cut", -1, true, std::string("0123ab6789") + std::string(2, '\0') + "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("DB"), "0123456789");
    FaultyFileSystem files;
    files.fail_writes_to = "DB";
    files.write_budget = c.write_budget;
    if (c.truncate_fails) files.fail_truncates_of = "DB";
    std::unique_ptr<File> file = Held(files, dir.File("DB"));
    std::unique_ptr<FileImage> image = FileImage::Load(&file, 100);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(file, nullptr);
    const bool wrote = image->WriteAt(4, "ab", 2);
    EXPECT_EQ(wrote, c.write_budget < 0);
    if (wrote) {
      EXPECT_TRUE(image->WriteAt(12, "cd", 2));  // past the end: a hole of zeros
      EXPECT_EQ(image->Truncate(13), !c.truncate_fails);
    }
    const std::string seen = Whole(image.get());
    image.reset();  // held, it keeps other opens out where share modes do
    EXPECT_EQ(seen, ReadFile(dir.File("DB")));
    EXPECT_EQ(ReadFile(dir.File("DB")), c.after);
  }
}

}  // namespace
}  // namespace trovex
