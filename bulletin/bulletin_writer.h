// The bulletin: the display file the host shows its callers. The day's latest callers in a
// box-drawn table with the host's "@X" colour codes, the day's totals and a footer, after the
// header file's lines (or "@CLS@" when there is no header file). Code page 437 bytes, every
// line ended by CR LF.
#ifndef TROVEX_BULLETIN_BULLETIN_WRITER_H_
#define TROVEX_BULLETIN_BULLETIN_WRITER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_database.h"
#include "calldb/call_record.h"
#include "config/settings.h"
#include "platform/env.h"
#include "platform/file.h"
#include "textio/text.h"

namespace trovex {

// A number in 4 characters: a sign position (blank or "-") and the digits, right-aligned;
// when that is longer than 4, "%" and its last three characters (1234 gives "%234").
std::string FormatNumberCell(int16_t value);
// The speed without blanks at either end, right-aligned in 6 characters.
std::string FormatBaudCell(const FixedField<6>& baud);

// The header section as the bulletin holds it: every line of the header file as read, however
// many there are, each followed by CR LF, handed to out a block at a time; a Ctrl-Z ends the
// file's data. Gives the number of lines, nullopt when the file could not be read whole.
std::optional<int64_t> CopyHeaderLines(File* header,
                                       const std::function<void(std::string_view)>& out);

// True when line 5 names the bulletin itself: the same path, or another name of the same file.
// The bulletin then has no header lines (and no "@CLS@"): copied into itself, it would grow by
// its own size on every run.
bool HeaderIsBulletin(FileSystem& files, const Settings& settings);

// The frame's rules across the table's 78 columns, with their colour code: the top, a
// separator, the bottom.
enum class FrameRule { kTop, kSeparator, kBottom };
std::string Rule(FrameRule rule);

// The lines of the table, without their CR LF.
std::string CallerRow(const CallRecord& record);
std::string TotalsLine(const CallTotals& totals);
std::vector<std::string> TableTop();
std::vector<std::string> TableBottom(const CallTotals& totals);

enum class BulletinOutcome {
  kWritten,
  kHeld,        // another process held it through all three attempts
  kNotOpened,   // it could not be opened for another reason
  kNotWritten,  // it could not be written whole
  kNotRead,     // the header or the database could not be read whole; the old one is kept
  kKeptFile,    // the path names a file the run reads or keeps: nothing is written
};

// True when the bulletin's path names a file that a run reads or keeps (the configuration,
// the caller log, the TCAN file, the call database, the export's note or an export file):
// writing the bulletin there would destroy it. A header file that is the bulletin is not one
// of them (see HeaderIsBulletin).
bool BulletinIsKeptFile(FileSystem& files, const Settings& settings);

// Rewrites the bulletin: reads the listed callers' records through database (the call
// database as this run holds it, for update after its call; null when it is not held, which
// is kNotRead) and lets it go, then holds the bulletin deny-all (three attempts, about a
// second apart) and replaces it whole, the header copied in, so a run never waits for the
// bulletin while it holds the database; where no new file can take its place, it is written
// in place under the hold. It keeps what the listed rows show (52 bytes a row) and writes the
// bulletin a block at a time.
BulletinOutcome WriteBulletin(const Env& env, const Settings& settings, const CallTotals& totals,
                              std::unique_ptr<File> database);

}  // namespace trovex

#endif  // TROVEX_BULLETIN_BULLETIN_WRITER_H_
