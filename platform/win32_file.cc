// Files on Windows. The sharing modes are Windows' own, CreateFile's share mode: deny-none
// and deny-write-yielding share reading and writing, deny-all and compatibility share
// nothing. Beside it every open takes the steps of platform/lock_layout.h with byte-range
// locks (LockFileEx, never waited for), because share modes are not seen across a file share
// between Windows and Linux nodes, but byte-range locks are: Linux nodes take open file
// description locks on the same bytes, and the two exclude each other.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/lock_layout.h"
#include "platform/win32_text.h"
#include "platform/win32_time.h"

namespace trovex {
namespace {

// What Windows makes of a path: the current drive and folder put in front, "." and ".." gone,
// a device's name in its namespace. Empty when it cannot say.
std::wstring FullPath(const std::wstring& wide) {
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  return full;
}

bool SameLetters(std::wstring_view a, const wchar_t* b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A name Windows keeps for a device in every folder: CON, PRN, AUX, NUL, COM1 to COM9 and
// LPT1 to LPT9 (with the superscript digits too), and the console's CONIN$ and CONOUT$. The
// name is the device's whatever follows it: an extension, trailing dots or spaces ("NUL. .txt").
bool IsDeviceName(std::wstring_view name) {
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (SameLetters(name, device)) return true;
  }
  if (name.size() != 4 ||
      !(SameLetters(name.substr(0, 3), L"COM") || SameLetters(name.substr(0, 3), L"LPT"))) {
    return false;
  }
  const wchar_t digit = name[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

// A path in the device namespace, written with its prefix \\.\, \\?\ or \??\: a device
// (\\?\NUL, \\.\COM1, \\?\GLOBALROOT\Device\Null, a pipe), unless what follows is a
// drive's folder (C:\...) or a share's (UNC\server\...), which hold disk files. A drive's
// letter alone (\\.\C:) is the volume itself, a device too.
bool InDeviceNamespace(std::wstring_view path) {
  if (path.size() < 4 || !IsSeparator(path[0]) || !IsSeparator(path[3])) return false;
  const bool prefixed = (IsSeparator(path[1]) && (path[2] == L'.' || path[2] == L'?')) ||
                        (path[1] == L'?' && path[2] == L'?');
  if (!prefixed) return false;
  const std::wstring_view rest = path.substr(4);
  const bool drive =
      rest.size() > 2 &&
      ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z')) &&
      rest[1] == L':' && IsSeparator(rest[2]);
  const bool share =
      rest.size() > 4 && SameLetters(rest.substr(0, 3), L"UNC") && IsSeparator(rest[3]);
  return !drive && !share;
}

// Whether the path, or Windows' full form of it, names a device: in its namespace, or by a
// device's name as its last part, in any folder.
bool NamesDevice(const std::wstring& wide, const std::wstring& full) {
  const std::wstring_view name = std::wstring_view(wide).substr(wide.find_last_of(L"\\/:") + 1);
  return InDeviceNamespace(wide) || InDeviceNamespace(full) || IsDeviceName(name);
}

// Paths are bytes of the PC character set; Windows takes them as UTF-16. One longer than
// Windows' old limit is opened through its full form with the \\?\ prefix, which has none.
// Empty, which every operation here takes for no file, when the path names none: an empty
// one, or a device's name. A device is known by its name alone and never opened: it is no file
// for any of the board's files, not one that cannot be read, held or written (a modem's COM1
// that the host holds would be a file another process holds), and one this user may not open
// is no file either.
std::wstring WidePath(const std::string& path) {
  if (path.empty()) return {};
  int n = MultiByteToWideChar(CP_OEMCP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  const std::wstring full = FullPath(wide);
  if (NamesDevice(wide, full)) return {};
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0 || full.empty()) return wide;
  return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// What path names, opened without access and sharing everything, only to be looked at: no
// hold of another process refuses it, and a folder opens too.
HANDLE OpenToLook(const std::wstring& wide) {
  return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A disk file (or folder), not something else that a name the device check let pass opens.
bool OnDisk(const std::wstring& wide) {
  HANDLE h = OpenToLook(wide);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return disk;
}

// The one place where an error number becomes a failure kind.
OpenFailure FailureFromError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
      return OpenFailure::kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return OpenFailure::kLockViolation;
    case ERROR_ACCESS_DENIED:
      return OpenFailure::kAccessDenied;
    default:
      return OpenFailure::kOther;
  }
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

bool Lock(HANDLE h, bool exclusive, ByteRange bytes) {
  OVERLAPPED at = At(bytes.start);
  return LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0), 0,
                    static_cast<DWORD>(bytes.length & 0xFFFFFFFF),
                    static_cast<DWORD>(bytes.length >> 32), &at) != 0;
}

bool Unlock(HANDLE h, ByteRange bytes) {
  OVERLAPPED at = At(bytes.start);
  return UnlockFileEx(h, 0, static_cast<DWORD>(bytes.length & 0xFFFFFFFF),
                      static_cast<DWORD>(bytes.length >> 32), &at) != 0;
}

// Takes the step; false, with the reason in GetLastError, when it is refused. Windows enforces
// a shared lock on every write, so that no writer changes the file under the read; and it
// cannot ask about a lock without taking one. So a plain deny-none reader, which must let the
// host write its file meanwhile, asks with a shared lock let go at once. Windows lets go of a
// range only as it was locked, so a reader's turn is a lock of its own; a reader refused its
// turn leaves its hold to the close of its handle.
bool TakeHold(HANDLE h, HoldStep step) {
  switch (step) {
    case HoldStep::kNothing:
      return true;
    case HoldStep::kExclusive:
      return Lock(h, true, kHolds);
    case HoldStep::kShared:
      return Lock(h, false, kHolds);
    case HoldStep::kSharedGivingWay:
      return Lock(h, false, kHolds) && Lock(h, false, kTurn) && Unlock(h, kTurn);
    case HoldStep::kAskExclusiveOnly:
      return Lock(h, false, kHolds) && Unlock(h, kHolds);
  }
  return false;
}

// The lock of another open that is in the way of this handle's, in a few words; empty when
// none is. Each lock taken here is let go at once.
std::string HolderByLocks(HANDLE h) {
  if (!Lock(h, false, kHolds)) return "an exclusive hold of another process";
  Unlock(h, kHolds);
  if (!Lock(h, false, kTurn)) return "a writer's claim of the next turn, by another process";
  Unlock(h, kTurn);
  if (!Lock(h, true, kHolds)) return "a shared hold of another process";
  Unlock(h, kHolds);
  return "";
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE h) : h_(h) {}
  ~Win32File() override { CloseHandle(h_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::optional<int64_t> Length() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) return std::nullopt;
    return size.QuadPart;
  }

  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      OVERLAPPED at = At(offset + done);
      DWORD got = 0;
      DWORD want = static_cast<DWORD>(std::min<int64_t>(n - done, 1 << 30));
      if (!ReadFile(h_, buf + done, want, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return std::nullopt;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      OVERLAPPED at = At(offset + done);
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<int64_t>(n - done, 1 << 30));
      if (!WriteFile(h_, buf + done, want, &put, &at) || put == 0) return false;
      done += put;
    }
    return true;
  }

