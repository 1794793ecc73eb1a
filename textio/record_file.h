// Record files: records of one fixed size back to back, no header, numbered from 1.
// Record n occupies the bytes (n - 1) * size to n * size - 1. A trailing piece shorter than a
// record is no record.
#ifndef TROVEX_TEXTIO_RECORD_FILE_H_
#define TROVEX_TEXTIO_RECORD_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "textio/read_block.h"

namespace trovex {

// Where a pass reads a record file's bytes: the open file, or the bytes of the whole file that
// its holder read once and keeps (a view, valid until the holder changes the file). Reads
// give what the file's reads would; with neither there is no file, and every read fails.
class RecordSource {
 public:
  RecordSource(File* file) : file_(file) {}  // NOLINT: an open file is read as it is
  explicit RecordSource(std::string_view bytes) : bytes_(bytes) {}

  // Whether there is a file to read at all.
  bool there() const { return bytes_ || file_ != nullptr; }
  std::optional<int64_t> Length() const;
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) const;
  // The bytes, where they are in memory: a scan takes its records there without a copy.
  const std::optional<std::string_view>& bytes() const { return bytes_; }

 private:
  File* file_ = nullptr;
  std::optional<std::string_view> bytes_;
};

// The number of whole records; nullopt when there is no file or its length cannot be taken,
// which no count of records is.
std::optional<int64_t> RecordCount(const RecordSource& source, int size);

// True when all size bytes of record n were read.
bool ReadRecord(const RecordSource& source, int64_t n, int size, char* out);

// Writes record n; n may be one past the last record, which extends the file.
bool WriteRecord(File* file, int64_t n, int size, const char* bytes);

// Reads records 1 to count in order, a block of many records per read, so that a pass over
// a large file costs a few reads rather than one per record; bytes in memory are read where
// they lie.
class RecordScanner {
 public:
  RecordScanner(const RecordSource& source, int size, int64_t count);
  // The next record's bytes, valid until the next call; null after the last record, when
  // the file has ended early (another node emptied it) or when a read failed. number() is
  // its record number.
  const char* Next();
  int64_t number() const { return number_; }
  // A read failed: the records after number() were not read, which is not their absence.
  bool failed() const { return failed_; }

 private:
  RecordSource source_;
  int size_;
  int64_t count_;
  int64_t number_ = 0;
  ReadBlock block_;
  int64_t block_first_ = 1;  // record number of the block's first record
  int64_t block_records_ = 0;
  bool failed_ = false;
};

}  // namespace trovex

#endif  // TROVEX_TEXTIO_RECORD_FILE_H_
