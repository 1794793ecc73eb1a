/*
 * Keeps a disk in memory and logs its changes in order, so that the contents a power cut could
 * leave behind can be laid out and checked. Names map to inode numbers and inodes to bytes; file
 * handles and the calls on paths change both through Note, which applies an operation at once and
 * appends it to the log. EachCrashState then takes a prefix of that log, drops or tears operations
 * that no sync covers, and replays the rest over the disk given at construction. Now gives the
 * contents without any cut.
 */
#include "tests/crash_file_system.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace trovex::testing {

namespace {

constexpr int64_t kPage = 4096;

// Brings the spellings of a path to one map key: A\B//C/ becomes A/B/C, and a lone slash stays.
// Dots are not resolved, so ./A and A remain two different names.
std::string Normal(const std::string& path) {
  std::string out;
  for (char c : path) {
    const char d = c == '\\' ? '/' : c;
    if (d == '/' && !out.empty() && out.back() == '/') continue;
    out += d;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Expects a path that has been through Normal: A/B gives A, /A gives /, and a bare A gives a dot.
std::string Folder(const std::string& normal) {
  const size_t slash = normal.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : normal.substr(0, slash);
}

}  // namespace

class CrashFileSystem::NotedFile final : public File {
 public:
  NotedFile(CrashFileSystem* fs, int inode) : fs_(fs), inode_(inode) {}
  std::optional<int64_t> Length() override { return static_cast<int64_t>(Bytes().size()); }
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    const std::string& bytes = Bytes();
    const auto size = static_cast<int64_t>(bytes.size());
    // Must come before the subtraction below, which would give a negative count for an offset past
    // the end.
    if (offset >= size) return 0;
    const int64_t got = std::min(n, size - offset);
    std::copy_n(bytes.data() + offset, got, buf);
    return got;
  }
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    fs_->Note({.kind = Op::kWrite, .inode = inode_, .offset = offset, .bytes = {buf, buf + n}});
    return true;
  }
  bool Truncate(int64_t length) override {
    fs_->Note({.kind = Op::kTruncate, .inode = inode_, .offset = length});
    return true;
  }
  bool Commit() override {
    fs_->Note({.kind = Op::kSync, .inode = inode_});
    return true;
  }
  // Nothing writes these files but the run itself: a file's state is its number and length.
  std::optional<FileState> State() override {
    return FileState{.number = static_cast<uint64_t>(inode_),
                     .size = static_cast<int64_t>(Bytes().size())};
  }

 private:
  // Looked up by inode at each use, so a handle keeps reading and writing the same contents after
  // its name is renamed, replaced or removed; Apply never erases an inode's bytes.
  const std::string& Bytes() { return fs_->inodes_[inode_]; }
  // Not owned: the file system must outlive the handles it gives out.
  CrashFileSystem* fs_;
  int inode_;
};

CrashFileSystem::CrashFileSystem(const DiskState& disk) {
  for (const auto& [path, bytes] : disk) {
    names_[Normal(path)] = next_inode_;
    inodes_[next_inode_++] = bytes;
  }
  // The starting disk counts as durable: every crash state is replayed from these copies, which
  // must be taken before the first operation.
  initial_names_ = names_;
  initial_inodes_ = inodes_;
}

namespace {

// Applies one operation to a disk's names and contents. pages < 0: whole; else only the
// write's first `pages` pieces (cut at page boundaries), and when `ahead`, the file's new
// length first, its bytes zeros.
template <typename Op>
void Apply(const Op& op, std::map<std::string, int>& names, std::map<int, std::string>& inodes,
           int pages = -1, bool ahead = false) {
  switch (op.kind) {
    case Op::kWrite: {
      std::string& bytes = inodes[op.inode];
      const int64_t end = op.offset + static_cast<int64_t>(op.bytes.size());
      if (ahead && static_cast<int64_t>(bytes.size()) < end) bytes.resize(end, '\0');
      int64_t stop = end;
      if (pages >= 0) {
        int64_t cut = op.offset;
        // A write of 5000 bytes at offset 4000 ends at 9000 and is cut at 4096, 8192 and 9000, so
        // one page piece is only its first 96 bytes.
        for (int p = 0; p < pages && cut < end; ++p) cut = std::min(end, (cut / kPage + 1) * kPage);
        stop = cut;
      }
      // With no pieces to copy, a write running ahead has still grown the file above; otherwise
      // the file stays untouched.
      if (stop <= op.offset) break;
      if (static_cast<int64_t>(bytes.size()) < stop) bytes.resize(stop, '\0');
      std::copy(op.bytes.begin(), op.bytes.begin() + (stop - op.offset), bytes.begin() + op.offset);
      break;
    }
    case Op::kTruncate:
      inodes[op.inode].resize(op.offset, '\0');
      break;
    case Op::kLink:
      names[op.name] = op.inode;
      break;
    case Op::kUnlink:
      names.erase(op.name);
      break;
    case Op::kRename:
      if (auto it = names.find(op.name); it != names.end()) {
        const int inode = it->second;
        names.erase(it);
        names[op.to] = inode;
      }
      break;
    case Op::kSync:
    case Op::kSyncFolder:
      break;
  }
}

// The number of pieces a write falls into at page boundaries.
int64_t Pieces(int64_t offset, int64_t size) {
  // For 5000 bytes at offset 4000 this is 8999 / 4096 - 4000 / 4096 + 1 = 2 - 0 + 1 = 3.
  if (size <= 0) return 0;
  return (offset + size - 1) / kPage - offset / kPage + 1;
}

}  // namespace

