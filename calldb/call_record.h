// The CallRecord: one caller's day, 55 bytes in the call database, little-endian.
#ifndef TROVEX_CALLDB_CALL_RECORD_H_
#define TROVEX_CALLDB_CALL_RECORD_H_

#include <array>
#include <cstdint>

#include "textio/text.h"

namespace trovex {

constexpr int kCallRecordSize = 55;
using RecordBytes = std::array<char, kCallRecordSize>;

struct CallRecord {
  FixedField<25> CallerName;  // "*" in a parsed record: no call was found
  int16_t CallDay = 0;        // day number of the caller's first call of the day
  int32_t LoginTime = 0;      // seconds since midnight of the latest login
  int16_t Calls = 0;
  FixedField<6> Baud;
  FixedField<3> Security;
  int16_t Downloads = 0;
  int16_t Uploads = 0;
  int16_t Messages = 0;
  int16_t Pages = 0;
  int16_t Minutes = 0;
  FixedField<3> Flags;  // N; P, A or E; C; a period where no flag is set

  bool operator==(const CallRecord&) const = default;
};

// Each field at its offset: CallerName 0, CallDay 25, LoginTime 27, Calls 31, Baud 33,
// Security 39, Downloads 42, Uploads 44, Messages 46, Pages 48, Minutes 50, Flags 52.
RecordBytes EncodeCallRecord(const CallRecord& record);
CallRecord DecodeCallRecord(const char* bytes);
// The LoginTime alone, for the passes that need nothing else.
int32_t DecodeLoginTime(const char* bytes);
// The fields the day's totals sum (Calls, Downloads, Uploads, Messages, Pages, Minutes and
// Flags), the others left empty: for the passes over every record of the day.
CallRecord DecodeCounters(const char* bytes);

}  // namespace trovex

#endif  // TROVEX_CALLDB_CALL_RECORD_H_
