// The nodes' locks on a shared file: which bytes they lock and which locks each kind of open
// takes. Nodes of one board coordinate through nothing else, and a Linux node and a Windows
// node on one network share see each other's byte-range locks, not each other's share modes:
// these bytes are a wire format between them, defined here once for both systems' files.
#ifndef TROVEX_PLATFORM_LOCK_LAYOUT_H_
#define TROVEX_PLATFORM_LOCK_LAYOUT_H_

#include <cstdint>

#include "platform/file.h"

namespace trovex {

struct ByteRange {
  int64_t start = 0, length = 0;
};

// The holds: every byte before 2^62, far past the end of any file here, so that a hold keeps
// the whole file however long it grows. Locks of other programs on the whole file meet them.
constexpr ByteRange kHolds = {0, int64_t{1} << 62};

// The writers' turn, the byte right after the holds (SQLite's pending byte): a writer waiting
// for the file locks it exclusively, through an open of its own, and a reader that gives way
// locks it shared beside its hold and lets it go at once, so that while a writer waits no new
// reader gets in.
constexpr ByteRange kTurn = {kHolds.start + kHolds.length, 1};

// The holds and the turn together, for a system whose locks merge and split, which takes a
// reader's hold and its turn in one lock: so the turn lies right after the holds.
static_assert(kTurn.start == kHolds.start + kHolds.length);
constexpr ByteRange kHoldsAndTurn = {kHolds.start, kHolds.length + kTurn.length};

// What an open does with the locks right after the system has opened the file, never waiting:
// refused (the open fails) when another open's lock is in the way.
enum class HoldStep {
  kNothing,           // no lock, no question: the open keeps nobody out
  kExclusive,         // an exclusive lock on the holds, kept until the close
  kShared,            // a shared lock on the holds, kept: no writer changes the file meanwhile
  kSharedGivingWay,   // kShared, and refused while a writer has claimed the turn
  kAskExclusiveOnly,  // refused while another holds the file exclusively; holds nothing after
};

// The step each kind of open takes. Write access changes the step of kDenyAll and
// kCompatibility alone: an open of another mode holds as its readers do.
constexpr HoldStep HoldFor(Access access, Share share) {
  switch (share) {
    case Share::kNoHold:
      return HoldStep::kNothing;
    case Share::kDenyNone:
      return HoldStep::kAskExclusiveOnly;
    case Share::kDenyWriteYielding:
      return HoldStep::kSharedGivingWay;
    case Share::kDenyWrite:
      return HoldStep::kShared;
    case Share::kDenyAll:
    case Share::kCompatibility:
      return HoldsExclusively(access, share) ? HoldStep::kExclusive : HoldStep::kShared;
  }
  return HoldStep::kNothing;
}

// Whether, once the step is taken, the open makes sure that the path still names the file it
// holds, refusing it as kChangedMeanwhile where not. A file renamed over between the open and
// its hold (another node replacing the bulletin) is no longer the file of that name: an
// exclusive hold of it would keep nobody out, and what the open wrote there would be lost. A
// reader of the old file reads what it would have read a moment earlier, whole.
constexpr bool ConfirmsName(HoldStep step) { return step == HoldStep::kExclusive; }

}  // namespace trovex

#endif  // TROVEX_PLATFORM_LOCK_LAYOUT_H_
