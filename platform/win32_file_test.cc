#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file.h"
#include "tests/fixtures.h"

// The program's import table's entry for the system's LockFileEx: every call of it goes
// through here.
extern "C" decltype(&LockFileEx) __imp_LockFileEx;

namespace trovex {
namespace {

using UnixName = char*(CDECL*)(const wchar_t*);

// Wine's own call that tells the Linux path of a Windows one; null outside Wine.
UnixName UnixNameCall() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string UnixPath(const std::string& name) {
  char* found = UnixNameCall()(std::filesystem::path(name).wstring().c_str());
  const std::string text = found;
  HeapFree(GetProcessHeap(), 0, found);
  return text;
}

// Runs a Linux shell's command beside this program (Wine starts Linux programs too) and waits
// for its end, told by a file it makes last: Wine's handle of a Linux process tells nothing of
// its end.
bool RunOnLinux(const std::string& command, const std::string& folder) {
  const std::string done = folder + "\\.done";
  std::string line = "/bin/sh -c \"" + command + " && : >'" + UnixPath(folder) + "/.done'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  for (int i = 0; i < 30000 && !testing::PathExists(done); ++i) Sleep(1);
  return DeleteFileW(std::filesystem::path(done).wstring().c_str()) != 0;
}

// Every spelling of a device is no file, known by its name and never opened (a serial port's
// COM1 written to, a console read from): a prefix of the device namespace, a device's name in
// any folder, with an extension, with trailing dots or spaces. A name that only begins like
// one, and a disk file written with a prefix, are files.
TEST(Win32FileTest, EverySpellingOfADeviceIsNoFile) {
  testing::TempDir dir;
  const std::string folder = dir.path();
  const std::vector<std::string> kDevices = {"\\\\?\\NUL",
                                             "\\\\?\\CON",
                                             "\\\\?\\COM1",
                                             "\\\\?\\GLOBALROOT\\Device\\Null",
                                             "\\\\.\\NUL",
                                             "\\\\.\\COM1",
                                             "\\??\\NUL",
                                             "//./NUL",
                                             "\\\\.\\C:",
                                             "\\\\?\\C:\\sub\\NUL",
                                             "NUL",
                                             "nul",
                                             "NUL .",
                                             "NUL. .txt",
                                             "COM1.LOG",
                                             "COM\xFD",
                                             "LPT9",
                                             folder + "\\sub\\aux.txt",
                                             folder + "\\PRN  .",
                                             folder + "\\CONIN$",
                                             folder + "\\CONOUT$"};
  for (const std::string& name : kDevices) {
    const PathInfo info = SystemFileSystem().Inspect(name);
    EXPECT_TRUE(info.device) << name;
    EXPECT_FALSE(info.exists) << name;
    EXPECT_EQ(SystemFileSystem().Open(name, Access::kRead, Share::kDenyNone).file, nullptr) << name;
    EXPECT_FALSE(SystemFileSystem().FileExists(name)) << name;
  }
  const std::string verbatim =
      "\\\\?\\" + std::filesystem::absolute(folder).make_preferred().string();
  for (const std::string& name : {folder + "\\NULL.TXT", folder + "\\CONSOLE", folder + "\\COM10",
                                  folder + "\\LPT", verbatim + "\\NUL1"}) {
    testing::WriteFile(folder + name.substr(name.find_last_of('\\')), "x");
    EXPECT_FALSE(SystemFileSystem().Inspect(name).device) << name;
    EXPECT_NE(SystemFileSystem().Open(name, Access::kRead, Share::kDenyNone).file, nullptr) << name;
  }
}

// A link is looked at where it leads, as on Linux: a link to a file is that file; one to a
// device or a FIFO (a Linux node's link on the share) is there and no file; one that leads
// nowhere is nothing. So is a FIFO itself. (Wine shows a Linux link as what it leads to, never
// as a link of its own, so whether the name is one is not asked here.)
TEST(Win32FileTest, ALinkIsLookedAtWhereItLeads) {
  if (UnixNameCall() == nullptr) GTEST_SKIP() << "no Linux links outside Wine";
  testing::TempDir dir;
  testing::WriteFile(dir.File("TCAN"), "SYSOP\r\n");
  struct Case {
    const char* name;
    const char* command;  // the Linux command that makes it, in the folder named %
    bool exists, regular;
    int64_t size;
  } const kCases[] = {
      {"TO-FILE", "ln -s TCAN '%/TO-FILE'", true, true, 7},
      {"TO-DEVICE", "ln -s /dev/null '%/TO-DEVICE'", true, false, 0},
      {"FIFO", "mkfifo '%/FIFO'", true, false, 0},
      {"TO-FIFO", "ln -s FIFO '%/TO-FIFO'", true, false, 0},
      {"TO-NOTHING", "ln -s NOTHING '%/TO-NOTHING'", false, false, 0},
  };
  const std::string unix_dir = UnixPath(dir.path());
  // Removed by Linux too, before the folder is: Windows' removal never ends on a Linux link
  // to a device or a FIFO.
  struct RemovedByLinux {
    const std::string& folder;
    ~RemovedByLinux() {
      RunOnLinux("rm -f '" + UnixPath(folder) + "'/TO-* '" + UnixPath(folder) + "'/FIFO", folder);
    }
  } const removed{dir.path()};
  for (const Case& c : kCases) {
    std::string command = c.command;
    command.replace(command.find('%'), 1, unix_dir);
    ASSERT_TRUE(RunOnLinux(command, dir.path())) << command;
    const PathInfo info = SystemFileSystem().Inspect(dir.File(c.name));
    EXPECT_FALSE(info.unknown) << c.name;
    EXPECT_EQ(info.exists, c.exists) << c.name;
    EXPECT_EQ(info.regular, c.regular) << c.name;
    EXPECT_FALSE(info.directory) << c.name;
    EXPECT_FALSE(info.device) << c.name;
    EXPECT_EQ(info.size, c.size) << c.name;
  }
}

// A read-only file (a note that a copy tool left so) is removed, as on Linux: one that stayed
// would stop every later run.
TEST(Win32FileTest, AReadOnlyFileIsRemoved) {
  testing::TempDir dir;
  const std::string note = dir.File("QUILMA.JNL");
  testing::WriteFile(note, "12-17-26.CD");
  const std::wstring wide = std::filesystem::path(note).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(SystemFileSystem().Remove(note));
  EXPECT_FALSE(testing::PathExists(note));
}

// A path's bytes are the OEM code page's, as the board's files write them: 0x99 is an O with
// diaeresis there, a trade mark sign in the ANSI code page.
TEST(Win32FileTest, ANameIsSpelledInTheOemCodePage) {
  if (GetOEMCP() != 437 && GetOEMCP() != 850) GTEST_SKIP() << "OEM code page " << GetOEMCP();
  testing::TempDir dir;
  std::ofstream(std::filesystem::path(dir.path()) / L"N\u00D6DE1.CFG") << "the node's";
  const std::string name = dir.File(
      "N\x99"
      "DE1.CFG");
  EXPECT_TRUE(SystemFileSystem().FileExists(name));
  EXPECT_TRUE(SystemFileSystem().Inspect(name).regular);
  OpenResult opened = SystemFileSystem().Open(name, Access::kRead, Share::kDenyNone);
  ASSERT_NE(opened.file, nullptr);
  char text[16];
  EXPECT_EQ(opened.file->ReadAt(0, text, sizeof text), 10);
  EXPECT_EQ(std::string(text, 10), "the node's");
}

// The current folder is told in the OEM code page too, as every other path: --check shows it
// beside them.
TEST(Win32FileTest, TheCurrentFolderIsSpelledInTheOemCodePage) {
  if (GetOEMCP() != 437 && GetOEMCP() != 850) GTEST_SKIP() << "OEM code page " << GetOEMCP();
  testing::TempDir dir;
  const std::filesystem::path cafe = std::filesystem::path(dir.path()) / L"caf\u00E9";
  std::filesystem::create_directory(cafe);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(cafe);
  const std::string folder = CurrentFolder();
  std::filesystem::current_path(before);
  EXPECT_EQ(folder.substr(folder.size() - 5), "\\caf\x82") << folder;
}

// Who holds a file is told as far as Windows tells it: the share mode that lets no one in,
// the shared hold of a reader, a writer's claim of its turn; nothing where no one holds it.
TEST(Win32FileTest, HolderOfTellsTheHold) {
  testing::TempDir dir;
  const std::string path = dir.File("QUILMA.DB");
  testing::WriteFile(path, "records");
  EXPECT_EQ(SystemFileSystem().HolderOf(path), "");
  struct Case {
    Access access;
    Share share;
    const char* holder;
  } const kCases[] = {
      {Access::kReadWrite, Share::kCompatibility,
       "a hold of another process that shares the file with no one"},
      {Access::kWrite, Share::kDenyAll,
       "a hold of another process that shares the file with no one"},
      {Access::kRead, Share::kDenyWriteYielding, "a shared hold of another process"},
  };
  for (const Case& c : kCases) {
    OpenResult held = SystemFileSystem().Open(path, c.access, c.share);
    ASSERT_NE(held.file, nullptr) << c.holder;
    EXPECT_EQ(SystemFileSystem().HolderOf(path), c.holder);
  }
  {
    const std::unique_ptr<TurnClaim> claim = SystemFileSystem().ClaimTurn(path);
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(SystemFileSystem().HolderOf(path),
              "a writer's claim of the next turn, by another process");
  }
  EXPECT_EQ(SystemFileSystem().HolderOf(path), "");
}

// A folder's listing names a file only as it is spelled: a name the OEM code page cannot spell
// is left out, never listed as the look-alike that Windows' best fit makes of it (12-17-26.CDF
// for one with a fullwidth 1), which would be another file.
TEST(Win32FileNamesTest, ANameTheCodePageCannotSpellIsNotListed) {
  if (GetOEMCP() != 437 && GetOEMCP() != 850) GTEST_SKIP() << "OEM code page " << GetOEMCP();
  testing::TempDir dir;
  const std::filesystem::path folder(dir.path());
  for (const wchar_t* name : {L"N\u00D6DE1.CFG", L"\uFF112-17-26.CDF", L"12-18-26\uFF0ECDF"}) {
    std::ofstream(folder / name) << "x";
  }
  std::optional<std::vector<std::string>> names = SystemFileSystem().FileNames(dir.path());
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, std::vector<std::string>{"N\231DE1.CFG"});
}

// Windows refuses to rename over a file that is open without FILE_SHARE_DELETE, but a Linux
// node on the same folder renames over it all the same. Under Wine, which starts Linux
// programs too, /bin/mv is that node. It runs from the system's LockFileEx, reached through
// this program's import table, at the first hold taken: between the open and its hold.
TEST(Win32FileTest, AFileRenamedOverBeforeItsHoldIsNotHeld) {
  if (UnixNameCall() == nullptr) GTEST_SKIP() << "no Linux node beside Windows outside Wine";
  testing::TempDir dir;
  const std::string path = dir.File("BULLETIN"), other = dir.File("OTHER");
  testing::WriteFile(path, "yesterday");
  testing::WriteFile(other, "the other node's");
  // For the hook, which takes no state.
  static std::string command, moved;
  command = "/bin/mv -f \"" + UnixPath(other) + "\" \"" + UnixPath(path) + "\"";
  moved = other;
  static decltype(&LockFileEx) system_lock = __imp_LockFileEx;
  __imp_LockFileEx = [](HANDLE h, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                        LPOVERLAPPED at) -> BOOL {
    __imp_LockFileEx = system_lock;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started)) {
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
      // Wine's handle of a Linux process tells nothing of its end; the rename, made in one
      // step, has happened once the name it moved is gone.
      for (int i = 0; i < 30000 && testing::PathExists(moved); ++i) Sleep(1);
    }
    return system_lock(h, flags, reserved, low, high, at);
  };
  OpenResult first = SystemFileSystem().Open(path, Access::kReadWrite, Share::kCompatibility);
  __imp_LockFileEx = system_lock;
  ASSERT_FALSE(testing::PathExists(other)) << "the other node's rename did not run";
  EXPECT_EQ(first.file, nullptr);
  EXPECT_EQ(first.failure, OpenFailure::kChangedMeanwhile);
  // The retry takes the file now of that name.
  OpenResult again = SystemFileSystem().Open(path, Access::kReadWrite, Share::kCompatibility);
  ASSERT_NE(again.file, nullptr);
  char text[32];
  const std::optional<int64_t> got = again.file->ReadAt(0, text, sizeof text);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(text, *got), "the other node's");
}

}  // namespace
}  // namespace trovex
