#include "platform/lock_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace trovex {
namespace {

// The bytes are a wire format: nodes of an older version, and those of the other system, lock
// exactly these, so a change here is a change of format, never a refactoring.
TEST(LockLayoutTest, TheBytesAreTheNodesWireFormat) {
  EXPECT_EQ(kHolds.start, 0);
  EXPECT_EQ(kHolds.length, int64_t{4611686018427387904});  // 2^62
  EXPECT_EQ(kTurn.start, int64_t{4611686018427387904});
  EXPECT_EQ(kTurn.length, 1);
  EXPECT_EQ(kHoldsAndTurn.start, 0);
  EXPECT_EQ(kHoldsAndTurn.length, int64_t{4611686018427387905});
}

constexpr Access kAccesses[] = {Access::kRead, Access::kWrite, Access::kReadWrite};
constexpr Share kShares[] = {Share::kDenyNone,  Share::kDenyWriteYielding, Share::kDenyWrite,
                             Share::kDenyAll,   Share::kCompatibility,      Share::kNoHold};

// Every kind of open, in kShares' order, for each access in kAccesses' order.
TEST(LockLayoutTest, EachKindOfOpenTakesItsStep) {
  using enum HoldStep;
  const struct Case {
    Access access;
    HoldStep steps[std::size(kShares)];
  } kCases[] = {
      {Access::kRead, {kAskExclusiveOnly, kSharedGivingWay, kShared, kShared, kShared, kNothing}},
      {Access::kWrite,
       {kAskExclusiveOnly, kSharedGivingWay, kShared, kExclusive, kExclusive, kNothing}},
      {Access::kReadWrite,
       {kAskExclusiveOnly, kSharedGivingWay, kShared, kExclusive, kExclusive, kNothing}},
  };
  for (const Case& c : kCases) {
    for (size_t i = 0; i < std::size(kShares); ++i) {
      SCOPED_TRACE(::testing::Message() << "access " << static_cast<int>(c.access) << ", share "
                                        << static_cast<int>(kShares[i]));
      EXPECT_EQ(HoldFor(c.access, kShares[i]), c.steps[i]);
    }
  }
}

// What file.h says of an open is what its step takes: only an open that holds its file
// exclusively makes sure that the name still names the file it holds, and the modes whose
// readers never exclude each other are those whose writers hold nothing exclusively either.
TEST(LockLayoutTest, TheStepsAgreeWithWhatFileHSaysOfEachOpen) {
  for (Access access : kAccesses) {
    for (Share share : kShares) {
      SCOPED_TRACE(::testing::Message() << "access " << static_cast<int>(access) << ", share "
                                        << static_cast<int>(share));
      const HoldStep step = HoldFor(access, share);
      EXPECT_EQ(step == HoldStep::kExclusive, HoldsExclusively(access, share));
      EXPECT_EQ(ConfirmsName(step), HoldsExclusively(access, share));
      EXPECT_EQ(ReadersShare(share), HoldFor(Access::kWrite, share) != HoldStep::kExclusive);
    }
  }
}

}  // namespace
}  // namespace trovex
