/*
 * Turns a call record into its stored bytes and back, whole or in part. The order of the encoder's
 * writes alone sets the layout, while the decoders start at fixed offsets, so moving or resizing a
 * field means changing both. The full decoder builds on the counters-only one and fills in the
 * rest.
 */
#include "calldb/call_record.h"

#include <cstdint>
#include <cstring>

namespace trovex {

namespace {

class Writer {
 public:
  explicit Writer(char* out) : out_(out) {}
  template <size_t N>
  void Text(const FixedField<N>& field) {
    std::memcpy(out_ + pos_, field.Text().data(), N);
    pos_ += N;
  }
  void Int(uint32_t value, int width) {
    // Low byte first on any host: 0x0102 with width 2 goes out as 02, 01.
    for (int i = 0; i < width; ++i) out_[pos_++] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }

 private:
  char* out_;
  size_t pos_ = 0;
};

class Reader {
 public:
  explicit Reader(const char* in) : in_(in) {}
  template <size_t N>
  FixedField<N> Text() {
    FixedField<N> field;
    for (size_t i = 0; i < N; ++i) field[i] = in_[pos_++];
    return field;
  }
  uint32_t Int(int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      // Without the uint8_t cast, a byte of 0x80 or more could sign-extend and set all the higher
      // bits.
      value |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
    }
    return value;
  }
  int16_t Int16() { return static_cast<int16_t>(static_cast<uint16_t>(Int(2))); }
  int32_t Int32() { return static_cast<int32_t>(Int(4)); }

 private:
  const char* in_;
  size_t pos_ = 0;
};

}  // namespace

RecordBytes EncodeCallRecord(const CallRecord& r) {
  // Left uninitialized: the writes below must fill it exactly, 25+2+4+2+6+3+10+3 = 55, as Writer
  // checks no bounds.
  RecordBytes bytes;
  Writer w(bytes.data());
  w.Text(r.CallerName);
  w.Int(static_cast<uint16_t>(r.CallDay), 2);
  w.Int(static_cast<uint32_t>(r.LoginTime), 4);
  w.Int(static_cast<uint16_t>(r.Calls), 2);
  w.Text(r.Baud);
  w.Text(r.Security);
  for (int16_t counter : {r.Downloads, r.Uploads, r.Messages, r.Pages, r.Minutes}) {
    w.Int(static_cast<uint16_t>(counter), 2);
  }
  w.Text(r.Flags);
  return bytes;
}

CallRecord DecodeCounters(const char* bytes) {
  CallRecord r;
  r.Calls = Reader(bytes + 31).Int16();
  Reader in(bytes + 42);
  r.Downloads = in.Int16();
  r.Uploads = in.Int16();
  r.Messages = in.Int16();
  r.Pages = in.Int16();
  r.Minutes = in.Int16();
  r.Flags = in.Text<3>();
  return r;
}

CallRecord DecodeCallRecord(const char* bytes) {
  CallRecord r = DecodeCounters(bytes);
  Reader in(bytes);
  r.CallerName = in.Text<25>();
  r.CallDay = in.Int16();
  r.LoginTime = in.Int32();
  // Skips the two bytes of Calls at 31, already set by DecodeCounters.
  Reader texts(bytes + 33);
  r.Baud = texts.Text<6>();
  r.Security = texts.Text<3>();
  return r;
}

int32_t DecodeLoginTime(const char* bytes) {
  Reader in(bytes + 27);
  return in.Int32();
}

}  // namespace trovex
