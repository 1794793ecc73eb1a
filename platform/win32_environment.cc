// The environment on Windows. The parent's block is read from the parent process itself:
// its id from a Toolhelp snapshot, its process parameters through NtQueryInformationProcess,
// the block from its memory. That is the environment the parent has now, which is what a
// command interpreter's "set PCBNODE=3" before the call changes.
// windows.h comes before the headers that build on it.
#include <windows.h>
// clang-format off
#include <tlhelp32.h>
#include <winternl.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/cp437.h"
#include "platform/win32_text.h"

namespace trovex {
namespace {

// Entries of a block of UTF-16 strings, each ended by a NUL, the block by an empty one, as
// bytes of the PC character set. A character the code page lacks becomes no other character:
// a fullwidth 3 in PCBNODE is no node 3, and a PATH folder written with a fullwidth backslash
// is no folder below another.
std::vector<std::string> Entries(const wchar_t* block, size_t length) {
  std::vector<std::string> entries;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (block[i] != L'\0') continue;
    if (i == start) break;
    entries.push_back(PcText(std::wstring_view(block + start, i - start)));
    start = i + 1;
  }
  return entries;
}

DWORD ParentId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

// A process id is used again once its process has ended: the process found under the parent's
// id is the parent only when it was started before this one. Its block is read at the places
// of this program's own layout, so only a parent of the same bitness is read.
bool IsOurParent(HANDLE process) {
  FILETIME parent_start, self_start, unused1, unused2, unused3;
  BOOL parent_wow64 = FALSE, self_wow64 = FALSE;
  return GetProcessTimes(process, &parent_start, &unused1, &unused2, &unused3) &&
         GetProcessTimes(GetCurrentProcess(), &self_start, &unused1, &unused2, &unused3) &&
         CompareFileTime(&parent_start, &self_start) < 0 &&
         IsWow64Process(process, &parent_wow64) &&
         IsWow64Process(GetCurrentProcess(), &self_wow64) && parent_wow64 == self_wow64;
}

using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The process parameters' environment and its size, at their places in the 64-bit layout.
constexpr size_t kEnvironmentOffset = 0x80, kEnvironmentSizeOffset = 0x3F0;

std::vector<std::string> ReadParentEnvironment() {
  const DWORD parent = ParentId();
  if (parent == 0) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, parent);
  if (process == nullptr) return {};
  if (!IsOurParent(process)) {
    CloseHandle(process);
    return {};
  }
  std::vector<std::string> entries;
  auto query = reinterpret_cast<QueryInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic = {};
  PEB peb = {};
  void* block = nullptr;
  SIZE_T size = 0;
  if (query != nullptr &&
      query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 &&
      ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr)) {
    char* parameters = reinterpret_cast<char*>(peb.ProcessParameters);
    if (ReadProcessMemory(process, parameters + kEnvironmentOffset, &block, sizeof block,
                          nullptr) &&
        ReadProcessMemory(process, parameters + kEnvironmentSizeOffset, &size, sizeof size,
                          nullptr) &&
        block != nullptr && size > 0 && size < (1 << 24)) {
      std::vector<wchar_t> copy(size / sizeof(wchar_t) + 1, L'\0');
      if (ReadProcessMemory(process, block, copy.data(), size, nullptr)) {
        entries = Entries(copy.data(), copy.size());
      }
    }
  }
  CloseHandle(process);
  return entries;
}

class Win32Environment final : public ProcessEnvironment {
 public:
  ParentEnvironment Parent() override {
    parent_ = ReadParentEnvironment();
    return {{parent_.begin(), parent_.end()}};
  }

  // The entries are converted from UTF-16, so the views are of copies kept here.
  std::vector<std::string_view> Own() override {
    own_.clear();
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return {};
    size_t length = 0;
    while (block[length] != L'\0' || block[length + 1] != L'\0') ++length;
    own_ = Entries(block, length + 2);
    FreeEnvironmentStringsW(block);
    return {own_.begin(), own_.end()};
  }

 private:
  std::vector<std::string> parent_, own_;
};

}  // namespace

ProcessEnvironment& SystemEnvironment() {
  static Win32Environment environment;
  return environment;
}

// A word with a character the code page lacks names no file: the configuration is then not
// found, as a name that is nowhere.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(PcText(words[i]));
  LocalFree(words);
  return arguments;
}

std::string ArgumentAsUtf8(std::string_view argument) { return ForTerminal(argument, true); }

char PathListSeparator() { return ';'; }

bool SameEntryName(std::string_view name, std::string_view wanted) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return name.size() == wanted.size() &&
         std::equal(name.begin(), name.end(), wanted.begin(),
                    [&](char a, char b) { return upper(a) == upper(b); });
}

}  // namespace trovex
