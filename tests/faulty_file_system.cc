/*
 * Hands out real files wrapped in layers that each break one kind of operation. Open and
 * CreateReplacement get the file from the system, then Faulty adds a layer for each fault whose
 * text occurs in the path. The layer added last is outermost and sees a call first, so the order
 * in Faulty decides which fault hides another. The write budget, the noted changes and the stale
 * looks stay in the FaultyFileSystem and layers point to them, so it must outlive its files.
 */
#include "tests/faulty_file_system.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace trovex::testing {

namespace {

// Passes every operation on to the real file; each fault below overrides the one it breaks.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> real) : real_(std::move(real)) {}
  std::optional<int64_t> Length() override { return real_->Length(); }
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    return real_->ReadAt(offset, buf, n);
  }
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    return real_->WriteAt(offset, buf, n);
  }
  bool Truncate(int64_t length) override { return real_->Truncate(length); }
  bool Commit() override { return real_->Commit(); }
  std::optional<FileState> State() override { return real_->State(); }

 protected:
  std::unique_ptr<File> real_;
};

class ShortWritingFile : public ForwardingFile {
 public:
  ShortWritingFile(std::unique_ptr<File> real, int64_t* budget)
      : ForwardingFile(std::move(real)), budget_(budget) {}
  // With a budget of 10, a write of 6 leaves 4; a write of 5 then stores 4 bytes and returns
  // false, and the budget turns to -1, which lets later writes through. A budget used up exactly
  // stands at 0, not yet spent: the next write of any bytes fails with nothing stored.
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    if (*budget_ < 0 || n <= *budget_) {
      if (*budget_ >= 0) *budget_ -= n;
      return real_->WriteAt(offset, buf, n);
    }
    int64_t allowed = *budget_;
    *budget_ = -1;  // spent
    if (allowed > 0) real_->WriteAt(offset, buf, allowed);
    return false;
  }

 private:
  int64_t* budget_;
};

class SlowReadsFile : public ForwardingFile {
 public:
  SlowReadsFile(std::unique_ptr<File> real, int delay_ms)
      : ForwardingFile(std::move(real)), delay_ms_(delay_ms) {}
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
    return real_->ReadAt(offset, buf, n);
  }

 private:
  int delay_ms_;
};

class StatelessFile : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  std::optional<FileState> State() override { return std::nullopt; }
};

class EmptiedFile : public ForwardingFile {
 public:
  EmptiedFile(std::unique_ptr<File> real, int whole_reads, int64_t keeps)
      : ForwardingFile(std::move(real)), whole_reads_(whole_reads), keeps_(keeps) {}
  // After the whole reads, a read is clipped to the bytes kept: with keeps_ at 100, 50 bytes at 80
  // become 20, and a read at 100 gives 0, a success without bytes. Length still gives the real
  // length.
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    if (whole_reads_-- > 0) return real_->ReadAt(offset, buf, n);
    return offset >= keeps_ ? 0 : real_->ReadAt(offset, buf, std::min(n, keeps_ - offset));
  }

 private:
  int whole_reads_;
  int64_t keeps_;
};

class FailingReadsFile : public ForwardingFile {
 public:
  // A bad_reads of 0 becomes -1, because a count that has run down to 0 means the failures are
  // over.
  FailingReadsFile(std::unique_ptr<File> real, int64_t from, bool fail_length, int good_reads,
                   int bad_reads)
      : ForwardingFile(std::move(real)),
        from_(from),
        fail_length_(fail_length),
        good_reads_(good_reads),
        bad_reads_(bad_reads > 0 ? bad_reads : -1) {}
  std::optional<int64_t> Length() override { return fail_length_ ? std::nullopt : real_->Length(); }
  // A read fails when it would give a byte at or past from_, until bad_reads_ have failed.
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    // Where the read would really end: 4096 bytes at 0 of a 100-byte file reach 100, so with from_
    // at 100 it goes through. The inner file is asked, so fail_length has no effect here.
    const int64_t reach = std::min(offset + n, real_->Length().value_or(offset + n));
    // The countdown stands first so that it takes in every read, even one that ends before from_.
    // With good_reads_ at 2, the third read is the first that can fail.
    if (good_reads_-- <= 0 && bad_reads_ != 0 && reach > from_) {
      if (bad_reads_ > 0) --bad_reads_;
      return std::nullopt;
    }
    return real_->ReadAt(offset, buf, n);
  }

 private:
  int64_t from_;
  bool fail_length_;
  int good_reads_;
  int bad_reads_;  // -1: no end
};

class FailingChangesFile : public ForwardingFile {
 public:
  FailingChangesFile(std::unique_ptr<File> real, bool truncates, bool commits)
      : ForwardingFile(std::move(real)), truncates_(truncates), commits_(commits) {}
  bool Truncate(int64_t length) override { return !truncates_ && real_->Truncate(length); }
  bool Commit() override { return !commits_ && real_->Commit(); }

 private:
  bool truncates_, commits_;
};

class NotingFile : public ForwardingFile {
 public:
  NotingFile(std::unique_ptr<File> real, std::vector<std::string>* changes)
      : ForwardingFile(std::move(real)), changes_(changes) {}
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    changes_->push_back("write");
    return real_->WriteAt(offset, buf, n);
  }
  bool Truncate(int64_t length) override {
    changes_->push_back("truncate");
    return real_->Truncate(length);
  }
  bool Commit() override {
    changes_->push_back("commit");
    return real_->Commit();
  }

 private:
  std::vector<std::string>* changes_;
};