  bool Truncate(int64_t length) override {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(h_, FileEndOfFileInfo, &end, sizeof end) != 0;
  }

  bool Commit() override { return FlushFileBuffers(h_) != 0; }

  // A new look each time: on Windows the look is a call on the open handle, no round trip of
  // its own to keep.
  std::optional<FileState> State() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info)) return std::nullopt;
    return FileState{
        .device = info.dwVolumeSerialNumber,
        .number = static_cast<uint64_t>(Joined(info.nFileIndexHigh, info.nFileIndexLow)),
        .size = Joined(info.nFileSizeHigh, info.nFileSizeLow),
        .modified_ns = UnixNanos(info.ftLastWriteTime)};
  }

 private:
  HANDLE h_;
};

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file's identity: its volume and its number there.
struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The identity of what the name names now, looked at without a hold.
std::optional<FileId> Identify(const std::wstring& wide) {
  if (wide.empty()) return std::nullopt;
  HANDLE h = OpenToLook(wide);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileId> id = IdOf(h);
  CloseHandle(h);
  return id;
}

// held: the handle whose hold was just taken; the name is looked at again.
bool StillNamed(HANDLE held, const std::wstring& wide) {
  const std::optional<FileId> id = IdOf(held);
  return id && id == Identify(wide);
}

// A writer's turn, claimed with a handle of its own that shares everything, so that it keeps
// no open out, only the readers' holds through its lock. The handle writes: where Windows'
// locks become the POSIX locks that Linux nodes see (Wine, Samba), a lock through a handle
// that only reads becomes a shared one, which would let the Linux readers in. The file's
// identity stays in the process's list of claims while the claim lasts.
class Win32TurnClaim final : public TurnClaim {
 public:
  Win32TurnClaim(HANDLE h, FileId id, std::vector<FileId>* claims)
      : h_(h), id_(id), claims_(claims) {
    claims_->push_back(id_);
  }
  ~Win32TurnClaim() override {
    claims_->erase(std::find(claims_->begin(), claims_->end(), id_));
    CloseHandle(h_);
  }
  Win32TurnClaim(const Win32TurnClaim&) = delete;
  Win32TurnClaim& operator=(const Win32TurnClaim&) = delete;

