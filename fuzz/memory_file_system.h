// Files kept in memory, so that a fuzz target runs each input through the real steps without
// touching the disk. Holds are not modelled: one process, one open at a time.
#ifndef TROVEX_FUZZ_MEMORY_FILE_SYSTEM_H_
#define TROVEX_FUZZ_MEMORY_FILE_SYSTEM_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex::fuzzing {

// Files live as strings in one map keyed by path; opening a path gives a MemoryFile that reads and
// writes the map's string directly, so a change shows at once to whoever opens the path next.
// MemoryEnv joins this file system with a silent console, a fixed clock and an empty environment
// into the Env that the steps under test take. A MemoryFile does not own its string and must not
// be used once its entry is erased.
class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::string* bytes) : bytes_(bytes) {}
  std::optional<int64_t> Length() override { return Size(); }
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    if (offset < 0 || n < 0) return std::nullopt;
    // Reading at or past the end gives 0 bytes, which tells the end of the file from a failure.
    // Across the end the read is cut short: 4 bytes asked at offset 8 of a 10-byte file give 2.
    if (offset >= Size()) return 0;
    int64_t got = std::min(n, Size() - offset);
    std::copy_n(bytes_->data() + offset, got, buf);
    return got;
  }
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    if (offset < 0 || n < 0) return false;
    // Grows the file but never shrinks it. Writing 4 bytes at offset 12 of a 10-byte file makes it
    // 16 long, with bytes 10 and 11 zero.
    if (offset + n > Size()) bytes_->resize(offset + n);
    std::copy_n(buf, n, bytes_->data() + offset);
    return true;
  }
  bool Truncate(int64_t length) override {
    bytes_->resize(length);
    return true;
  }
  bool Commit() override { return true; }
  // Nothing else writes these files: a file's state is its length.
  std::optional<FileState> State() override { return FileState{.size = Size()}; }

 private:
  int64_t Size() const { return static_cast<int64_t>(bytes_->size()); }
  std::string* bytes_;
};

class MemoryFileSystem final : public FileSystem {
 public:
  OpenResult Open(const std::string& path, Access, Share) override {
    auto it = files.find(path);
    if (it == files.end()) return {nullptr, OpenFailure::kOther};
    return {std::make_unique<MemoryFile>(&it->second), OpenFailure::kNone};
  }
  bool CreateEmpty(const std::string& path) override {
    files[path].clear();
    return true;
  }
  Creation CreateNew(const std::string& path) override {
    // An existing file keeps its bytes here, whereas CreateEmpty clears it.
    return files.try_emplace(path).second ? Creation::kMade : Creation::kThere;
  }
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  PathInfo Inspect(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return {};
    return {.exists = true,
            .regular = true,
            .readable = true,
            .writable = true,
            .size = static_cast<int64_t>(it->second.size()),
            .owner = std::nullopt};
  }
  bool Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    return true;
  }
  bool Remove(const std::string& path) override {
    // Removing a path that is not there also succeeds.
    files.erase(path);
    return true;
  }
  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override {
    // Without a suffix the counter keeps names apart: TCAN gives TCAN.new1, then TCAN.new2. A
    // given suffix is used as it is, and a file already under that name is emptied.
    const std::string name =
        path + (suffix.empty() ? ".new" + std::to_string(++replacements_) : suffix);
    files[name].clear();
    return {std::make_unique<MemoryFile>(&files[name]), name, path};
  }
  bool ReplacesOpenFiles() override { return true; }
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (const auto& [path, bytes] : files) {
      // Only direct children count: for folder LOGS, LOGS/A is listed as A, while LOGS/OLD/A has a
      // further slash and is left out. An unknown folder gives an empty list, not a failure.
      if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos) {
        names.push_back(path.substr(prefix.size()));
      }
    }
    return names;
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return a == b && files.count(a) != 0;
  }
  bool SyncDirectory(const std::string&) override { return true; }

  // Public so that a target can plant its input directly. Adding entries leaves the strings of
  // open files in place, as a map does not move its elements.
  std::map<std::string, std::string> files;

 private:
  int replacements_ = 0;
};

// The rest of a run's world, for steps that ask more than files: a console that shows
// nothing, a clock that never waits and tells no time, an empty environment.
struct MemoryEnv {
  struct : Console {
    void Clear() override {}
    void ShowAt(std::string_view, int, int, int) override {}
    void SetCursor(int, int) override {}
    void ShowCursor() override {}
    void WriteLine(std::string_view) override {}
  } console;
  struct : Clock {
    CalendarDate Today() override { return {2026, 12, 22}; }
    // Asks the condition once and returns its answer without waiting.
    bool PauseTicks(int, const std::function<bool()>& ready) override { return ready(); }
  } clock;
  struct : ProcessEnvironment {
    ParentEnvironment Parent() override { return {}; }
    std::vector<std::string_view> Own() override { return {}; }
  } environment;
  MemoryFileSystem files;
  // Stays last: members are initialised in order of declaration, and this one is built from the
  // four above.
  Env env{files, console, clock, environment};
};

}  // namespace trovex::fuzzing

#endif  // TROVEX_FUZZ_MEMORY_FILE_SYSTEM_H_
