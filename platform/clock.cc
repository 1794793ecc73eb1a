/*
 * Waits for a condition by sleeping and asking in turn until a deadline; sleep, time and condition
 * are passed in, so a test can run it on its own clock.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>

namespace trovex {

bool PauseAsking(int64_t micros, const std::function<bool()>& ready,
                 const std::function<void(int64_t)>& sleep, const std::function<int64_t()>& now) {
  // The waits of SQLite's busy handler, then its last one again and again.
  constexpr int64_t kWaits[] = {1000, 2000, 5000, 10000, 15000, 20000, 25000};
  static std::minstd_rand draw(std::random_device{}());
  const int64_t end = now() + micros;
  for (size_t i = 0;; ++i) {
    const int64_t left = end - now();
    if (left <= 0) break;
    const int64_t wait = kWaits[std::min(i, std::size(kWaits) - 1)];
    sleep(std::min(left, std::uniform_int_distribution<int64_t>(wait / 2, wait * 3 / 2)(draw)));
    // Once the time is up, asking is left to the final return, so ready() is not called twice
    // there.
    if (end - now() > 0 && ready()) return true;
  }
  return ready();
}

}  // namespace trovex
