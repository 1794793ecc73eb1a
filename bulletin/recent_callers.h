// Choosing the bulletin's rows: the day's callers, latest login first.
#ifndef TROVEX_BULLETIN_RECENT_CALLERS_H_
#define TROVEX_BULLETIN_RECENT_CALLERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "textio/record_file.h"

namespace trovex {

struct RecentIndexEntry {
  int32_t RecordNumber;
  int32_t LoginTime;
};

// Sorts entries [lo, hi] (0-based) by LoginTime, larger first, with the one quicksort whose
// order for equal login times the bulletins have always shown: callers of the same minute
// come out in its order, not in record order. Only places before wanted are needed: a part of
// the sort that lies wholly at or past them is left unsorted, which changes none before them.
void SortRecentIndex(std::vector<RecentIndexEntry>& index, int32_t lo, int32_t hi,
                     int32_t wanted = INT32_MAX);

// The record numbers of the latest n callers of the call database, latest LoginTime first.
// *n comes back lowered to the record count when it was larger; when it is 0 or below,
// nothing is chosen. database is the call database as the run reads it; nullopt when there is
// none or it cannot be read whole: a day's callers not read are never shown as a day without
// callers.
std::optional<std::vector<int32_t>> SelectRecentCallers(const RecordSource& database, int32_t* n);

}  // namespace trovex

#endif  // TROVEX_BULLETIN_RECENT_CALLERS_H_
