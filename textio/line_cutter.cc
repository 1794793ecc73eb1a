#include "textio/line_cutter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace trovex {

namespace {

bool IsSpecial(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

LineCutter::Cut LineCutter::Take(std::string_view bytes, LineSink& sink) {
  return bytes.size() >= kLargeBlock ? TakeByRuns(bytes, sink) : TakeByBytes(bytes, sink);
}

// A small block (a configuration, a short list) byte by byte: memchr's setup for each line
// would cost more than its bytes.
LineCutter::Cut LineCutter::TakeByBytes(std::string_view bytes, LineSink& sink) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (data_ended_) return {i, true};
    if (!IsSpecial(bytes[i])) {
      // A run of the line's ordinary bytes goes at once.
      const size_t run = i;
      while (i < bytes.size() && !IsSpecial(bytes[i])) ++i;
      after_cr_ = false;
      Give(bytes.substr(run, i - run), sink);
      continue;
    }
    if (!Special(bytes[i++], sink)) return {i, true};
  }
  return {i, data_ended_};
}

// A large block a run at a time: the next CR, LF and Ctrl-Z from i on, each found with memchr
// and found again only once it is taken. The bytes up to the first of them that acts are a run
// of the line's ordinary bytes, which goes at once: each byte is looked at once for each of
// the three, by memchr, however the file's lines end. An LF that is a byte of its line (one
// that no CR comes before, where nothing is held back) only lengthens the run.
LineCutter::Cut LineCutter::TakeByRuns(std::string_view bytes, LineSink& sink) {
  const auto next = [&](char c, size_t from) {
    const void* found = std::memchr(bytes.data() + from, c, bytes.size() - from);
    return found == nullptr ? bytes.size()
                            : static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
  };
  size_t cr = next('\r', 0), lf = next('\n', 0), ctrl_z = next(kCtrlZ, 0);
  size_t i = 0, run = 0;  // the run's bytes, [run, i), not given yet
  const auto give_run = [&] {
    if (run < i) Give(bytes.substr(run, i - run), sink);
  };
  while (i < bytes.size()) {
    if (data_ended_) return {i, true};
    const size_t special = std::min({cr, lf, ctrl_z});
    if (special > i) {
      after_cr_ = false;
      i = special;
      continue;
    }
    const char c = bytes[i];
    const bool in_line = in_line_ || run < i;
    if (c == '\n' && !after_cr_ && held_count_ == 0 &&
        (rules_.last_lfs == LineRules::LastLfs::kLine || in_line)) {
      lf = next('\n', ++i);
      continue;
    }
    give_run();
    ++i;
    if (c == '\r') {
      cr = next('\r', i);
    } else if (c == '\n') {
      lf = next('\n', i);
    } else {
      ctrl_z = next(kCtrlZ, i);
    }
    run = i;
    if (!Special(c, sink)) return {i, true};
  }
  give_run();
  return {i, data_ended_};
}

bool LineCutter::Special(char c, LineSink& sink) {
  const bool after_cr = after_cr_;
  after_cr_ = false;
  if (c == '\n') {
    if (after_cr) return true;  // the LF of a CR LF that ended a line at its CR
    if (held_ == '\r') {
      held_count_ = 0;
      held_ = 0;
      return EndLine(sink);
    }
    if (rules_.last_lfs == LineRules::LastLfs::kNoLine && !in_line_ &&
        (held_count_ == 0 || held_ == '\n')) {
      Hold('\n', sink);
    } else {
      Give("\n", sink);
    }
    return true;
  }
  if (c == '\r') {
    if (rules_.end == LineRules::End::kCrLf) {
      Hold('\r', sink);
      return true;
    }
    after_cr_ = true;
    return EndLine(sink);
  }
  if (rules_.ctrl_z == LineRules::CtrlZ::kAtFileEnd) {
    Hold(kCtrlZ, sink);
    return true;
  }
  data_ended_ = true;
  if (in_line_ || held_count_ > 0) EndLine(sink);
  return false;
}

void LineCutter::End(LineSink& sink) {
  if (data_ended_) return;
  // The Ctrl-Z bytes that end the file, and a last run of LFs alone, are no line's bytes.
  if (held_ == kCtrlZ || held_ == '\n') held_count_ = 0;
  Flush(sink);
  if (in_line_) EndLine(sink);
}

void LineCutter::Hold(char c, LineSink& sink) {
  // One CR at a time: a CR before another is a byte of the line.
  if (held_ != c || c == '\r') Flush(sink);
  held_ = c;
  ++held_count_;
}

void LineCutter::Flush(LineSink& sink) {
  if (held_count_ > 0) {
    const std::string run(static_cast<size_t>(std::min<int64_t>(held_count_, 1024)), held_);
    for (; held_count_ > 0; held_count_ -= std::min<int64_t>(held_count_, 1024)) {
      sink.Bytes(std::string_view(run).substr(0, std::min<int64_t>(held_count_, 1024)));
    }
    in_line_ = true;
  }
  held_ = 0;
}

void LineCutter::Give(std::string_view bytes, LineSink& sink) {
  Flush(sink);
  sink.Bytes(bytes);
  in_line_ = true;
}

bool LineCutter::EndLine(LineSink& sink) {
  Flush(sink);
  in_line_ = false;
  return sink.LineEnd();
}

}  // namespace trovex
