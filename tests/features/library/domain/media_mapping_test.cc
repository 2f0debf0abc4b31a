/*
 * Follows a media record from the JSON of the service to the item used in the library, and checks
 * how artist names are brought to one canonical spelling. In the first part the text is parsed,
 * read into an indexed media object and then mapped, with times moved to the local zone on the
 * way. The second part feeds spellings in several scripts to the alias lookup and also looks at
 * the alias table itself.
 */
#include "features/library/domain/media_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/json/json_reader.h"
#include "features/library/domain/artist_cluster_client.h"
#include "tests/support/child_environment.h"

namespace corvanta::library {
namespace {

// A media item as the service lists it.
constexpr const char* kServiceMedia = R"({
  "id": "6f1c2a9e0b7d4c3a", "chat_id": -1001234567890, "message_id": 4521, "kind": "video",
  "title": "Gole Yakh", "source_title": "کانال موسیقی", "source_kind": "channel", "artist": null,
  "file_name": "gole_yakh.mp4", "mime_type": "video/mp4", "size_bytes": 48213344, "duration_seconds": 287,
  "published_at": "2024-03-20T18:30:00Z", "edited_at": null, "caption": "گل یخ\n#موسیقی #kourosh",
  "is_favorite": true, "protected": false, "play_count": 14, "last_played_at": "2024-04-01T06:00:00.250+00:00",
  "copies": 2, "hidden": false, "album": null, "year": 1990, "details_edited": false,
  "audio_content_kind": "music", "name_origin": "file_tags", "artwork_origin": "thumbnail",
  "artwork_width": 320.0, "artwork_height": 180, "forwarded_from_chat_id": -1009876, "forwarded_from_message_id": 77,
  "hashtags": ["موسیقی", "kourosh"], "views": 10500, "close_match": true})";

TEST(MediaMappingTest, ServiceMediaBecomesALocalTimeMediaItem) {
  // The checks below need a known local zone and run where the helper returns true. In a POSIX TZ
  // value the sign is reversed, so "IRST-3:30" lies 3:30 ahead of UTC, and without a daylight
  // saving part the offset stays fixed.
  if (!corvanta::test::runsWithEnvironment({{"TZ", "IRST-3:30"}})) return;
  auto doc = json::JsonDocument::parse(kServiceMedia);
  MediaItem m = mediaItemFromTelegram(telegram_sources::TelegramIndexedMedia::fromJson(doc.root().asObject(), true));
  std::string published = time::toIso8601String(*m.publishedAt());
  std::string lastPlayed = time::toIso8601String(*m.lastPlayedAt());

  EXPECT_EQ(published, "2024-03-20T22:00:00.000");  // 18:30 UTC is 22:00 at +03:30
  // An offset of +00:00 means the same as Z: 06:00 becomes 09:30, with the quarter second kept.
  EXPECT_EQ(lastPlayed, "2024-04-01T09:30:00.250");
  EXPECT_FALSE(m.publishedAt()->isUtc());
  EXPECT_EQ(m.id(), "6f1c2a9e0b7d4c3a");
  EXPECT_EQ(m.chatId(), -1001234567890);
  // The service sends null here, and the item holds an empty string in its place.
  EXPECT_EQ(m.artist(), "");
  EXPECT_EQ(m.kind(), MediaKind::video);
  EXPECT_EQ(m.messageId(), 4521);
  EXPECT_EQ(m.sourceTitle(), "کانال موسیقی");
  EXPECT_EQ(m.editedAt(), std::nullopt);
  EXPECT_TRUE(m.isFavorite());
  EXPECT_EQ(m.playCount(), 14);
  EXPECT_EQ(m.copies(), 2);
  EXPECT_EQ(m.year(), 1990);
  EXPECT_EQ(m.audioContentKind(), AudioContentKind::music);
  // The service writes "file_tags", while the stored form of an item uses "fileTags"; the two
  // spellings have separate readers.
  EXPECT_EQ(m.nameOrigin(), MediaNameOrigin::fileTags);
  // Sent as 320.0, which is accepted as a whole number.
  EXPECT_EQ(m.artworkWidth(), 320);
  EXPECT_EQ(m.forwardedFromChatId(), -1009876);
  EXPECT_EQ(m.forwardedFromMessageId(), 77);
  EXPECT_EQ(m.hashtags(), (std::vector<std::string>{"موسیقی", "kourosh"}));
  EXPECT_EQ(m.views(), 10500);
  EXPECT_TRUE(m.closeMatch());
  // 48,213,344 bytes * 8 / 287 seconds is about 1,343,926 bits per second, which rounds to 1344.
  EXPECT_EQ(mediaBitrateKbps(m), 1344);
}

