/*
 * Checks how a stored queue is read back from JSON: once as a complete object, and once with an
 * index or a position that the queue cannot hold. Such values must be refused with a
 * JsonFormatError and not clamped.
 */
#include "features/playback/domain/stored_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json_format_error.h"

namespace corvanta::playback {
namespace {

StoredQueue readStoredQueueText(const std::string& text) {
  auto document = json::JsonDocument::parse(text);
  return readQueueObject(document.root().asObject());
}

// Index and position are spliced in as raw text, so a case can write a number of any size or sign.
// The two items make 0 and 1 the valid indexes.
std::string storedQueueText(const std::string& index, const std::string& positionMs) {
  return R"({"items":[{"id":"a","chatId":1,"title":"A"},{"id":"b","chatId":1,"title":"B"}],"index":)" + index +
         R"(,"positionMs":)" + positionMs + R"(,"sourceOrder":["b","a"],"sourceLabel":"Mix","revision":3})";
}

TEST(StoredQueueTest, ReadsTheWrittenForm) {
  StoredQueue q = readStoredQueueText(storedQueueText("1", "61500"));
  ASSERT_EQ(q.items.size(), 2u);
  EXPECT_EQ(q.index, 1);
  EXPECT_EQ(q.position, std::chrono::milliseconds(61500));
  EXPECT_EQ(q.sourceOrder, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(q.sourceLabel, "Mix");
  EXPECT_EQ(q.revision, 3);
  // The text has no such field, so this is the value an absent one gets.
  EXPECT_FALSE(q.offlineOnly);
}

// A position too large for microseconds overflowed on the way into the queue (found by fuzzing).
TEST(StoredQueueTest, RefusesAnIndexOrPositionOutsideTheQueue) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"2", "0"}, {"-1", "0"}, {"0", "-1"}, {"0", "9223372036854776"}, {"0", "9223372036854775807"}};
  for (const auto& [index, position] : cases) {
    SCOPED_TRACE(std::string(index) + " " + position);
    EXPECT_THROW(readStoredQueueText(storedQueueText(index, position)), json::JsonFormatError);
  }
  // The largest position whose microseconds still fit in 64 bits: times 1000 it is
  // 9223372036854775000, while one millisecond more would pass 9223372036854775807.
  EXPECT_EQ(readStoredQueueText(storedQueueText("0", "9223372036854775")).position.count(), 9223372036854775000);
}

}  // namespace
}  // namespace corvanta::playback
