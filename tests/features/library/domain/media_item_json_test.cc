/*
 * Covers the JSON list form of media items in both directions. An item with its stored fields
 * filled is encoded, read back and compared field by field, then encoded again to show that the
 * text is stable. The remaining cases settle what a reader does with input of the wrong shape:
 * entries that are not objects are passed over, whereas an object with a bad field fails the whole
 * list.
 */
#include "features/library/domain/media_item_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"

namespace corvanta::library {
namespace {

// A local time is written without a zone designator, which the length checks below depend on.
time::DateTime localAt(std::int64_t microseconds) {
  return time::DateTime::local(time::Instant(std::chrono::microseconds(microseconds)));
}

// Several values are chosen to expose a lossy path. The message id is 2^53 + 1, which a double
// cannot hold, and the size is beyond 32 bits. The title has quotes and the caption a line break,
// so both need escaping, and the two times differ in precision: one ends at milliseconds, the
// other at microseconds.
MediaItem everyField() {
  return MediaItem({.id = "m-1", .chatId = -100987654321, .title = "Title \"q\"", .artist = "آرتیست",
                    .kind = MediaKind::video, .messageId = 9007199254740993, .sourceTitle = "Source",
                    .sourceKind = "channel", .fileName = "clip.mp4", .mimeType = "video/mp4",
                    .sizeBytes = 5'000'000'000, .durationSeconds = 3600,
                    .publishedAt = localAt(1'700'000'000'123'000), .editedAt = localAt(1'700'000'001'000'456),
                    .caption = "line 1\nline 2", .isFavorite = true, .isProtected = true, .album = "Album",
                    .year = 2001, .audioContentKind = AudioContentKind::music,
                    .nameOrigin = MediaNameOrigin::user, .artworkOrigin = "embedded", .artworkWidth = 640,
                    .artworkHeight = 480});
}

// The parsed document ends with this call while the items are used afterwards, so they must not
// refer to its memory.
std::vector<MediaItem> readList(const std::string& text) {
  auto doc = json::JsonDocument::parse(text);
  return MediaItemJson::readList(doc.root());
}

TEST(MediaItemJson, EveryFieldSurvivesTheListForm) {
  const MediaItem original = everyField();
  const std::string text = MediaItemJson::encodeList({original, MediaItem({.id = "m-2", .chatId = 1, .title = "t"})});
  // These searches look at the whole text, so they hold as long as no value in the fixture
  // contains such a sequence itself.
  EXPECT_EQ(text.find("\": "), std::string::npos);  // compact
  EXPECT_EQ(text.find(", \""), std::string::npos);
  auto items = readList(text);
  ASSERT_EQ(items.size(), 2u);
  const auto& a = items[0].fields();
  const auto& f = original.fields();
  EXPECT_EQ(a.id, f.id);
  EXPECT_EQ(a.chatId, f.chatId);
  EXPECT_EQ(a.title, f.title);
  EXPECT_EQ(a.artist, f.artist);
  EXPECT_EQ(a.kind, f.kind);
  EXPECT_EQ(a.messageId, f.messageId);
  EXPECT_EQ(a.sourceTitle, f.sourceTitle);
  EXPECT_EQ(a.sourceKind, f.sourceKind);
  EXPECT_EQ(a.fileName, f.fileName);
  EXPECT_EQ(a.mimeType, f.mimeType);
  EXPECT_EQ(a.sizeBytes, f.sizeBytes);
  EXPECT_EQ(a.durationSeconds, f.durationSeconds);
  EXPECT_EQ(a.publishedAt, f.publishedAt);
  EXPECT_EQ(a.editedAt, f.editedAt);  // microseconds kept
  EXPECT_EQ(a.caption, f.caption);
  EXPECT_EQ(a.album, f.album);
  EXPECT_EQ(a.year, f.year);
  EXPECT_EQ(a.isFavorite, f.isFavorite);
  EXPECT_EQ(a.isProtected, f.isProtected);
  EXPECT_EQ(a.audioContentKind, f.audioContentKind);
  EXPECT_EQ(a.nameOrigin, f.nameOrigin);
  EXPECT_EQ(a.artworkOrigin, f.artworkOrigin);
  EXPECT_EQ(a.artworkWidth, f.artworkWidth);
  EXPECT_EQ(a.artworkHeight, f.artworkHeight);
  // Encoding what was read must give the identical text, which covers the second item too.
  EXPECT_EQ(MediaItemJson::encodeList(items), text);

  auto tree = MediaItemJson::toJson(original);
  EXPECT_EQ(tree.size(), 24u);
  // Compares lengths because the hour depends on the time zone of the machine. Three fraction
  // digits make 23 characters and six make 26; a zone designator would make either longer.
  EXPECT_EQ(tree["publishedAt"].get<std::string>().size(), std::string("2023-11-14T22:13:20.123").size());
  EXPECT_EQ(tree["editedAt"].get<std::string>().size(), std::string("2023-11-14T22:13:21.000456").size());

  // The second record's absent values are all written, as null.
  auto second = nlohmann::json::parse(text)[1];
  EXPECT_EQ(second.size(), 24u);
  EXPECT_TRUE(second["artworkHeight"].is_null());
  // A flag that was not set is written as false, not as null.
  EXPECT_EQ(second["isFavorite"], false);
}

TEST(MediaItemJson, ListsSkipNonObjectsAndFailOnABadRecord) {
  // Of five entries one is an object, and the other four, the empty array included, are passed
  // over without an error.
  EXPECT_EQ(readList(R"([1, "x", null, {"id":"a","chatId":1,"title":"t"}, []])").size(), 1u);
  // A root that is not an array gives an empty list, even when it is a valid record.
  EXPECT_TRUE(readList(R"({"id":"a","chatId":1,"title":"t"})").empty());
  EXPECT_TRUE(readList("\"text\"").empty());
  // The chat id of the second record is a string. The good record before it is not returned
  // either, since the exception ends the whole read.
  EXPECT_THROW(readList(R"([{"id":"a","chatId":1,"title":"t"}, {"id":"b","chatId":"1","title":"t"}])"),
               json::JsonFormatError);
}

}  // namespace
}  // namespace corvanta::library
