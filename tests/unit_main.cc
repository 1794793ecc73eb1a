// The unit tests' main: every step's status texts go to a recording console, not the screen.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/fixtures.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  trovex::SetConsoleForTesting(&trovex::testing::TestConsole());
  return RUN_ALL_TESTS();
}