class StaleLengthFile : public ForwardingFile {
 public:
  StaleLengthFile(std::unique_ptr<File> real, int64_t length, int* looks)
      : ForwardingFile(std::move(real)), length_(length), looks_(looks) {}
  // At a count of 2, two calls give length_ and the third the true length; -1 is never changed.
  // Handles share the count, and reads and State still show the file as it is.
  std::optional<int64_t> Length() override {
    if (*looks_ == 0) return real_->Length();
    if (*looks_ > 0) --*looks_;
    return length_;
  }

 private:
  int64_t length_;
  int* looks_;
};

// An empty part must not match: find would place it at the start of every path and so turn on
// every unset fault.
bool Holds(const std::string& path, const std::string& part) {
  return !part.empty() && path.find(part) != std::string::npos;
}

}  // namespace

OpenResult FaultyFileSystem::Open(const std::string& path, Access access, Share share) {
  // Since opens grows only on a refusal, a limit of 2 refuses two opens and lets the third
  // through. Refused opens return before the watch, so watched does not list them.
  if (Holds(path, fail_opens_of) && (fail_opens_times == 0 || opens < fail_opens_times)) {
    ++opens;
    return {nullptr, open_failure};
  }
  OpenResult opened = SystemFileSystem().Open(path, access, share);
  if (Holds(path, watch)) watched.push_back(opened.file != nullptr);
  if (opened.file != nullptr) opened.file = Faulty(path, std::move(opened.file));
  return opened;
}

std::unique_ptr<File> FaultyFileSystem::Faulty(const std::string& path,
                                               std::unique_ptr<File> file) {
  // Innermost, so that it notes what the faults below let through to the disk.
  if (Holds(path, note_changes_of)) file = std::make_unique<NotingFile>(std::move(file), &changes);
  if (Holds(path, fail_writes_to)) {
    file = std::make_unique<ShortWritingFile>(std::move(file), &write_budget);
  }
  // The count moves only for matching paths and before the comparison, so the first such open is 1
  // and an empty_reads_on_open of 0 picks none.
  if (Holds(path, empty_reads_of) && ++empty_reads_opens == empty_reads_on_open) {
    file = std::make_unique<EmptiedFile>(std::move(file), empty_reads_after, empty_keeps);
  }
  const bool truncates = Holds(path, fail_truncates_of), commits = Holds(path, fail_commits_of);
  if (truncates || commits) {
    file = std::make_unique<FailingChangesFile>(std::move(file), truncates, commits);
  }
  if (Holds(path, fail_reads_of) &&
      (++fail_reads_opens == fail_reads_on_open || fail_reads_on_open == 0)) {
    file = std::make_unique<FailingReadsFile>(std::move(file), fail_reads_from, fail_length,
                                              reads_before_failing, reads_failing);
  }
  if (Holds(path, fail_states_of)) file = std::make_unique<StatelessFile>(std::move(file));
  if (Holds(path, slow_reads_of)) {
    file = std::make_unique<SlowReadsFile>(std::move(file), read_delay_ms);
  }
  if (Holds(path, stale_length_of)) {
    // Taken through the layers already on, so a length that fail_length withholds is kept as 0.
    // Later handles get this same value, even if the file has grown.
    if (!stale_length) stale_length = file->Length().value_or(0);
    file = std::make_unique<StaleLengthFile>(std::move(file), *stale_length, &stale_looks);
  }
  return file;
}

Replacement FaultyFileSystem::CreateReplacement(const std::string& path,
                                                const std::string& suffix) {
  // fail_opens_times is not looked at here: every replacement of a matching path is refused, and
  // each refusal raises the count that Open compares with its limit.
  if (Holds(path, fail_opens_of)) {
    ++opens;
    return {};
  }
  Replacement made = SystemFileSystem().CreateReplacement(path, suffix);
  if (made.file != nullptr) made.file = Faulty(made.path, std::move(made.file));
  return made;
}

bool FaultyFileSystem::SameFile(const std::string& a, const std::string& b) {
  return SystemFileSystem().SameFile(a, b);
}

bool FaultyFileSystem::CreateEmpty(const std::string& path) {
  return SystemFileSystem().CreateEmpty(path);
}
Creation FaultyFileSystem::CreateNew(const std::string& path) {
  if (Holds(path, fail_creates_of)) return Creation::kFailed;
  return SystemFileSystem().CreateNew(path);
}
bool FaultyFileSystem::FileExists(const std::string& path) {
  return SystemFileSystem().FileExists(path);
}
PathInfo FaultyFileSystem::Inspect(const std::string& path) {
  return SystemFileSystem().Inspect(path);
}
bool FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // The target is matched, not the source; a refused rename leaves both files untouched.
  return !Holds(to, fail_renames_to) && SystemFileSystem().Rename(from, to);
}
bool FaultyFileSystem::Remove(const std::string& path) { return SystemFileSystem().Remove(path); }
bool FaultyFileSystem::SyncDirectory(const std::string& path) {
  return !Holds(path, fail_syncs_of) && SystemFileSystem().SyncDirectory(path);
}

}  // namespace trovex::testing
