// A file system that fails on purpose: over the real one, it lets a test make an open fail
// with a chosen kind, or a write fail or come short, without a real full disk.
#ifndef TROVEX_TESTS_FAULTY_FILE_SYSTEM_H_
#define TROVEX_TESTS_FAULTY_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace trovex::testing {

class FaultyFileSystem : public FileSystem {
 public:
  OpenResult Open(const std::string& path, Access access, Share share) override;
  bool CreateEmpty(const std::string& path) override;
  Creation CreateNew(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  PathInfo Inspect(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool SyncDirectory(const std::string& path) override;
  Replacement CreateReplacement(const std::string& path, const std::string& suffix) override;
  bool ReplacesOpenFiles() override { return replaces_open_files; }
  std::unique_ptr<TurnClaim> ClaimTurn(const std::string& path) override {
    return SystemFileSystem().ClaimTurn(path);
  }
  bool SameFile(const std::string& a, const std::string& b) override;
  std::optional<std::vector<std::string>> FileNames(const std::string& folder) override {
    if (!fail_listings_of.empty() && folder.find(fail_listings_of) != std::string::npos) {
      return std::nullopt;
    }
    return SystemFileSystem().FileNames(folder);
  }

  std::optional<FreeSpace> SpaceIn(const std::string& folder) override {
    return space ? space : SystemFileSystem().SpaceIn(folder);
  }

  // False: files are written in place, as on a system whose opens refuse a rename.
  bool replaces_open_files = SystemFileSystem().ReplacesOpenFiles();
  // The room every folder has left, when set.
  std::optional<FreeSpace> space;

  // Listings of folders whose path holds this text fail.
  std::string fail_listings_of;
  // Opens of paths holding this text fail with open_failure: the first fail_opens_times of
  // them (0: every one).
  std::string fail_opens_of;
  OpenFailure open_failure = OpenFailure::kOther;
  int fail_opens_times = 0;
  // The first write to a path holding this text that would take it past write_budget bytes
  // written comes short there; later writes go through, as rewriting bytes in place does on
  // a full disk.
  std::string fail_writes_to;
  int64_t write_budget = 0;
  int opens = 0;  // opens of fail_opens_of paths attempted
  // The handle of the empty_reads_on_open-th open (from 1) of a path holding this text reads
  // nothing, as when another node has emptied the file since that open took its length. Its
  // first empty_reads_after reads go through whole, and its first empty_keeps bytes stay: a
  // file that another node cuts short between two passes over it.
  std::string empty_reads_of;
  int empty_reads_on_open = 0;
  int empty_reads_opens = 0;
  int empty_reads_after = 0;
  int64_t empty_keeps = 0;
  // Reads through handles of paths holding this text that would give a byte at or past this
  // offset fail; the length of
  // such a handle cannot be taken when fail_length is set.
  std::string fail_reads_of;
  int64_t fail_reads_from = 0;
  bool fail_length = false;
  // When set, only the handle of that open (from 1) of fail_reads_of paths fails its reads.
  int fail_reads_on_open = 0;
  // Reads through such a handle that go through before its failures begin, and how many
  // fail then (0: every one after), as a passing fault of the disk or the network.
  int reads_before_failing = 0;
  int reads_failing = 0;
  int fail_reads_opens = 0;
  // Looks at the state of files through handles of paths holding this text fail.
  std::string fail_states_of;
  // Reads through handles of paths holding this text each wait this long first, as a read
  // over a network share does.
  std::string slow_reads_of;
  int read_delay_ms = 0;
  // Truncates, or syncs, through handles of paths holding this text fail.
  std::string fail_truncates_of, fail_commits_of;
  // Every write, truncate and sync through handles of paths holding this text is noted in
  // order ("write", "truncate", "commit"), whether it succeeded or not.
  std::string note_changes_of;
  std::vector<std::string> changes;
  // Opens of paths holding this text go through to the real file system; whether each one
  // succeeded is noted in order.
  std::string watch;
  std::vector<bool> watched;
  // Handles of paths holding this text give the length the file had when the first such
  // handle was opened, for stale_looks looks, then the true one: as a share's client serves
  // a length from its cache after another machine has appended (-1 looks: for ever).
  std::string stale_length_of;
  int stale_looks = -1;
  std::optional<int64_t> stale_length;  // unless set, taken at the first such open
  // Directory syncs of paths holding this text fail, renames onto such paths, and new files of
  // such paths cannot be made.
  std::string fail_syncs_of, fail_renames_to, fail_creates_of;

 private:
  // The faults above on an open file of path.
  std::unique_ptr<File> Faulty(const std::string& path, std::unique_ptr<File> file);
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_FAULTY_FILE_SYSTEM_H_
