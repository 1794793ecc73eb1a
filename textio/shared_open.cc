#include "textio/shared_open.h"

#include <memory>
#include <optional>
#include <string>

namespace trovex {

OpenResult OpenWithRetries(const Env& env, const std::string& name, Access access, Share share,
                           bool* waited) {
  constexpr int kAttempts = 3;
  constexpr int kPauseTicks = 18;
  const bool writer = HoldsExclusively(access, share);
  OpenResult opened;
  std::unique_ptr<TurnClaim> turn;  // given up on return, the file held or not
  auto had = [&] {
    opened = env.files.Open(name, access, share);
    const bool done = opened.file != nullptr || !IsRetryable(opened.failure);
    // A writer kept out claims the next turn, so that readers coming one after another
    // cannot keep it out through all its attempts.
    if (!done && writer && turn == nullptr) turn = env.files.ClaimTurn(name);
    return done;
  };
  // Between the attempts the pause asks again and again, so a hold of a few milliseconds
  // never costs a second, and nodes that met do not meet again in step.
  bool done = had();
  if (waited != nullptr) *waited = !done;
  for (int attempt = 2; attempt <= kAttempts && !done; ++attempt) {
    done = env.clock.PauseTicks(kPauseTicks, had);
  }
  return opened;
}

OpenResult OpenOrMakeWithRetries(const Env& env, const std::string& name, Access access,
                                 Share share, std::optional<Creation>* made, bool* waited) {
  OpenResult opened = OpenWithRetries(env, name, access, share, waited);
  if (opened.file != nullptr || IsRetryable(opened.failure)) return opened;
  *made = env.files.CreateNew(name);
  if (*made == Creation::kFailed) return opened;
  bool waited_again = false;
  opened = OpenWithRetries(env, name, access, share, &waited_again);
  if (waited != nullptr) *waited = *waited || waited_again;
  return opened;
}

}  // namespace trovex
