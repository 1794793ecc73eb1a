// The buffer of a reader that reads a file a block at a time.
#ifndef TROVEX_TEXTIO_READ_BLOCK_H_
#define TROVEX_TEXTIO_READ_BLOCK_H_

#include <cstdint>
#include <memory>

namespace trovex {

// Room for the bytes one read asks for, and no more than the largest read so far. It is never
// filled with zeros first: the read fills what it gives, and nothing else is looked at, so a
// call of a few hundred bytes costs neither a clearing of a whole block nor its pages.
class ReadBlock {
 public:
  char* Room(int64_t n) {
    if (n > capacity_) {
      bytes_ = std::make_unique_for_overwrite<char[]>(n);
      capacity_ = n;
    }
    return bytes_.get();
  }
  const char* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
  int64_t capacity_ = 0;
};

}  // namespace trovex

#endif  // TROVEX_TEXTIO_READ_BLOCK_H_