 private:
  HANDLE h_;
  FileId id_;
  std::vector<FileId>* claims_;
};

class Win32FileSystem final : public FileSystem {
 public:
  OpenResult Open(const std::string& path, Access access, Share share) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || IsDirectory(wide)) return {nullptr, OpenFailure::kOther};
    DWORD desired = access == Access::kRead    ? GENERIC_READ
                    : access == Access::kWrite ? GENERIC_WRITE
                                               : GENERIC_READ | GENERIC_WRITE;
    // A deny-write reader, yielding or not, shares writing all the same: what keeps writers
    // out is its shared lock, which the Linux nodes see too, and here the writers' own share
    // of nothing.
    DWORD sharing = share == Share::kNoHold ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                    : ReadersShare(share)   ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                            : 0;
    const HoldStep step = HoldFor(access, share);
    // A writer that has claimed its turn shares writing with its own claim's handle, which a
    // share of nothing would refuse. Readers are still refused by the share; an open that
    // writes and shares everything gets in, but its hold, and every write it makes, is
    // refused by the writer's exclusive lock, which Windows enforces on every write.
    if (step == HoldStep::kExclusive && ClaimedHere(wide)) sharing = FILE_SHARE_WRITE;
    HANDLE h = CreateFileW(wide.c_str(), desired, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {nullptr, FailureFromError(GetLastError())};
    // A pipe or a device of that name is no file here, and would hold the run up.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      return {nullptr, OpenFailure::kOther};
    }
    if (!TakeHold(h, step)) {
      DWORD error = GetLastError();
      CloseHandle(h);
      return {nullptr, FailureFromError(error)};
    }
    // Windows itself refuses to rename over an open file, but a Linux node on a shared folder
    // renames over it all the same.
    if (ConfirmsName(step) && !StillNamed(h, wide)) {
      CloseHandle(h);
      return {nullptr, OpenFailure::kChangedMeanwhile};
    }
    return {std::make_unique<Win32File>(h), OpenFailure::kNone};
  }

  std::unique_ptr<TurnClaim> ClaimTurn(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || IsDirectory(wide)) return nullptr;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const std::optional<FileId> id = IdOf(h);
    if (GetFileType(h) != FILE_TYPE_DISK || !id || !Lock(h, true, kTurn)) {
      CloseHandle(h);
      return nullptr;
    }
    return std::make_unique<Win32TurnClaim>(h, *id, &claims_);
  }

  bool CreateEmpty(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || IsDirectory(wide)) return false;
    // Held with share 0 before it is cut: another process's truncating create would cut a
    // file that a node holds for reading.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    Win32File file(h);
    return GetFileType(h) == FILE_TYPE_DISK &&
           TakeHold(h, HoldFor(Access::kWrite, Share::kDenyAll)) && file.Truncate(0);
  }

  Creation CreateNew(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return Creation::kFailed;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_FILE_EXISTS ? Creation::kThere : Creation::kFailed;
    }
    CloseHandle(h);
    return Creation::kMade;
  }

  bool FileExists(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           OnDisk(wide);
  }

  // As on Linux, what is told is of where a link leads, and the name's own attributes tell
  // only that it is one. What the name opens is looked at through a handle, for a device or a
  // FIFO (a Linux node's link to one) has no attributes of its own to give.
  PathInfo Inspect(const std::string& path) override {
    PathInfo info;
    if (path.empty()) return info;
    const std::wstring wide = WidePath(path);
    info.device = wide.empty();
    if (info.device) return info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool named = GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
    const DWORD name_error = named ? ERROR_SUCCESS : GetLastError();
    info.link = named && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    HANDLE h = OpenToLook(wide);
    const DWORD open_error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION target;
    const bool disk = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
    const bool looked = disk && GetFileInformationByHandle(h, &target);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (h == INVALID_HANDLE_VALUE && (!named || info.link)) {
      // Nothing there, a link that leads nowhere, or a look that failed.
      const DWORD error = named ? open_error : name_error;
      info.unknown = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                     error != ERROR_INVALID_NAME && error != ERROR_BAD_NETPATH;
      return info;
    }
    info.exists = true;
    info.readable = true;
    if (!named && !looked) return info;  // a device or a FIFO: there, and no file
    const DWORD attributes = looked ? target.dwFileAttributes : data.dwFileAttributes;
    const FILETIME written = looked ? target.ftLastWriteTime : data.ftLastWriteTime;
    info.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory && disk;
    info.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    info.size = looked ? Joined(target.nFileSizeHigh, target.nFileSizeLow)
                       : Joined(data.nFileSizeHigh, data.nFileSizeLow);
    info.modified = UnixSeconds(written);
    return info;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return !from.empty() && !to.empty() &&
           MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  // A read-only file (a note a copy tool left so) is made writable first: Linux removes it
  // too, and a note that stays would stop every later run.
  bool Remove(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    if (DeleteFileW(wide.c_str())) return true;
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
           DeleteFileW(wide.c_str());
  }

  // The target's name and the suffix, or with none a name of the target's own with this
  // process's id and a count: CREATE_NEW refuses a name that is taken, and the next count is
  // tried. Windows gives a new file the folder's permissions; a symbolic link is replaced
  // itself.
  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || IsDirectory(wide)) return {};
    if (!suffix.empty() && !Remove(path + suffix)) return {};
    static unsigned count = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          path + (suffix.empty() ? ".trovex-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(++count)
                                 : suffix);
      HANDLE h = CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) return {std::make_unique<Win32File>(h), name, path};
      if (GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
  }

  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(WidePath((folder.empty() ? "." : folder) + "\\*").c_str(), &found);
    // No entry at all (a drive's root has no "." or ".."), or no folder to list.
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
      return std::nullopt;
    }
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // A name the code page cannot spell is no file the board names.
      bool exact = false;
      const std::string name = PcText(found.cFileName, &exact);
      if (exact) names.push_back(name);
    } while (FindNextFileW(h, &found));
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!whole) return std::nullopt;
    return names;
  }

  // A file that the host has open for display cannot be renamed over.
  bool ReplacesOpenFiles() override { return false; }

  bool SameFile(const std::string& a, const std::string& b) override {
    const std::optional<FileId> ia = Identify(WidePath(a));
    return ia && ia == Identify(WidePath(b));
  }

  // The bytes free to this user (its quota included); Windows keeps no reserve for its
  // administrators, and a file's room is counted in pages of 4 KiB.
  std::optional<FreeSpace> SpaceIn(const std::string& folder) override {
    ULARGE_INTEGER available, total, free;
    const std::wstring wide = WidePath(folder.empty() ? "." : folder);
    if (wide.empty() || !GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &free)) {
      return std::nullopt;
    }
    const auto bytes = static_cast<int64_t>(available.QuadPart);
    return FreeSpace{bytes, bytes, 4096, std::numeric_limits<int64_t>::max() / 2};
  }

  // NTFS keeps its directories in its journal: a created or removed name is on the disk once
  // the file's own data is flushed. A directory handle cannot be flushed without privileges.
  bool SyncDirectory(const std::string& path) override {
    return IsDirectory(WidePath(path.empty() ? "." : path));
  }

  // How another process holds the file, asked as the nodes' opens ask: a share mode that lets
  // no reader in (a Windows program's), then the locks of platform/lock_layout.h, which a node
  // on either system takes. Only the steps a reader takes anyway are tried before the last,
  // an exclusive lock let go at once, so the look keeps no node out for longer than a
  // reader's open would. Windows tells no lock's process.
  std::string HolderOf(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return "";
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A lock through a handle that only reads is a shared one where Windows' locks become
    // POSIX ones (Wine, Samba), which would not meet a Linux node's shared hold.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_SHARING_VIOLATION
                 ? "a hold of another process that shares the file with no one"
                 : "";
    }
    const std::string holder = GetFileType(h) == FILE_TYPE_DISK ? HolderByLocks(h) : "";
    CloseHandle(h);
    return holder;
  }

 private:
  // True when this process holds a claim of the turn at the file that the name names; the
  // name is looked at only while some claim lasts, which is while a writer waits.
  bool ClaimedHere(const std::wstring& wide) const {
    if (claims_.empty()) return false;
    const std::optional<FileId> id = Identify(wide);
    return id && std::find(claims_.begin(), claims_.end(), *id) != claims_.end();
  }

  std::vector<FileId> claims_;  // the files whose turn this process has claimed
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem real;
  return real;
}

std::string NativePath(const std::string& path) { return path; }

std::optional<int> CreationMask() { return std::nullopt; }

bool IsRelativePath(const std::string& path) {
  return !path.empty() && path[0] != '\\' && path[0] != '/' && !(path.size() > 1 && path[1] == ':');
}

// In the PC character set, as every path here, never in the ANSI code page that the "A" call
// would give; of any length.
std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return "";
  std::wstring folder(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, folder.data());
  if (got == 0 || got >= size) return "";
  folder.resize(got);
  return PcText(folder);
}

// Windows gives no owner in Inspect, so this is never asked there.
std::string OwnerNames(const FileOwner& owner) {
  return std::to_string(owner.user) + ":" + std::to_string(owner.group);
}

}  // namespace trovex
