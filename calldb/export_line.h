// The lines of the daily export files (mm-dd-yy.CDF): a line per caller record and a totals
// line per exported day, comma-delimited. Other tools read these files, and so do the late
// call's check and the history, so the line is defined here once, for the writer and for
// every reader: its fields in their order, each a quoted text (a quote inside it doubled), a
// number (a 16-bit counter in decimal, a minus sign before it where it wrapped) or a flag (its
// letter, or a blank, quoted). The lines go out without their CR LF, which the export adds.
#ifndef TROVEX_CALLDB_EXPORT_LINE_H_
#define TROVEX_CALLDB_EXPORT_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/call_database.h"
#include "calldb/call_record.h"
#include "textio/text.h"

namespace trovex {

// One field of a line: what it holds, and the most bytes of text written into it before its
// quotes are doubled (a longer text is cut there), so that every line has a longest length.
struct ExportField {
  enum class Kind { kText, kNumber, kFlag } kind;
  size_t widest_text = 0;  // kText
  char letter = ' ';       // kFlag: written when the flag is set, a blank when it is not
};

// The fields of a record line, in their order: where kRecordLayout describes each.
enum RecordField : size_t {
  kNameField,  // the caller's trimmed name
  kCallsField,
  kDayField,        // the exported day, mm-dd-yy
  kLoginTimeField,  // the latest login, hh:mm
  kBaudField,       // trimmed
  kSecurityField,   // trimmed
  kUploadsField,
  kDownloadsField,
  kMessagesField,
  kPagesField,
  kMinutesField,
  kCarrierLostField,
  kPasswordFailField,
  kNewUserField,
  kRecordFields
};

// The fields of a totals line: the title, "TOTALS FOR " and the day, then nine numbers.
enum TotalsField : size_t {
  kTotalsTitleField,
  kTotalCallsField,
  kTotalMinutesField,
  kTotalUploadsField,
  kTotalDownloadsField,
  kTotalMessagesField,
  kTotalPagesField,
  kCarrierLostCountField,
  kPasswordFailCountField,
  kNewUserCountField,
  kTotalsFields
};

constexpr std::string_view kTotalsTitle = "TOTALS FOR ";
constexpr size_t kExportDayBytes = 8;  // mm-dd-yy
constexpr size_t kLoginTimeBytes = 5;  // hh:mm

template <typename Text>
struct TextBytes;
template <size_t N>
struct TextBytes<FixedField<N>> {
  static constexpr size_t value = N;
};

constexpr ExportField ExportText(size_t widest) { return {ExportField::Kind::kText, widest}; }
constexpr ExportField kExportNumber{ExportField::Kind::kNumber};
constexpr ExportField ExportFlag(char letter) { return {ExportField::Kind::kFlag, 0, letter}; }

inline constexpr ExportField kRecordLayout[kRecordFields] = {
    ExportText(TextBytes<decltype(CallRecord::CallerName)>::value),
    kExportNumber,
    ExportText(kExportDayBytes),
    ExportText(kLoginTimeBytes),
    ExportText(TextBytes<decltype(CallRecord::Baud)>::value),
    ExportText(TextBytes<decltype(CallRecord::Security)>::value),
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    ExportFlag('C'),
    ExportFlag('P'),
    ExportFlag('N'),
};

inline constexpr ExportField kTotalsLayout[kTotalsFields] = {
    ExportText(kTotalsTitle.size() + kExportDayBytes),
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
    kExportNumber,
};

// The record's line and the totals line of the exported day. day is its mm-dd-yy: no more
// than those 8 bytes of it are written.
void AppendExportRecordLine(const CallRecord& record, std::string_view day, std::string* out);
std::string ExportRecordLine(const CallRecord& record, std::string_view day);
std::string ExportTotalsLine(const CallTotals& totals, std::string_view day);

// A record line read back: its texts as they stand in it (quotes undoubled), its numbers as
// the counters they were, its flags set where they hold their letter.
struct ExportedRecord {
  std::string name, day, login_time, baud, security;
  int16_t calls = 0, uploads = 0, downloads = 0, messages = 0, pages = 0, minutes = 0;
  bool carrier_lost = false, password_failed = false, new_user = false;
};

// A totals line read back; day is what follows "TOTALS FOR ".
struct ExportedTotals {
  std::string day;
  CallTotals totals;
};

// What one line of an export reads as. A record line has kRecordFields fields whose numbers
// all read as 16-bit counters, whatever its texts hold; a totals line has kTotalsFields,
// a title that begins with "TOTALS FOR " and numbers that all read. Anything else is kOther:
// a line of another tool, or one cut short.
struct ExportLineRead {
  enum class Kind { kOther, kRecord, kTotals } kind = Kind::kOther;
  ExportedRecord record;  // kRecord
  ExportedTotals totals;  // kTotals
};
ExportLineRead ReadExportLine(std::string_view line);

// Whether an export's line (without its CR LF) is a record line of this call: the caller's
// trimmed name and the call's login time, whatever its count and day. Only the line's head is
// looked at, each field where the writer puts it: the name as it writes it, the count any
// text up to the next comma, the day any 8 bytes between its quotes, then the time as it
// writes it. What follows the time does not matter.
bool IsExportLineOf(std::string_view line, const CallRecord& call);

}  // namespace trovex

#endif  // TROVEX_CALLDB_EXPORT_LINE_H_
