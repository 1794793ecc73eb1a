#include "app/dry_file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/check_report.h"
#include "platform/replacement_rights.h"
#include "textio/file_replacement.h"

namespace trovex {
namespace {

// The bits of one octal digit of a Unix mode, so that May can compare them directly with the
// shifted mode.
constexpr int kRead = 4, kWrite = 2, kSearch = 1;

int Wanted(Access access) {
  return access == Access::kRead ? kRead : access == Access::kWrite ? kWrite : kRead | kWrite;
}


// The owner's and the group's numbers; -1 where the system has no owners.
int64_t Uid(const PathInfo& info) { return info.owner ? int64_t{info.owner->user} : -1; }
int64_t Gid(const PathInfo& info) { return info.owner ? int64_t{info.owner->group} : -1; }

std::string OwnerText(const PathInfo& info) {
  if (!info.owner) return "";
  return " (owned by " + OwnerNames(*info.owner) + ", mode " + check::ModeText(info.mode) + ")";
}

// Files take whole blocks: with a block of 4096, 5000 bytes count as 8192 and 0 as 0. The block
// must be above 0.
int64_t RoundUp(int64_t bytes, int64_t block) { return (bytes + block - 1) / block * block; }

}  // namespace

class DryFileSystem::DryFile final : public File {
 public:
  DryFile(DryFileSystem* files, std::string path, OpenResult real)
      : files_(files), path_(std::move(path)), real_(std::move(real.file)),
        real_reason_(std::move(real.reason)) {}

  std::optional<int64_t> Length() override {
    if (const Node* node = files_->Known(path_); node && node->loaded) {
      return static_cast<int64_t>(node->bytes.size());
    }
    return Failed(real_ ? real_->Length() : std::nullopt);
  }

  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    const Node* node = files_->Known(path_);
    if (!node || !node->loaded) {
      return Failed(real_ ? real_->ReadAt(offset, buf, n) : std::nullopt);
    }
    const auto size = static_cast<int64_t>(node->bytes.size());
    const int64_t got = std::max<int64_t>(0, std::min(n, size - offset));
    if (got > 0) std::memcpy(buf, node->bytes.data() + offset, got);
    return got;
  }

  bool WriteAt(int64_t offset, const char* buf, int64_t n) override {
    DryOp op(DryOp::Kind::kWrite, path_);
    op.offset = offset;
    op.bytes = n;
    Node* node = Writable(&op);
    if (node == nullptr) return files_->Note(op);
    // A write inside the file leaves its length alone, while 28 bytes at offset 90 of a 100-byte
    // file make it 118. Room is taken before the bytes are touched, so a refused write leaves the
    // content as it was.
    const int64_t end = std::max<int64_t>(op.size_before, offset + n);
    if (!files_->TakeRoom(path_, op.size_before, end)) {
      op.ok = false;
      op.why = "its file system has no room left for it";
      return files_->Note(op);
    }
    // A write that starts past the end leaves zero bytes in the gap.
    if (static_cast<int64_t>(node->bytes.size()) < end) node->bytes.resize(end, '\0');
    std::memcpy(node->bytes.data() + offset, buf, n);
    return files_->Note(op);
  }

  bool Truncate(int64_t length) override {
    DryOp op(DryOp::Kind::kTruncate, path_);
    op.offset = length;
    Node* node = Writable(&op);
    if (node == nullptr) return files_->Note(op);
    // Serves both ways: a shorter length gives blocks back, since the need in TakeRoom is then
    // negative; a longer one takes them and is filled with zero bytes.
    if (!files_->TakeRoom(path_, op.size_before, length)) {
      op.ok = false;
      op.why = "its file system has no room left for it";
      return files_->Note(op);
    }
    node->bytes.resize(length, '\0');
    return files_->Note(op);
  }

  bool Commit() override { return true; }
  // A file this dry run wrote is in its state in memory; any other is the real file's.
  std::optional<FileState> State() override {
    if (const Node* node = files_->Known(path_); node && node->loaded) {
      return FileState{.size = static_cast<int64_t>(node->bytes.size())};
    }
    std::optional<FileState> state = real_ ? real_->State() : std::nullopt;
    if (!state) NoteFailure();
    return state;
  }
  std::string FailureReason() const override {
    return real_ ? real_->FailureReason() : real_reason_;
  }

 private:
  // A real read's (or length's) result, noted when it failed, with the system's reason.
  std::optional<int64_t> Failed(std::optional<int64_t> got) {
    if (!got) NoteFailure();
    return got;
  }

