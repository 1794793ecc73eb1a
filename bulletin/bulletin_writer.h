// The bulletin: the display file the host shows its callers. The day's latest callers in a
// box-drawn table with the host's "@X" colour codes, the day's totals and a footer, after the
// header file's lines (or "@CLS@" when there is no header file). Code page 437 bytes, every
// line ended by CR LF.
#ifndef TROVEX_BULLETIN_BULLETIN_WRITER_H_
#define TROVEX_BULLETIN_BULLETIN_WRITER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_database.h"
#include "calldb/call_record.h"
#include "config/settings.h"
#include "platform/env.h"
#include "platform/file.h"
#include "textio/record_file.h"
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
// its own size on every run. bulletin: one look at the bulletin's path, which the header is
// compared with.
bool HeaderIsBulletin(FileSystem& files, const Settings& settings, const FileLook& bulletin);

// The frame's rules across the table's 78 columns, with their colour code: the top, a
// separator, the bottom.
enum class FrameRule { kTop, kSeparator, kBottom };
std::string Rule(FrameRule rule);

// The lines of the table, without their CR LF.
std::string CallerRow(const CallRecord& record);
std::string TotalsLine(const CallTotals& totals);
std::vector<std::string> TableTop();
std::vector<std::string> TableBottom(const CallTotals& totals);

// What a row shows of a record and nothing more: no CallDay, and the security level as the
// number its cell shows. A listing of every caller holds one for each of them from before
// the bulletin is waited for until it is written: 52 bytes a row, not the record's 55.
struct RowCells {
  FixedField<25> CallerName;
  FixedField<6> Baud;
  FixedField<3> Flags;
  int16_t Calls = 0, Security = 0, Uploads = 0, Downloads = 0, Messages = 0, Pages = 0, Minutes = 0;
  int32_t LoginTime = 0;
};
// The bulletin's rows, in the order shown.
using BulletinRows = std::vector<RowCells>;

// What the bulletin shows of the call database: the selection of the latest callers (every
// one where line 9 says so) and what their records show: a pass over the records for the
// selection, then the chosen records read again, a block at a time. A record that the file no
// longer holds is left out. nullopt when the database could not be read whole: a day's
// callers not read are never shown as a day without callers.
std::optional<BulletinRows> ListBulletinRows(const RecordSource& database,
                                             const Settings& settings);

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
// of them (see HeaderIsBulletin). bulletin: one look at the bulletin's path, which each kept
// file is compared with.
bool BulletinIsKeptFile(FileSystem& files, const Settings& settings, const FileLook& bulletin);

// Rewrites the bulletin with rows (ListBulletinRows; nullopt when they could not be read,
// which is kNotRead) and the day's totals: holds the bulletin deny-all (three attempts, about
// a second apart) and replaces it whole, the header copied in; where no new file can take its
// place, it is written in place under the hold. The rows are read before, and the database
// let go, so a run never waits for the bulletin while it holds the database. It writes the
// bulletin a block at a time.
// again, where given, is asked once the bulletin is held after a wait, for the rows and the
// totals as the database holds them now: false where they cannot be read without waiting (a
// node holding the database for writing writes the bulletin after this run).
// why, where given, gets which file and what failed, in the system's words, unless kWritten.
using RowsAgain = std::function<bool(BulletinRows* rows, CallTotals* totals)>;
BulletinOutcome WriteBulletin(const Env& env, const Settings& settings,
                              const std::optional<BulletinRows>& rows, const CallTotals& totals,
                              const RowsAgain& again = nullptr, std::string* why = nullptr);

}  // namespace trovex

#endif  // TROVEX_BULLETIN_BULLETIN_WRITER_H_
