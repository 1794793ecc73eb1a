// The bounded retry with which the nodes take turns at a shared file: a node that finds a file
// held tries twice more, about a second apart, and then says that the hold outlasted it.
#ifndef TROVEX_TEXTIO_SHARED_OPEN_H_
#define TROVEX_TEXTIO_SHARED_OPEN_H_

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

// Opens with up to three attempts about a second apart: after an access denied, lock
// violation, sharing violation or a file changed under the open, pauses 18 ticks, trying
// again along the way (see Clock::PauseTicks), and tries at the pause's end; the failure at
// the end of the second pause is given back. A failure of another kind is given back at once,
// without a retry. waited, when given, tells whether the first attempt was refused so.
OpenResult OpenWithRetries(const Env& env, const std::string& name, Access access, Share share,
                           bool* waited = nullptr);

// The words for another process's hold that outlasted OpenWithRetries' tries.
inline constexpr const char* kHeldPastRetries = "held by another process past three tries";

// Why an open with retries failed, in a few words: a hold that outlasted the tries, or the
// system's own words (empty where it gave none).
inline std::string WhyNotOpened(const OpenResult& failed) {
  return IsRetryable(failed.failure) ? kHeldPastRetries : failed.reason;
}

// OpenWithRetries, and where that open failed for no other process's hold (no file there), the
// file made empty, unless another node has made it meanwhile, and opened once more so. *made
// gets what the making did, where it was tried: kFailed leaves the first open's failure.
// *waited as for OpenWithRetries, over both opens.
OpenResult OpenOrMakeWithRetries(const Env& env, const std::string& name, Access access,
                                 Share share, std::optional<Creation>* made,
                                 bool* waited = nullptr);

}  // namespace trovex

#endif  // TROVEX_TEXTIO_SHARED_OPEN_H_