  // A real read, length or look that failed, noted as a read that fails.
  void NoteFailure() {
    DryOp op(DryOp::Kind::kRead, path_);
    op.ok = false;
    const std::string reason = FailureReason();
    op.why = reason.empty() ? "no reason given" : reason;
    files_->Note(op);
  }

  // The file's node, its content in memory from here on; null (op failed) when the real
  // content cannot be read.
  Node* Writable(DryOp* op) {
    Node* node = files_->Known(path_);
    if (node == nullptr) {
      node = &files_->nodes_[files_->Key(path_)];
      node->exists = node->real = true;
      node->info = files_->real_.Inspect(path_);
    }
    if (!node->loaded && !files_->Load(node, real_.get())) {
      op->ok = false;
      op->why = "its content cannot be read";
      return nullptr;
    }
    op->size_before = static_cast<int64_t>(node->bytes.size());
    return node;
  }

  DryFileSystem* files_;
  std::string path_;
  std::unique_ptr<File> real_;  // read without a hold; null for a file the dry run made
  std::string real_reason_;     // why the real file could not be opened for reading
};

// With no user given, this process's user is taken and the system's own answers on rights stand.
DryFileSystem::DryFileSystem(FileSystem& real, std::optional<User> judged)
    : real_(real), own_rights_(!judged.has_value()), user_(judged ? *judged : ThisUser()) {}

DryFileSystem::~DryFileSystem() = default;

// Paths as the system spells them, with "." and doubled slashes gone, so that the run's
// spellings of one file (the work directory with its backslash appended) meet.
std::string DryFileSystem::Key(const std::string& path) const {
  const std::string native = NativePath(path);
  const char separator = NativePath("\\")[0];  // '/' on Linux, '\\' on Windows
  // A leading separator is kept, so that absolute and relative paths stay apart. On Linux
  // "/bbs//./work/" becomes "/bbs/work"; ".." stays in the key as a part and is not resolved.
  std::string key = !native.empty() && (native[0] == '/' || native[0] == '\\')
                        ? std::string(1, separator)
                        : "";
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find_first_of("/\\", start);
    if (end == std::string::npos) end = native.size();
    const std::string part = native.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != separator) key += separator;
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "." : key;
}

