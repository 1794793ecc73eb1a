/*
 * Reads the whole call database once into a light index of record number and login time, sorts
 * that index in place as far as needed, and returns the record numbers from its first places.
 */
#include "bulletin/recent_callers.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "calldb/call_database.h"
#include "calldb/call_record.h"
#include "platform/file.h"

namespace trovex {

void SortRecentIndex(std::vector<RecentIndexEntry>& a, int32_t lo, int32_t hi, int32_t wanted) {
  const int32_t pivot = a[lo + (hi - lo) / 2].LoginTime;
  int32_t i = lo;
  int32_t j = hi;
  // Both scans stop at times equal to the pivot, so ties are swapped too: records 1, 2, 3 of one
  // time come out 3, 2, 1.
  do {
    while (a[i].LoginTime > pivot && i < hi) ++i;
    while (a[j].LoginTime < pivot && j > lo) --j;
    if (i > j) break;
    if (i < j) std::swap(a[i], a[j]);
    ++i;
    --j;
  } while (i <= j);
  // Each part is sorted in its own places: one wholly past the wanted ones moves none of them.
  if (lo < j && lo < wanted) SortRecentIndex(a, lo, j, wanted);
  if (i < hi && i < wanted) SortRecentIndex(a, i, hi, wanted);
}

std::optional<std::vector<int32_t>> SelectRecentCallers(const RecordSource& database, int32_t* n) {
  if (!database.there()) return std::nullopt;
  std::vector<RecentIndexEntry> index;
  CallRecordReader reader(database);
  index.reserve(std::max<int64_t>(reader.count(), 0));
  while (const char* bytes = reader.Next()) {
    index.push_back({static_cast<int32_t>(reader.number()), DecodeLoginTime(bytes)});
  }
  // A failed read also ends the loop above, so a partial index has to be dropped here.
  if (reader.failed()) return std::nullopt;
  const auto count = static_cast<int32_t>(index.size());
  *n = std::min(*n, count);
  if (count >= 2) SortRecentIndex(index, 0, count - 1, *n);
  std::vector<int32_t> recent(std::max(*n, 0));
  for (int32_t k = 0; k < *n; ++k) recent[k] = index[k].RecordNumber;
  return recent;
}

}  // namespace trovex