void CrashFileSystem::Note(Op op) {
  // Applied before the move below empties the operation.
  Apply(op, names_, inodes_);
  ops_.push_back(std::move(op));
}

int CrashFileSystem::Inode(const std::string& path) const {
  auto it = names_.find(Normal(path));
  return it == names_.end() ? -1 : it->second;
}

int CrashFileSystem::NewFile(const std::string& path) {
  const std::string normal = Normal(path);
  const int inode = next_inode_++;
  inodes_[inode] = "";
  Note({.kind = Op::kLink, .inode = inode, .folder = Folder(normal), .name = normal});
  return inode;
}

// Access and sharing are ignored, so several handles may be open on one file at once.
OpenResult CrashFileSystem::Open(const std::string& path, Access, Share) {
  const int inode = Inode(path);
  if (inode < 0) return {nullptr, OpenFailure::kOther};
  return {std::make_unique<NotedFile>(this, inode), OpenFailure::kNone};
}

bool CrashFileSystem::CreateEmpty(const std::string& path) {
  const int inode = Inode(path);
  if (inode < 0) {
    NewFile(path);
  } else {
    // The inode is kept, so open handles see the file emptied, and a crash state may still hold
    // the old bytes if the truncation is lost.
    Note({.kind = Op::kTruncate, .inode = inode, .offset = 0});
  }
  return true;
}

Creation CrashFileSystem::CreateNew(const std::string& path) {
  if (Inode(path) >= 0) return Creation::kThere;
  NewFile(path);
  return Creation::kMade;
}

bool CrashFileSystem::FileExists(const std::string& path) { return Inode(path) >= 0; }

PathInfo CrashFileSystem::Inspect(const std::string& path) {
  const int inode = Inode(path);
  if (inode >= 0) {
    return {.exists = true,
            .regular = true,
            .readable = true,
            .writable = true,
            .size = static_cast<int64_t>(inodes_.at(inode).size()),
            .owner = std::nullopt};
  }
  // A folder exists only through the files somewhere below it. The slash at the end keeps A from
  // being found through AB/C.
  const std::string folder = Normal(path) + "/";
  for (const auto& [name, unused] : names_) {
    if (name.rfind(folder, 0) == 0) {
      return {.exists = true, .directory = true, .writable = true, .owner = std::nullopt};
    }
  }
  return {};
}

bool CrashFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string a = Normal(from), b = Normal(to);
  if (Inode(a) < 0 || Folder(a) != Folder(b)) return false;
  Note({.kind = Op::kRename, .inode = Inode(a), .folder = Folder(b), .name = a, .to = b});
  return true;
}

bool CrashFileSystem::Remove(const std::string& path) {
  const std::string normal = Normal(path);
  if (Inode(normal) >= 0) Note({.kind = Op::kUnlink, .folder = Folder(normal), .name = normal});
  return true;
}

bool CrashFileSystem::SyncDirectory(const std::string& path) {
  Note({.kind = Op::kSyncFolder, .folder = Normal(path.empty() ? "." : path)});
  return true;
}

Replacement CrashFileSystem::CreateReplacement(const std::string& path, const std::string& suffix) {
  const std::string target = Normal(path);
  if (!Inspect(Folder(target)).directory) return {};
  const std::string name =
      target + (suffix.empty() ? ".new" + std::to_string(++replacements_) : suffix);
  // A leftover of that name is unlinked first, so the new file gets an inode of its own instead of
  // the old one's bytes.
  Remove(name);
  const int inode = NewFile(name);
  return {std::make_unique<NotedFile>(this, inode), name, target};
}

bool CrashFileSystem::SameFile(const std::string& a, const std::string& b) {
  return Inode(a) >= 0 && Inode(a) == Inode(b);
}

std::optional<std::vector<std::string>> CrashFileSystem::FileNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::string within = Normal(folder);
  for (const auto& [name, unused] : names_) {
    if (Folder(name) == within) names.push_back(name.substr(name.rfind('/') + 1));
  }
  return names;
}

