// Reading a file that the sysop or the host rewrites while the nodes run (the configuration,
// the TCAN list, the header): what is taken is one whole state of the file, never one half
// rewritten. A writer that locks the file is waited for, and waits for the read, through the
// read's shared hold (Share::kDenyWrite). A writer that locks nothing (an editor writing the
// file in place) is told by the file's state: a read is taken only where the file's state was
// the same before and after it, and where the file had not changed lately, or had not changed
// over a pause; a file still changing after three looks is not taken at all.
#ifndef TROVEX_TEXTIO_SETTLED_READ_H_
#define TROVEX_TEXTIO_SETTLED_READ_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

// A file whose last write is this many seconds from now or nearer may still be being
// written: an editor writes its save within milliseconds, and a share or a FAT volume may
// date a write up to two seconds early.
constexpr int64_t kLatelySeconds = 2;

// Whether the file's last write is within kLatelySeconds of the clock's now, either way; never
// where the clock does not tell the time. A last write dated far ahead (a share whose server's
// clock runs ahead) is no sign of a writer at work.
bool ChangedLately(const FileState& state, Clock& clock);

// What a reader makes of the file it was given.
enum class ReadStep {
  kFailed,   // a read failed
  kRead,     // read through: taken once the file's state is known to have held over it
  kDecided,  // what was read decides, whatever the rest holds or a rewrite makes of it
};

enum class SettledOutcome {
  kRead,       // one whole state of the file was read (or read enough to decide)
  kNotOpened,  // the open failed: opened says how
  kFailed,     // a read, or a look at the file's state, failed
  kChanging,   // the file changed at every one of three looks, a pause apart
};

struct SettledRead {
  SettledOutcome outcome = SettledOutcome::kFailed;
  OpenResult opened{};   // kNotOpened: the failed open; kRead: the file, still open and held
  FileState state{};     // kRead: the state the file was read in
  std::string reason{};  // kFailed, kChanging: why, in a few words
};

// Opens the file for reading with deny-write, with the bounded retries of the nodes' shared
// files, and hands it to read once it has settled: its state did not change lately, or is
// the state found before the last pause. A read that the file's state changed under is not
// taken; after a pause of 18 ticks the file is looked at and read again, three times in all.
// Nothing is held over a pause. Without a read (an empty function), the settled file is
// handed back unread, to be read later and asked again with StillSettled.
SettledRead ReadSettled(const Env& env, const std::string& path,
                        const std::function<ReadStep(File&)>& read);

// Whether the file, read through since it settled, is still in the state it settled in.
bool StillSettled(File& file, const FileState& settled);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_SETTLED_READ_H_
