/*
 * Exercises the media item itself: judging whether a title is readable, choosing a title to
 * display, estimating a bitrate, copying, and the stored JSON form. The string rules come first
 * because the title rules build on the same notions of opaque hash, file stem and short
 * identifier. The JSON tests compare the two ways of writing an item, then read the result back
 * and probe which malformed input is tolerated and which is refused.
 */
#include "features/library/domain/media_item.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::library {
namespace {

// Id and chat are fixed, as the title rules are tried by title, origin and file name.
MediaItem item(std::string title, MediaNameOrigin origin, std::optional<std::string> fileName = std::nullopt) {
  return MediaItem({.id = "m1", .chatId = 5, .title = std::move(title), .fileName = std::move(fileName),
                    .nameOrigin = origin});
}

TEST(MediaItemTest, OpaqueHashAndShortIdentifierRules) {
  const std::string hex32 = "0123456789abcdef0123456789ABCDEF";
  // Hex digits may mix upper and lower case, and a file extension does not hide the hash. Lengths
  // of 32 and 40 pass while 33 fails.
  EXPECT_TRUE(MediaItem::isOpaqueHash(hex32));
  EXPECT_TRUE(MediaItem::isOpaqueHash(hex32 + ".mp3"));
  EXPECT_TRUE(MediaItem::isOpaqueHash(std::string(40, 'a')));
  EXPECT_FALSE(MediaItem::isOpaqueHash(std::string(33, 'a')));
  EXPECT_FALSE(MediaItem::isOpaqueHash("AbCdEfGhIjKlMnOpQrStUv1"));  // 23 characters
  // Text that is not hex can count as well: 24 characters pass and 23 do not. The cases around
  // this one show that it also needs a digit and an upper case letter, may contain the usual
  // Base64 signs, and must not contain a space.
  EXPECT_TRUE(MediaItem::isOpaqueHash("AbCdEfGhIjKlMnOpQrStUv12"));  // 24
  EXPECT_TRUE(MediaItem::isOpaqueHash("Ab_Cd-Ef+Gh/Ij=KlMnOpQr1"));
  EXPECT_FALSE(MediaItem::isOpaqueHash("AbCdEfGhIjKlMnOpQrStUvWx"));  // no digit
  EXPECT_FALSE(MediaItem::isOpaqueHash("abcdefghijklmnopqrstuv12"));  // no upper case
  EXPECT_FALSE(MediaItem::isOpaqueHash("AbCdEfGh IjKlMnOpQrStUv12"));

  // The stem is trimmed and cut at the last dot, so "a.tar.gz" keeps its first extension. A dot at
  // the very end cuts nothing off, but a leading dot does, which leaves an empty stem for ".mp3".
  EXPECT_EQ(MediaItem::fileStem("  a.tar.gz "), "a.tar");
  EXPECT_EQ(MediaItem::fileStem("song."), "song.");
  EXPECT_EQ(MediaItem::fileStem("ترانه.mp3"), "ترانه");
  EXPECT_EQ(MediaItem::fileStem(".mp3"), "");

  EXPECT_TRUE(MediaItem::isShortFileIdentifier("123456"));
  EXPECT_FALSE(MediaItem::isShortFileIdentifier("12345"));
  // 19 digits are the longest run accepted; the next case has 20.
  EXPECT_TRUE(MediaItem::isShortFileIdentifier("1234567890123456789"));
  EXPECT_FALSE(MediaItem::isShortFileIdentifier("12345678901234567890"));
  // Letters mixed with digits pass at 12 characters, and fail at 11 or without a digit.
  EXPECT_TRUE(MediaItem::isShortFileIdentifier("abc123def456"));
  EXPECT_FALSE(MediaItem::isShortFileIdentifier("abcdefabcdef"));  // no digit, and not 6-19 digits
  EXPECT_FALSE(MediaItem::isShortFileIdentifier("abc123def45"));   // 11
}

// A blank title is unclear whatever its origin, even after an edit. Otherwise a title is doubted
// when it came from the file name or from an unknown origin and nobody edited it: the same hash
// passes once it is edited, or when it came from the user, the tags or Telegram.
TEST(MediaItemTest, UnclearTitleFollowsOriginAndFileName) {
  const std::string hash = "0123456789abcdef0123456789abcdef.mp3";
  struct Case {
    std::string title;
    MediaNameOrigin origin;
    std::optional<std::string> fileName;
    bool edited;
    bool unclear;
  };
  // A short number is unclear just when it repeats the file name. "1234567" is doubted beside
  // "1234567.mp3" but not beside "song.mp3", and spaces around the file name make no difference.
  // "Song" repeats its file name too, yet it is readable and passes.
  for (const auto& c : std::vector<Case>{
           {"   ", MediaNameOrigin::user, std::nullopt, true, true},
           {hash, MediaNameOrigin::fileName, std::nullopt, false, true},
           {hash, MediaNameOrigin::unknown, std::nullopt, false, true},
           {hash, MediaNameOrigin::fileName, std::nullopt, true, false},
           {hash, MediaNameOrigin::user, std::nullopt, false, false},
           {hash, MediaNameOrigin::fileTags, std::nullopt, false, false},
           {hash, MediaNameOrigin::telegram, std::nullopt, false, false},
           {"1234567", MediaNameOrigin::fileName, "1234567.mp3", false, true},
           {"1234567", MediaNameOrigin::fileName, "song.mp3", false, false},
           {"1234567.mp3", MediaNameOrigin::unknown, " 1234567.mp3 ", false, true},
           {"Song", MediaNameOrigin::fileName, "Song.mp3", false, false},
       }) {
    // The helper does not take the edited flag, so the fields are copied out, changed and built
    // into a new item.
    auto f = item(c.title, c.origin, c.fileName).fields();
    f.detailsEdited = c.edited;
    EXPECT_EQ(MediaItem(f).hasUnclearTitle(), c.unclear) << c.title << " " << mediaNameOriginName(c.origin);
  }
}

TEST(MediaItemTest, DisplayTitleFallsBackThroughCandidates) {
  // Starts from an item with a blank title and the later candidates filled in. Each case removes
  // or alters some of them, so the result shows which candidate comes next: caption, file stem,
  // artist, source title and finally the text passed in.
  auto with = [](auto change) {
    MediaItem::Fields f{.id = "m", .chatId = 1, .title = "  ", .artist = "Ebi", .sourceTitle = "Channel",
                        .fileName = "track01.mp3", .caption = "  Caption  ", .nameOrigin = MediaNameOrigin::fileName};
    change(f);
    return MediaItem(f).displayTitle("Audio");
  };
  // The caption is used with its outer spaces removed.
  EXPECT_EQ(with([](auto&) {}), "Caption");
  EXPECT_EQ(with([](auto& f) { f.caption.reset(); }), "track01");
  // Forty hex characters look like a hash, so the caption is passed over in favour of the file
  // stem.
  EXPECT_EQ(with([](auto& f) { f.caption = std::string(40, 'f'); }), "track01");  // an opaque caption is skipped
  // A short identifier as file stem is no candidate for a name taken from the file...
  EXPECT_EQ(with([](auto& f) { f.caption.reset(); f.fileName = "1234567.mp3"; }), "Ebi");
  // ...but is one when the title came from Telegram and is empty.
  EXPECT_EQ(with([](auto& f) { f.caption.reset(); f.fileName = "1234567.mp3"; f.nameOrigin = MediaNameOrigin::telegram; }),
            "1234567");
  // An artist of spaces alone counts as missing, so the source title follows.
  EXPECT_EQ(with([](auto& f) { f.caption.reset(); f.fileName.reset(); f.artist = " "; }), "Channel");
  EXPECT_EQ(with([](auto& f) { f.caption.reset(); f.fileName.reset(); f.artist = ""; f.sourceTitle.reset(); }), "Audio");
  // A title with real content wins over all candidates and is trimmed as well.
  EXPECT_EQ(with([](auto& f) { f.title = "  Real title \t"; }), "Real title");
}

TEST(MediaItemTest, BitrateAndEnumParsingAndCopy) {
  auto rate = [](std::optional<std::int64_t> size, std::optional<std::int64_t> duration) {
    return mediaBitrateKbps(MediaItem({.id = "m", .sizeBytes = size, .durationSeconds = duration}));
  };
  // Size in bits over duration, in thousands: 1,000,000 * 8 / 100 = 80,000 bits per second, which
  // is 80.
  EXPECT_EQ(rate(1'000'000, 100), 80);
  // A duration of zero gives no rate, which avoids a division by zero. An absent or negative size
  // gives none either.
  EXPECT_EQ(rate(1'000'000, 0), std::nullopt);
  EXPECT_EQ(rate(std::nullopt, 100), std::nullopt);
  EXPECT_EQ(rate(-5, 100), std::nullopt);
  // The digit separators do not affect the value, which is 10,000,625 bytes: times 8 over 1000
  // seconds makes 80,005 bits per second.
  EXPECT_EQ(rate(1'000'0625, 1000), 80);   // 80.005
  EXPECT_EQ(rate(62'500, 1), 500);
  EXPECT_EQ(rate(187, 1), 1);              // 1.496
  // 188 * 8 = 1504 bits rounds up to 2, where cutting off the fraction would give 1 as it does for
  // 187.
  EXPECT_EQ(rate(188, 1), 2);              // 1.504

  EXPECT_EQ(parseMediaKind("video"), MediaKind::video);
  // The match is by exact case, and whatever is not recognized, including empty or absent text,
  // becomes audio.
  EXPECT_EQ(parseMediaKind("Video"), MediaKind::audio);
  EXPECT_EQ(parseMediaKind(""), MediaKind::audio);
  EXPECT_EQ(parseMediaKind(std::nullopt), MediaKind::audio);

  MediaItem original({.id = "m", .chatId = 3, .title = "T", .isFavorite = true, .hashtags = {"a"}});
  MediaItem same = original.copyWith({});
  EXPECT_TRUE(same.isFavorite());
  EXPECT_EQ(same.hashtags(), original.hashtags());
  // An explicit false must be told apart from a field left out: here it replaces the true, while
  // the empty copy above keeps it.
  EXPECT_FALSE(original.copyWith({.isFavorite = false}).isFavorite());
  EXPECT_EQ(original.copyWith({.isFavorite = false}).title(), "T");
}

class MediaItemJsonTest : public ::testing::Test {
 protected:
  // The text must hold an object at its root. The document is gone when this returns, so the item
  // has to own its strings.
  static MediaItem read(const std::string& text) {
    auto doc = json::JsonDocument::parse(text);
    return MediaItem::fromJson(doc.root().asObject());
  }
};

TEST_F(MediaItemJsonTest, WritesTheStoredFormInOrderAndReadsItBack) {
  // Holds stored fields as well as some outside the stored form, such as play count, copies and
  // hashtags, so that the reading below can show those falling back.
  MediaItem::Fields f{.id = "m1", .chatId = -1001234, .title = "باران", .artist = "Ebi", .kind = MediaKind::video,
                      .messageId = 77, .sourceTitle = "کانال", .fileName = "a.mp4", .sizeBytes = 1234,
                      .durationSeconds = 61, .publishedAt = time::DateTime::local(time::Instant(std::chrono::seconds(1'700'000'000))),
                      .caption = "line\n\"quoted\"", .isFavorite = true, .isProtected = true, .playCount = 9,
                      .copies = 3, .album = "Album", .year = 1999, .audioContentKind = AudioContentKind::speech,
                      .nameOrigin = MediaNameOrigin::fileTags, .artworkWidth = 300, .hashtags = {"x"}, .closeMatch = true};
  MediaItem original(f);
  json::JsonTextWriter w;
  original.writeJson(w);
  auto tree = original.toJson();
  // One path streams text and the other builds a tree. Both must agree to the byte, so a field
  // added to one has to be added to the other at the same position.
  EXPECT_EQ(w.text(), tree.dump());
  std::vector<std::string> keys;
  for (auto it = tree.begin(); it != tree.end(); ++it) keys.push_back(it.key());
  // These keys are not in alphabetical order, so the tree must keep the order of insertion; one
  // that sorts its keys would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "chatId", "title", "artist", "kind", "messageId", "sourceTitle",
                                            "sourceKind", "fileName", "mimeType", "sizeBytes", "durationSeconds",
                                            "publishedAt", "editedAt", "caption", "album", "year", "isFavorite",
                                            "protected", "audioContentKind", "nameOrigin", "artworkOrigin",
                                            "artworkWidth", "artworkHeight"}));
  EXPECT_TRUE(tree["sourceKind"].is_null());
  EXPECT_EQ(tree["kind"], "video");
  EXPECT_EQ(tree["nameOrigin"], "fileTags");
  // A local time is written without a zone designator.
  EXPECT_EQ(tree["publishedAt"].get<std::string>().back(), '0');

  MediaItem back = read(w.text());
  EXPECT_EQ(back.id(), "m1");
  EXPECT_EQ(back.chatId(), -1001234);
  EXPECT_EQ(back.title(), "باران");
  EXPECT_EQ(back.kind(), MediaKind::video);
  EXPECT_EQ(back.caption(), "line\n\"quoted\"");
  EXPECT_EQ(back.publishedAt(), f.publishedAt);
  EXPECT_EQ(back.year(), 1999);
  EXPECT_TRUE(back.isProtected());
  EXPECT_EQ(back.audioContentKind(), AudioContentKind::speech);
  EXPECT_EQ(back.nameOrigin(), MediaNameOrigin::fileTags);
  // Fields outside the form take the defaults.
  EXPECT_EQ(back.playCount(), 0);
  // The default is 1 and not 0, unlike the play count: the 3 set above is not stored.
  EXPECT_EQ(back.copies(), 1);
  EXPECT_TRUE(back.hashtags().empty());
  EXPECT_FALSE(back.closeMatch());
  // Written again, the text is the same.
  json::JsonTextWriter again;
  back.writeJson(again);
  EXPECT_EQ(again.text(), w.text());
}

TEST_F(MediaItemJsonTest, LenientWhereTheFormIsAndStrictElsewhere) {
  // One record gathers the tolerated oddities. Fractions in the two ids are cut off (12.9 becomes
  // 12), a date that cannot be parsed becomes absent, unknown kinds fall back, and a null flag
  // reads as false.
  MediaItem m = read(R"({"id":"m","chatId":12.9,"title":"t","kind":"VIDEO","messageId":4.5,"publishedAt":"soon",
      "editedAt":"2024-01-02T03:04:05Z","audioContentKind":7,"nameOrigin":"file_name","isFavorite":null})");
  EXPECT_EQ(m.chatId(), 12);
  EXPECT_EQ(m.artist(), "");
  EXPECT_EQ(m.kind(), MediaKind::audio);
  EXPECT_EQ(m.messageId(), 4);
  EXPECT_EQ(m.publishedAt(), std::nullopt);
  // Stops the test when the time is missing, because the next line dereferences it.
  ASSERT_TRUE(m.editedAt());
  EXPECT_TRUE(m.editedAt()->isUtc());  // parsed as written
  EXPECT_EQ(m.audioContentKind(), AudioContentKind::unknown);
  EXPECT_EQ(m.nameOrigin(), MediaNameOrigin::unknown);  // the stored form uses the value names
  EXPECT_FALSE(m.isFavorite());

  // Each text has one defect, so a throw can be put down to it. The line between lenient and
  // strict runs finely: a fraction is cut off in an id but refused in the year, and an unreadable
  // date string becomes absent while a number in its place throws.
  for (const char* bad : {R"({"chatId":1,"title":"t"})", R"({"id":1,"chatId":1,"title":"t"})",
                          R"({"id":"m","chatId":"1","title":"t"})", R"({"id":"m","chatId":1})",
                          R"({"id":"m","chatId":1,"title":"t","year":1999.5})",
                          R"({"id":"m","chatId":1,"title":"t","sizeBytes":"12"})",
                          R"({"id":"m","chatId":1,"title":"t","isFavorite":"yes"})",
                          R"({"id":"m","chatId":1,"title":"t","publishedAt":12})"}) {
    EXPECT_THROW(read(bad), json::JsonFormatError) << bad;
  }
}

}  // namespace
}  // namespace corvanta::library
