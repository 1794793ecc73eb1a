// Parsing the last call of the caller log into a CallRecord.
#ifndef TROVEX_CALLERLOG_CALL_PARSER_H_
#define TROVEX_CALLERLOG_CALL_PARSER_H_

#include <cstdint>
#include <string>

#include "calldb/call_record.h"
#include "callerlog/log_reader.h"
#include "platform/file.h"

namespace trovex {

// Reads the log from the start record on: separators and other lines up to the call's first
// line (column 3 "-", no "Off" anywhere) are skipped; the first line gives the date, login
// time, name and speed; the lines after it, up to the end of the file or a line holding
// "Off Normally", are counted into the record. Calls is left as it was.
//
// CallerName "*" means there is no call: no log, start record 0, no first line, an empty name
// or a name without its "(". A log that is there but cannot be opened, or whose reading fails
// anywhere, is a failure that the outcome says, never a call: its counters would be cut short
// for good. CallerName is "*" then too, so that nothing takes the record for a call.
LogOutcome ParseLastCall(FileSystem& files, const std::string& caller_log_path,
                         int32_t start_record, int16_t node, CallRecord* record);
// The same through a caller log the step already holds open: the run's own hold of the log
// serves the search and the parse, with no open of their own.
LogOutcome ParseLastCall(File* log, int32_t start_record, int16_t node, CallRecord* record);
// The same through the reader that found the start: the call's lines come from the block the
// search already holds, and the parse reads no further than the log was measured.
LogOutcome ParseLastCall(LogReader& log, int32_t start_record, int16_t node, CallRecord* record);

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_CALL_PARSER_H_