// Null means that the dry run has no state of its own for the path, not that the file is missing.
// A file removed or renamed away has a node whose `exists` is false.
DryFileSystem::Node* DryFileSystem::Known(const std::string& path) {
  const auto it = nodes_.find(Key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

PathInfo DryFileSystem::Looked(const std::string& path) {
  if (const Node* node = Known(path)) {
    // The real file is still on disk, so the empty answer must come from here, before the system
    // is asked.
    if (!node->exists) return {};
    PathInfo info = node->info;
    // The rest of the info dates from when the node was made; the size has to follow the bytes
    // written since.
    if (node->loaded) info.size = static_cast<int64_t>(node->bytes.size());
    info.link_target.clear();
    return info;
  }
  PathInfo info = real_.Inspect(path);
  if (!own_rights_ && info.exists) {
    info.readable = May(info, kRead);
    // To make or remove names in a folder a user needs the search right as well as the write
    // right.
    info.writable = May(info, info.directory ? kWrite | kSearch : kWrite);
  }
  return info;
}

bool DryFileSystem::May(const PathInfo& info, int want) const {
  if (!info.owner || user_.uid < 0) return true;  // a system without owners: the open decides
  // Root may read and write whatever the mode says, but to execute a file at least one of its
  // execute bits must be set.
  if (user_.IsRoot()) return (want & kSearch) == 0 || info.directory || (info.mode & 0111) != 0;
  // One class decides, the first that fits: owner, then group, then others. With mode 0640 a
  // member of the group gets the digit 4 and may read but not write; an owner whose digit is too
  // small is not helped by the group's.
  const int shift = Uid(info) == user_.uid ? 6 : user_.InGroup(Gid(info)) ? 3 : 0;
  return ((info.mode >> shift) & want) == static_cast<uint32_t>(want);
}

// Gives "" when the folder would let the name be made, replaced or removed, and otherwise the
// reason. `replaced` is what has the name now; it is null when there is nothing there to take the
// name from.
std::string DryFileSystem::WhyFolderRefuses(const std::string& path, const PathInfo* replaced) {
  const std::string folder = FolderOf(Key(path));
  const std::string shown = folder.empty() ? "." : folder;
  const PathInfo dir = Looked(shown);
  if (!dir.exists) return "its folder " + shown + " does not exist";
  if (!dir.directory) return shown + " is no folder";
  if (!(own_rights_ ? dir.writable : May(dir, kWrite | kSearch))) {
    return "its folder " + shown + " cannot take a new file from " + user_.name + OwnerText(dir);
  }
  // In a folder with the sticky bit only a file's owner (or the folder's) may take its name.
  if ((dir.mode & 01000) != 0 && replaced != nullptr && replaced->exists && !user_.IsRoot() &&
      user_.uid >= 0 && Uid(*replaced) != user_.uid && Uid(dir) != user_.uid) {
    // In a folder of mode 1777 a user can make new files, but taking the name of another user's
    // file is refused here.
    return "its folder " + shown + " keeps each name to its owner (the sticky bit), and " +
           user_.name + " owns neither the folder nor the file there" + OwnerText(*replaced);
  }
  return "";
}

// Charges a file's growth from `from` to `to` bytes to its folder's room, or refuses and leaves
// the room as it was. With blocks of 4096, going from 5000 to 8000 bytes costs nothing and from
// 5000 to 9000 costs 4096. Called with 0 and 0 it just fills the three maps, which must be done
// before files_left_ or block_ is read.
bool DryFileSystem::TakeRoom(const std::string& path, int64_t from, int64_t to) {
  const std::string folder = FolderOf(Key(path));
  if (!room_.count(folder)) {
    const std::optional<FreeSpace> space = real_.SpaceIn(folder);
    // Where the system cannot tell, half the largest number stands for plenty and leaves GiveRoom
    // space to add without overflow.
    room_[folder] = space ? (user_.IsRoot() ? space->bytes_for_root : space->bytes)
                          : std::numeric_limits<int64_t>::max() / 2;
    files_left_[folder] = space ? space->files : std::numeric_limits<int64_t>::max() / 2;
    // A block of 0 would make RoundUp divide by zero.
    block_[folder] = space && space->block > 0 ? space->block : 4096;
  }
  const int64_t block = block_[folder];
  const int64_t need = RoundUp(to, block) - RoundUp(from, block);
  if (need > room_[folder]) return false;
  room_[folder] -= need;
  return true;
}

void DryFileSystem::GiveRoom(const std::string& path, int64_t size) {
  TakeRoom(path, 0, 0);  // the folder's room known
  const std::string folder = FolderOf(Key(path));
  room_[folder] += RoundUp(size, block_[folder]);
}

std::optional<uint32_t> DryFileSystem::MadeWithGroup(const std::string& path) {
  const std::string folder = FolderOf(Key(path));
  const PathInfo dir = Looked(folder.empty() ? "." : folder);
  // A folder with the set-group-ID bit gives its group to new files in it.
  if ((dir.mode & 02000) != 0) {
    return dir.owner ? std::optional<uint32_t>(dir.owner->group) : std::nullopt;
  }
  if (user_.groups.empty()) return std::nullopt;
  return static_cast<uint32_t>(user_.groups[0]);
}

DryFileSystem::Node* DryFileSystem::Make(const std::string& path) {
  const std::optional<uint32_t> gid = MadeWithGroup(path);
  Node& node = nodes_[Key(path)];
  node = Node{};
  node.exists = node.loaded = true;
  node.info.exists = node.info.regular = node.info.readable = node.info.writable = true;
  if (user_.uid >= 0 && gid) node.info.owner = FileOwner{static_cast<uint32_t>(user_.uid), *gid};
  node.info.mode = 0666 & ~user_.umask;
  --files_left_[FolderOf(Key(path))];
  return &node;
}

bool DryFileSystem::Load(Node* node, File* real) {
  const std::optional<int64_t> length = real ? real->Length() : std::nullopt;
  if (length) {
    node->bytes.assign(static_cast<size_t>(*length), '\0');
    node->loaded = real->ReadAt(0, node->bytes.data(), *length) == length;
  }
  // A file this user may write but not read (mode 0222): its bytes are not known, but a
  // write into it succeeds all the same.
  if (!node->loaded && node->info.exists && !node->info.readable) {
    node->bytes.assign(static_cast<size_t>(node->info.size), '\0');
    node->loaded = true;
  }
  return node->loaded;
}

// Gives back op.ok, so that a method can note its operation and return its result in one step.
bool DryFileSystem::Note(DryOp op) {
  ops_.push_back(op);
  return op.ok;
}

OpenResult DryFileSystem::Open(const std::string& path, Access access, Share share) {
  DryOp op(DryOp::Kind::kOpen, path);
  op.access = access;
  const char* verb = access == Access::kRead ? "read" : "write";
  if (const Node* node = Known(path)) {
    if (!node->exists) {
      op.ok = false;
      op.why = "it is no longer there";
      Note(op);
      return {nullptr, OpenFailure::kOther, op.why};
    }
    if (!own_rights_ && !May(node->info, Wanted(access))) {
      op.ok = false;
      op.why = user_.name + " may not " + verb + " it" + OwnerText(node->info);
      Note(op);
      return {nullptr, OpenFailure::kAccessDenied, op.why};
    }
    Note(op);
    return {std::make_unique<DryFile>(this, path, OpenResult{}), OpenFailure::kNone};
  }
  // The real file, probed once for each kind of open: where the run would try again, the
  // answer is the same, and nothing waits.
  const std::string probe = Key(path) + "\n" + std::to_string(static_cast<int>(access)) +
                            std::to_string(static_cast<int>(share));
  auto found = probes_.find(probe);
  if (found == probes_.end()) {
    const OpenResult probed = real_.AskOpen(path, access, share);
    found = probes_.emplace(probe, Probe{probed.failure, probed.reason}).first;
  }
  OpenFailure failure = found->second.failure;
  const PathInfo info = real_.Inspect(path);
  // Judged for another user, that user's rights decide, not this one's: only another
  // process's hold, or a file that is not there, stand as the probe found them.
  if (!own_rights_ && info.exists && (failure == OpenFailure::kNone ||
                                      failure == OpenFailure::kAccessDenied)) {
    failure = May(info, Wanted(access)) ? OpenFailure::kNone : OpenFailure::kAccessDenied;
  }
  if (failure != OpenFailure::kNone) {
    op.ok = false;
    op.found = info;
    // A file that changed under the probe (renamed over, a stale handle) is tried again by
    // the run, as a held one is.
    if (failure == OpenFailure::kSharingViolation || failure == OpenFailure::kLockViolation ||
        failure == OpenFailure::kChangedMeanwhile) {
      const std::string holder = real_.HolderOf(path);
      op.why = "it is held by another process just now" + (holder.empty() ? "" : ": " + holder);
    } else if (failure == OpenFailure::kAccessDenied) {
      op.why = user_.name + " may not " + verb + " it" + OwnerText(info);
    } else if (info.device) {
      op.why = "it names a device, not a file";
    } else if (!info.exists) {
      op.why = "it does not exist";
      op.missing = true;
    } else if (!info.regular) {
      op.why = info.directory ? "it is a folder, not a file" : "it is not a regular file";
    } else {
      op.why = found->second.reason.empty() ? "it cannot be opened" : found->second.reason;
    }
    Note(op);
    return {nullptr, failure,
            found->second.reason.empty() ? op.why : found->second.reason};
  }
  Note(op);
  return {std::make_unique<DryFile>(this, path, real_.Open(path, Access::kRead, Share::kNoHold)),
          OpenFailure::kNone};
}

Creation DryFileSystem::CreateNew(const std::string& path) {
  if (path.empty()) return Creation::kFailed;
  const PathInfo there = Looked(path);
  DryOp op(DryOp::Kind::kCreate, path);
  if (there.device) {
    op.ok = false;
    op.why = "it names a device, where no file can be made";
    Note(op);
    return Creation::kFailed;
  }
  // Whatever has the name already (a folder too) is left, as the real create leaves it.
  if (FileExists(path) || there.exists) return Creation::kThere;
  op.why = WhyFolderRefuses(path, nullptr);
  if (op.why.empty()) {
    TakeRoom(path, 0, 0);
    if (files_left_[FolderOf(Key(path))] <= 0) op.why = "its file system can take no new file";
  }
  op.ok = op.why.empty();
  if (op.ok) Make(path);
  return Note(op) ? Creation::kMade : Creation::kFailed;
}

bool DryFileSystem::CreateEmpty(const std::string& path) {
  if (!FileExists(path)) return CreateNew(path) != Creation::kFailed;
  OpenResult opened = Open(path, Access::kWrite, Share::kDenyAll);
  return opened.file != nullptr && opened.file->Truncate(0);
}

bool DryFileSystem::FileExists(const std::string& path) {
  if (const Node* node = Known(path)) return node->exists;
  return real_.FileExists(path);
}

PathInfo DryFileSystem::Inspect(const std::string& path) { return Looked(path); }

bool DryFileSystem::Rename(const std::string& from, const std::string& to) {
  DryOp op(DryOp::Kind::kRename, to);
  Node* source = Known(from);
  if (source == nullptr && real_.FileExists(from)) {
    source = &nodes_[Key(from)];
    source->exists = source->real = true;
    source->info = real_.Inspect(from);
    if (!Load(source, real_.Open(from, Access::kRead, Share::kNoHold).file.get())) source = nullptr;
  }
  const PathInfo replaced = Looked(to);
  if (source == nullptr || !source->exists) {
    op.why = "the file to rename is not there";
  } else if (replaced.directory) {
    op.why = "a folder has its name";
  } else {
    op.why = WhyFolderRefuses(to, &replaced);
  }
  op.ok = op.why.empty();
  if (!op.ok) return Note(op);
  if (replaced.exists) GiveRoom(to, replaced.size);
  Node moved = std::move(*source);
  moved.real = false;  // no longer the file the disk has under its new name
  *source = Node{};
  nodes_[Key(to)] = std::move(moved);
  return Note(op);
}

bool DryFileSystem::Remove(const std::string& path) {
  // Nothing to remove counts as success and is not noted.
  if (!FileExists(path)) return true;
  DryOp op(DryOp::Kind::kRemove, path);
  const PathInfo info = Looked(path);
  op.why = WhyFolderRefuses(path, &info);
  op.ok = op.why.empty();
  if (op.ok) {
    GiveRoom(path, info.size);
    nodes_[Key(path)] = Node{};
  }
  return Note(op);
}

Replacement DryFileSystem::CreateReplacement(const std::string& path, const std::string& suffix) {
  const PathInfo named = Looked(path);
  const std::string target = named.link_target.empty() ? path : named.link_target;
  const PathInfo old = Looked(target);
  const std::string name = target + (suffix.empty() ? ".trovex-dry" : suffix);
  DryOp op(DryOp::Kind::kReplace, name);
  const PathInfo left = Looked(name);
  const std::string folder = FolderOf(Key(name));
  // The new file takes the old one's group: its owner may give it only a group of its own.
  const std::optional<uint32_t> old_group =
      old.owner ? std::optional<uint32_t>(old.owner->group) : std::nullopt;
  const ReplacementRights rights = DecideReplacementRights(
      {.old = old.exists ? std::optional<ReplacedFile>({.mode = old.mode, .group = old_group})
                         : std::nullopt,
       .umask = user_.umask,
       .made_with_group = MadeWithGroup(name),
       .make_takes_mode = !suffix.empty(),
       .may_give_group = user_.IsRoot() || (old_group && user_.InGroup(*old_group))});
  if (path.empty() || old.device || (old.exists && !old.regular)) {
    op.why = old.device ? "it names a device, where no file can be made"
                        : "the file to replace is not a regular file";
  } else {
    op.why = WhyFolderRefuses(name, left.exists ? &left : nullptr);
  }
  if (op.why.empty() && rights.refused) {
    op.why = "the new file cannot be given the group " + GroupName(*rights.group) + " of " +
             target + ", since " + user_.name + " is not in it";
  }
  if (op.why.empty()) {
    TakeRoom(name, 0, 0);
    if (files_left_[folder] <= 0) op.why = "its file system can take no new file";
  }
  op.ok = op.why.empty();
  if (!Note(op)) return {};
  Node* made = Make(name);
  made->info.mode = rights.mode;
  if (made->info.owner && rights.group) made->info.owner->group = *rights.group;
  return {std::make_unique<DryFile>(this, name, OpenResult{}), name, target};
}

// Two names of files the disk has, written to in memory or not, are one file where the system
// says so: a second spelling (another case on Windows, a link) names the same file.
bool DryFileSystem::SameFile(const std::string& a, const std::string& b) {
  const Node* na = Known(a);
  const Node* nb = Known(b);
  if ((na == nullptr || na->real) && (nb == nullptr || nb->real)) return real_.SameFile(a, b);
  return Key(a) == Key(b) && FileExists(a);
}

std::optional<std::vector<std::string>> DryFileSystem::FileNames(const std::string& folder) {
  std::optional<std::vector<std::string>> names = real_.FileNames(folder);
  if (!names) return names;
  const std::string key = Key(folder.empty() ? "." : folder);
  // Corrects the real listing by the nodes: files the run made are added and those it removed are
  // taken out. For the key "/bbs/a.txt" in the folder "/bbs" the name starts at position 5, past
  // the separator.
  for (const auto& [path, node] : nodes_) {
    const std::string in = FolderOf(path);
    if ((in.empty() ? "." : in) != key) continue;
    const std::string name = path.substr(in.empty() ? 0 : in.size() + 1);
    const auto it = std::find(names->begin(), names->end(), name);
    if (node.exists && it == names->end()) names->push_back(name);
    if (!node.exists && it != names->end()) names->erase(it);
  }
  return names;
}

bool DryFileSystem::SyncDirectory(const std::string& path) {
  // Nothing is there to sync, so this succeeds when the folder exists, the empty path meaning the
  // current one.
  return Looked(path.empty() ? "." : path).directory;
}

}  // namespace trovex
