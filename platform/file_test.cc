#include "platform/file.h"

#include <gtest/gtest.h>

namespace trovex {
namespace {

// Another node's hold, and a file that changed under the open, are tried again; a file that
// is not there, or not a file, is not.
TEST(FileTest, TheFailuresWorthARetry) {
  const struct Case {
    OpenFailure failure;
    bool retryable;
  } kCases[] = {{OpenFailure::kNone, false},
                {OpenFailure::kAccessDenied, true},
                {OpenFailure::kLockViolation, true},
                {OpenFailure::kSharingViolation, true},
                {OpenFailure::kChangedMeanwhile, true},
                {OpenFailure::kOther, false}};
  for (const Case& c : kCases) {
    EXPECT_EQ(IsRetryable(c.failure), c.retryable) << static_cast<int>(c.failure);
  }
}

}  // namespace
}  // namespace trovex
