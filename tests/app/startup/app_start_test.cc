/*
 * Checks which durations count as a cold start, and that a stage is recorded whether its function
 * returns or throws.
 */
#include "app/startup/app_start.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvanta::app {
namespace {

TEST(AppStart, ColdStartCountsUpToSixtySecondsInclusive) {
  EXPECT_EQ(AppStart::coldStartOf(std::nullopt), std::nullopt);
  EXPECT_EQ(AppStart::coldStartOf(60000), 60000);
  EXPECT_EQ(AppStart::coldStartOf(60001), std::nullopt);
  EXPECT_EQ(AppStart::coldStartOf(0), 0);
}

TEST(AppStart, StagesAreRecordedAlsoWhenTheyThrow) {
  // The mark and the stages are static state shared by the process, so the reset must come first
  // for elapsedMs to be empty below.
  AppStart::resetForTesting();
  EXPECT_EQ(AppStart::elapsedMs(), std::nullopt);
  AppStart::mark();
  EXPECT_TRUE(AppStart::elapsedMs().has_value());
  EXPECT_EQ(AppStart::measureSync("binding", [] { return 7; }), 7);
  EXPECT_THROW(AppStart::measureSync("player", []() -> int { throw std::runtime_error("no libmpv"); }),
               std::runtime_error);
  auto stages = AppStart::stagesMicros();
  EXPECT_EQ(stages.count("binding"), 1u);
  EXPECT_EQ(stages.count("player"), 1u);
}

}  // namespace
}  // namespace corvanta::app
