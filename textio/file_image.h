// A file held for update and read whole once, its reads then served from memory: the passes
// of a run over the call database (the day check, the caller search with its totals, the
// export, the bulletin's selection and rows) cost no further reads, each of which is a round
// trip on a network share.
#ifndef TROVEX_TEXTIO_FILE_IMAGE_H_
#define TROVEX_TEXTIO_FILE_IMAGE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace trovex {

class FileImage final : public File {
 public:
  // Reads *file to its end when it holds at most max_bytes, and takes it over; null when it
  // holds more (or says it does) or a read failed, *file then left as it was. The end is where
  // the reads end, the length the system gives only a guess at it: a share's client may serve
  // one from before another machine's append. Only for a file this process holds
  // exclusively, which nobody else changes while the image lives.
  static std::unique_ptr<FileImage> Load(std::unique_ptr<File>* file, int64_t max_bytes);

  std::optional<int64_t> Length() override;
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override;
  // Written through to the file, and into the image once the file has taken them. After a
  // write or a cut that failed, what the file holds is not known: reads go to the file again.
  bool WriteAt(int64_t offset, const char* buf, int64_t n) override;
  bool Truncate(int64_t length) override;
  bool Commit() override { return file_->Commit(); }
  std::string FailureReason() const override { return file_->FailureReason(); }
  std::optional<std::string_view> InMemory() override;

 private:
  FileImage(std::unique_ptr<File> file, std::unique_ptr<char[]> bytes, int64_t size, int64_t room)
      : file_(std::move(file)), bytes_(std::move(bytes)), size_(size), room_(room) {}
  // Makes the image end bytes long at least.
  void Grow(int64_t end);

  std::unique_ptr<File> file_;
  // The file's bytes, in room_ bytes of memory of which only those written are touched.
  std::unique_ptr<char[]> bytes_;
  int64_t size_, room_;
  bool known_ = true;  // bytes_ is what the file holds
};

}  // namespace trovex

#endif  // TROVEX_TEXTIO_FILE_IMAGE_H_