DiskState CrashFileSystem::Now() const {
  DiskState disk;
  for (const auto& [name, inode] : names_) disk[name] = inodes_.at(inode);
  return disk;
}

// The result counts operations up to and including the sync, so it can be passed as `after`: a
// sync at index 4 gives 5, and 0 means none was found. The search goes by the inode that has the
// name now, so a sync made before a rename counts too.
int CrashFileSystem::LastSyncOf(const std::string& path) const {
  const auto it = names_.find(Normal(path));
  if (it == names_.end()) return 0;
  for (int i = static_cast<int>(ops_.size()); i > 0; --i) {
    if (ops_[i - 1].kind == Op::kSync && ops_[i - 1].inode == it->second) return i;
  }
  return 0;
}

// One way a power cut may leave a stream of unsynced operations: the first `kept` whole, and
// the next one in `pages` pieces (none: -1), with its new length ahead of its bytes or not.
struct CrashFileSystem::Choice {
  int kept;
  int pages = -1;
  bool ahead = false;
};

// The cut falls after the first `after` operations, which must not exceed the log's length.
// Streams lose their tails independently, so visit is called for each combination of their
// choices, and equal contents may come up more than once.
void CrashFileSystem::EachCrashState(int after, Persistence persistence,
                                     const std::function<void(const DiskState&)>& visit) const {
  // Each stream's operations that no later sync (before the cut) covers.
  std::map<std::string, std::vector<int>> unsynced;
  for (int i = 0; i < after; ++i) {
    std::vector<int>& stream = unsynced[ops_[i].Stream()];
    // A sync settles what came before it in its own stream only; the emptied stream still has one
    // choice, which leaves the product unchanged.
    if (ops_[i].Syncs()) {
      stream.clear();
    } else {
      stream.push_back(i);
    }
  }
  // Every way each stream may be left.
  std::vector<std::pair<const std::vector<int>*, std::vector<Choice>>> streams;
  size_t states = 1;
  for (const auto& [key, ops] : unsynced) {
    std::vector<Choice> choices;
    for (int kept = 0; kept <= static_cast<int>(ops.size()); ++kept) {
      choices.push_back({kept});
      if (kept == static_cast<int>(ops.size())) break;
      const Op& next = ops_[ops[kept]];
      if (next.kind != Op::kWrite) continue;
      const int pieces =
          static_cast<int>(Pieces(next.offset, static_cast<int64_t>(next.bytes.size())));
      // All pieces together equal the choice with one more operation kept, so they are left out
      // here. A lone write of three pieces gives four choices: none, one, two or all; running
      // ahead adds three more, with zero, one or two pieces.
      for (int p = 1; p < pieces; ++p) choices.push_back({kept, p});
      if (persistence == Persistence::kSizeAhead) {
        for (int p = 0; p < pieces; ++p) choices.push_back({kept, p, true});
      }
    }
    states *= choices.size();
    streams.push_back({&ops, std::move(choices)});
  }
  if (states > 200000) throw std::runtime_error("too many crash states to lay out");

  std::vector<size_t> pick(streams.size(), 0);
  for (size_t n = 0; n < states; ++n) {
    // Which operation goes how far: -2 dropped, -1 whole, else in that many pieces.
    std::vector<int> fate(after, -1);
    std::vector<bool> ahead(after, false);
    for (size_t s = 0; s < streams.size(); ++s) {
      const std::vector<int>& ops = *streams[s].first;
      const Choice& c = streams[s].second[pick[s]];
      for (size_t k = c.kept; k < ops.size(); ++k) fate[ops[k]] = -2;
      // Overrides the drop just set for the first operation not kept, which is the one that is
      // torn.
      if (c.pages >= 0 || c.ahead) {
        fate[ops[c.kept]] = std::max(c.pages, 0);
        ahead[ops[c.kept]] = c.ahead;
      }
    }
    // Surviving operations are replayed in log order across all streams, since a rename does
    // nothing unless its source name is there by then.
    std::map<std::string, int> names = initial_names_;
    std::map<int, std::string> inodes = initial_inodes_;
    for (int i = 0; i < after; ++i) {
      if (fate[i] == -2) continue;
      Apply(ops_[i], names, inodes, fate[i], ahead[i]);
    }
    DiskState disk;
    // The brackets matter: a file linked but with no surviving write has no entry in the replayed
    // contents and must come out empty.
    for (const auto& [name, inode] : names) disk[name] = inodes[inode];
    visit(disk);
    // Counts like an odometer with the first stream turning fastest: with 2 and 3 choices, the 6
    // rounds take each pair once.
    for (size_t s = 0; s < streams.size(); ++s) {
      if (++pick[s] < streams[s].second.size()) break;
      pick[s] = 0;
    }
  }
}

}  // namespace trovex::testing