TEST(MediaMappingTest, OneMalformedItemDoesNotTakeItsNeighboursDown) {
  // The page reader decides what a failed item means; each item reads on its own.
  auto doc = json::JsonDocument::parse(R"([{"id":"a","chat_id":1,"message_id":1,"title":"A"},
      {"id":"b","chat_id":"1","message_id":1,"title":"B"},{"id":"c","chat_id":1,"message_id":1,"title":"C"}])");
  std::vector<std::string> ids, errors;
  for (json::JsonValue v : doc.root().asArray()) {
    // The try block sits inside the loop, so a failure ends one item and the loop moves on to the
    // next.
    try {
      ids.push_back(mediaItemFromTelegram(telegram_sources::TelegramIndexedMedia::fromJson(v.asObject())).id());
    } catch (const json::JsonFormatError& e) {
      errors.push_back(e.path());
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  // The error path names the position in the array and the field: the second item has its chat id
  // as a string.
  EXPECT_EQ(errors, (std::vector<std::string>{"[1].chat_id"}));
}

TEST(ArtistClusterClientTest, CanonicalNames) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Case, outer spaces and doubled inner spaces do not affect the match, and spellings in
  // different scripts lead to one name. The whole name has to match: an artist with a guest
  // appended stays as it is. A name without an entry comes back trimmed, but one made of spaces
  // alone comes back unchanged.
  for (auto c : {Case{"Googoosh", "گوگوش"}, Case{"  GOOGOOSH ", "گوگوش"}, Case{"گوگوش", "گوگوش"},
                 Case{"Гугуш", "گوگوش"}, Case{"EBI", "ابی"}, Case{"viktor  tsoi", "Виктор Цой"},
                 Case{"ЦОЙ", "Виктор Цой"}, Case{"the weeknd", "The Weeknd"}, Case{"Adele", "Adele"},
                 Case{"Ebi feat. Shadmehr", "Ebi feat. Shadmehr"}, Case{"  Unknown Band  ", "Unknown Band"},
                 Case{"   ", "   "}, Case{"", ""}}) {
    EXPECT_EQ(ArtistClusterClient::canonicalName(c.input), c.expected) << c.input;
  }
}

TEST(ArtistClusterClientTest, DigitsAreFoldedOnBothSides) {
  EXPECT_EQ(ArtistClusterClient::canonicalName("۲PAC"), "2Pac");      // Persian digit
  EXPECT_EQ(ArtistClusterClient::canonicalName("٥٠cent"), "50 Cent");   // Arabic-Indic digits
  EXPECT_EQ(ArtistClusterClient::canonicalName("50 cent"), "50 Cent");
  // Digits are folded for the comparison alone. This name has no entry, so it is returned with its
  // Persian digits intact.
  EXPECT_EQ(ArtistClusterClient::canonicalName("Band ۲۰۲۴"), "Band ۲۰۲۴");
  // A lower bound, so entries can be added freely. An entry without aliases fails the check on the
  // next line, and the message names it.
  EXPECT_GE(artistAliasTable().size(), 25u);
  for (const auto& entry : artistAliasTable()) EXPECT_FALSE(entry.aliases.empty()) << entry.canonicalName;
}

}  // namespace
}  // namespace corvanta::library
