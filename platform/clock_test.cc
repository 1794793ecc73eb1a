#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trovex {
namespace {

// The system clocks' pause, on a clock of its own: what it waits, and when it asks.
struct Pause {
  int64_t now = 0;
  std::vector<int64_t> waits;
  std::vector<int64_t> asked_at;
  bool Run(int64_t micros, int64_t ready_from = -1) {
    return PauseAsking(
        micros,
        [&] {
          asked_at.push_back(now);
          return ready_from >= 0 && now >= ready_from;
        },
        [&](int64_t wait) {
          waits.push_back(wait);
          now += wait;
        },
        [&] { return now; });
  }
};

TEST(PauseAskingTest, AsksAfterGrowingWaitsDrawnAnewAndOnceMoreAtTheEnd) {
  Pause p;
  EXPECT_FALSE(p.Run(18 * kNanosPerTick / 1000));
  EXPECT_EQ(p.now, 18 * kNanosPerTick / 1000);  // the whole pause: about 0.989 s
  const int64_t kWaits[] = {1000, 2000, 5000, 10000, 15000, 20000, 25000};
  ASSERT_GT(p.waits.size(), 30u);
  for (size_t i = 0; i + 1 < p.waits.size(); ++i) {
    const int64_t wait = kWaits[std::min<size_t>(i, 6)];
    EXPECT_GE(p.waits[i], wait / 2) << i;
    EXPECT_LE(p.waits[i], wait * 3 / 2) << i;
  }
  EXPECT_EQ(p.asked_at.size(), p.waits.size());
  EXPECT_EQ(p.asked_at.back(), p.now);
  // Two pauses that start together do not wait alike.
  Pause q;
  q.Run(18 * kNanosPerTick / 1000);
  EXPECT_NE(p.waits, q.waits);
}

TEST(PauseAskingTest, EndsAsSoonAsTheAnswerIsYes) {
  Pause p;
  EXPECT_TRUE(p.Run(18 * kNanosPerTick / 1000, 30000));
  EXPECT_GE(p.now, 30000);
  EXPECT_LT(p.now, 30000 + 37500);
}

}  // namespace
}  // namespace trovex
