/*
 * Checks that a recorded playback event goes two ways: as JSON into the recorder's bounded ring,
 * read back with snapshot(), and as a prefixed log line to a process-wide sink. The fixture points
 * that sink at lines_ for the length of a test. The remaining tests cover the mapping from player
 * messages to faults and the request ids, and need no fixture.
 */
#include "core/diagnostics/playback_diagnostics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace corvanta::diagnostics {
namespace {

class PlaybackDiagnosticsTest : public testing::Test {
 protected:
  PlaybackDiagnosticsTest() {
    PlaybackDiagnostics::setLineSinkForTesting([this](const std::string& line) { lines_.push_back(line); });
  }
  // The sink captures this fixture, so it must be cleared before lines_ goes away.
  ~PlaybackDiagnosticsTest() override { PlaybackDiagnostics::setLineSinkForTesting(nullptr); }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value. The empty check
  // then keeps events[0] from reading past the end, and the caller gets a null JSON value.
  static nlohmann::json only(const PlaybackDiagnostics& d) {
    auto events = d.snapshot();
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? nlohmann::json() : nlohmann::json::parse(events[0]);
  }

  std::vector<std::string> lines_;
};

TEST_F(PlaybackDiagnosticsTest, KeepsTheLastTwentyOldestFirst) {
  PlaybackDiagnostics d;
  // One more than the ring holds: position 1 falls out, leaving 2 to 21.
  for (int i = 1; i <= 21; ++i) d.record(PlaybackEvent::progress, {.positionMs = i});
  auto events = d.snapshot();
  ASSERT_EQ(events.size(), 20u);
  EXPECT_EQ(nlohmann::json::parse(events.front())["position_ms"], 2);
  EXPECT_EQ(nlohmann::json::parse(events.back())["position_ms"], 21);
  d.clear();
  EXPECT_TRUE(d.snapshot().empty());
}

TEST_F(PlaybackDiagnosticsTest, ClampsAndLeavesOutInvalidMembers) {
  struct Case {
    PlaybackEventFields fields;
    const char* key;
    nlohmann::json expected;  // null: absent
  };
  const std::string id(32, 'a');
  // Two policies are covered. Positions, buffers and attempts are clamped, so -5 becomes 0 and
  // 3000000000 becomes the largest 32-bit signed value. A status outside 100 to 599 or a malformed
  // request id is left out instead.
  const Case cases[] = {
      {{.positionMs = -5}, "position_ms", 0},
      {{.positionMs = 3000000000LL}, "position_ms", 2147483647},
      {{.bufferedMs = 3000000000LL}, "buffered_ms", 2147483647},
      {{.attempt = 250}, "attempt", 100},
      {{.status = 99}, "status", nullptr},
      {{.status = 600}, "status", nullptr},
      {{.status = 100}, "status", 100},
      {{.status = 599}, "status", 599},
      {{.requestId = id}, "request_id", id},
      {{.requestId = std::string(32, 'A')}, "request_id", nullptr},
      {{.requestId = std::string(31, 'a')}, "request_id", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, since only() expects exactly one event.
    PlaybackDiagnostics d;
    d.record(PlaybackEvent::response, c.fields);
    auto event = only(d);
    if (c.expected.is_null()) {
      // Absence is tested with contains() because operator[] on a mutable JSON object would insert
      // the missing key as null.
      EXPECT_FALSE(event.contains(c.key)) << event;
    } else {
      EXPECT_EQ(event[c.key], c.expected) << event;
    }
    EXPECT_EQ(event["event"], "response");  // the rest of the event stays
  }
}

TEST_F(PlaybackDiagnosticsTest, WritesMembersInOrderAndALogLineWithTheBuild) {
  PlaybackDiagnostics d;
  // Designated initializers must follow the declaration order of the fields, which differs from
  // the written order: fault is given before source here but comes after it in the JSON.
  d.record(PlaybackEvent::failed, {.fault = PlaybackFault::network, .requestId = std::string(32, '0'),
                                   .source = PlaybackSource::transfer, .status = 503, .video = true});
  // ordered_json keeps the order of the text; the plain json type would sort the keys and hide a
  // wrong order.
  auto event = nlohmann::ordered_json::parse(d.snapshot().at(0));
  std::vector<std::string> keys;
  for (auto it = event.begin(); it != event.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "event", "source", "fault", "video", "status", "request_id"}));
  EXPECT_EQ(event["source"], "transfer");
  EXPECT_EQ(event["fault"], "network");
  EXPECT_FALSE(event.contains("build"));  // the ring never carries the build

  ASSERT_EQ(lines_.size(), 1u);
  const std::string prefix = "corvanta_playback ";
  ASSERT_EQ(lines_[0].rfind(prefix, 0), 0u);
  auto logged = nlohmann::json::parse(lines_[0].substr(prefix.size()));
  EXPECT_TRUE(logged.contains("build") && logged.contains("commit"));
  EXPECT_EQ(logged["status"], 503);
}

TEST(PlayerFailure, ClassifiesByTheFirstMatchingRule) {
  // The first message matches both output and timeout and must give output, so the order of the
  // rules counts. The last matches no specific rule and falls back to player.
  const std::pair<const char*, PlaybackFault> cases[] = {
      {"audio output and timeout", PlaybackFault::output},
      {"HTTP error 403", PlaybackFault::network},
      {"Codec not found", PlaybackFault::decoder},
      {"no surface", PlaybackFault::output},
      {"operation timed out", PlaybackFault::timeout},
      {"Connection reset", PlaybackFault::network},
      {"unrecognized file format", PlaybackFault::player},
  };
  for (const auto& [message, fault] : cases) EXPECT_EQ(classifyPlayerFailure(message), fault) << message;
}

TEST(PlaybackRequestId, IsThirtyTwoLowerHexAndFresh) {
  std::set<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    auto id = newPlaybackRequestId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  // The set drops duplicates, so a size of 2 means the two ids differ.
  EXPECT_EQ(ids.size(), 2u);
}

}  // namespace
}  // namespace corvanta::diagnostics
