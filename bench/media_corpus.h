/*
 * Generates pseudo-random media records and converts them to library records, so that benchmarks
 * can share the same input. makeCorpus takes every value from one seeded generator in a fixed
 * sequence, which makes runs repeatable; adding, removing or moving a draw changes all the values
 * drawn after it. A benchmark then either writes the raw records out as service JSON or passes
 * each through corpusMediaItem to get a MediaItem.
 */
#pragma once

// A synthetic but realistically sized media library for the JSON benchmarks: ids, titles and
// artists in Latin, Persian and Arabic script, captions mixing the three with hashtags, times.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"

namespace corvanta::bench {

// Absence is expressed in two ways: the optionals are empty, while artist is an empty string that
// writeServiceMedia turns into null.
struct CorpusMedia {
  std::string id;
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  bool video = false;
  std::string title;
  std::string artist;
  std::string sourceTitle;
  std::string sourceKind;
  std::optional<std::string> fileName;
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::int64_t durationSeconds = 0;
  // The initial value is a placeholder; makeCorpus sets the time for each record.
  time::DateTime publishedAt = time::DateTime::utc({});
  std::optional<time::DateTime> editedAt;
  std::optional<std::string> caption;
  bool isFavorite = false;
  std::int64_t playCount = 0;
  std::optional<time::DateTime> lastPlayedAt;
  std::optional<std::string> album;
  std::optional<std::int64_t> year;
  std::vector<std::string> hashtags;
  std::optional<std::int64_t> views;
};

// count does not influence the draws, so with the same seed a smaller corpus is exactly the
// beginning of a larger one.
inline std::vector<CorpusMedia> makeCorpus(std::size_t count, std::uint64_t seed = 42) {
  static const std::vector<std::string> latin = {"Midnight", "Rain", "Love", "Sunset", "Dreams", "Ocean", "Fire",
                                                 "Heart", "City", "Lights", "Forever", "Again", "Blue", "Home"};
  static const std::vector<std::string> persian = {"عشق", "باران", "شب", "دریا", "خاطره", "دلتنگی", "آسمان",
                                                   "ستاره", "بهار", "ترانه", "کوچه", "پاییز", "رؤیا", "خیال"};
  static const std::vector<std::string> arabic = {"حبيبي", "قلب", "ليل", "نور", "سلام", "الحب", "الأمل",
                                                  "صباح", "قمر", "حنين", "يا", "عيون", "بحر", "وطن"};
  static const std::vector<std::string> artists = {
      "Googoosh", "گوگوش", "Ebi", "ابی", "Fairuz", "فيروز", "Mohsen Yeganeh", "محسن یگانه", "Amr Diab",
      "عمرو دياب", "Adele", "Coldplay", "Dariush", "داریوش", "Umm Kulthum", "أم كلثوم", "Sirvan Khosravi", ""};
  static const std::vector<std::string> tags = {"#موسیقی", "#music", "#آهنگ", "#أغاني", "#new", "#live",
                                                "#cover", "#remix", "#طرب", "#غمگین"};
  std::mt19937_64 rng(seed);
  // Returns a reference into the static pool, so nothing is copied here. The pool must not be
  // empty, as the modulo would divide by zero.
  auto pick = [&](const std::vector<std::string>& pool) -> const std::string& { return pool[rng() % pool.size()]; };
  // Picks the script anew for each word, so a single title can mix writing directions. Each word
  // costs two draws, one for the script and one for the word: words(3) takes six.
  auto words = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      switch (rng() % 3) {
        case 0: out += pick(latin); break;
        case 1: out += pick(persian); break;
        default: out += pick(arabic); break;
      }
    }
    return out;
  };
  // One draw per digit. hex(24) therefore carries 96 random bits, which makes a repeated id
  // extremely unlikely although none is checked for.
  auto hex = [&](int n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) out += digits[rng() % 16];
    return out;
  };
  const std::int64_t base = 1'700'000'000'000'000;  // November 2023, in microseconds
  std::vector<CorpusMedia> corpus;
  corpus.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    CorpusMedia m;
    m.id = hex(24);
    // Yields 5,000 possible chats, from -1001000000000 down to -1001000004999, or about 20 records
    // per chat in a corpus of 100,000.
    m.chatId = -1001000000000 - static_cast<std::int64_t>(rng() % 5000);
    m.messageId = static_cast<std::int64_t>(rng() % 900000);
    m.video = rng() % 5 == 0;
    m.title = words(2 + static_cast<int>(rng() % 3));
    m.artist = pick(artists);
    m.sourceTitle = words(2);
    m.sourceKind = rng() % 3 == 0 ? "group" : "channel";
    // Has to follow the draw of m.video, which decides the extension. One record in four has no
    // file name.
    if (rng() % 4 != 0) m.fileName = hex(6) + (m.video ? ".mp4" : ".mp3");
    m.mimeType = m.video ? "video/mp4" : "audio/mpeg";
    m.sizeBytes = 1'000'000 + static_cast<std::int64_t>(rng() % 20'000'000);
    m.durationSeconds = 60 + static_cast<std::int64_t>(rng() % 400);
    // Turns an offset in microseconds from base into a local time; a writer that needs UTC has to
    // convert it back.
    auto at = [&](std::int64_t offset) {
      return time::DateTime::utc(time::Instant(std::chrono::microseconds(base + offset))).toLocal();
    };
    // The draw is in whole seconds and spans about 347 days; a draw of 86,400 gives exactly one
    // day after base.
    m.publishedAt = at(static_cast<std::int64_t>(rng() % 30'000'000) * 1'000'000);
    // The extra 123,000 microseconds give edit times a fraction of .123 seconds, so the JSON code
    // also meets times that are not whole seconds.
    if (rng() % 10 == 0) m.editedAt = at(static_cast<std::int64_t>(rng() % 30'000'000) * 1'000'000 + 123'000);
    if (rng() % 10 < 6) {
      std::string caption = words(4 + static_cast<int>(rng() % 14));
      int tagCount = static_cast<int>(rng() % 4);
      // Adds zero to three tags, each on its own line of the caption. The draws are independent,
      // so a tag can occur twice.
      for (int t = 0; t < tagCount; ++t) {
        std::string tag = pick(tags);
        caption += "\n" + tag;
        // The list stores the tag without its '#', which is a single byte, so cutting at 1 never
        // splits a UTF-8 character. The caption keeps the sign.
        m.hashtags.push_back(tag.substr(1));
      }
      m.caption = std::move(caption);
    }
    m.isFavorite = rng() % 8 == 0;
    m.playCount = rng() % 3 == 0 ? static_cast<std::int64_t>(rng() % 60) : 0;
    // Keeps the rule that a record has a last-played time exactly when its play count is above
    // zero.
    if (m.playCount > 0) m.lastPlayedAt = at(static_cast<std::int64_t>(rng() % 30'000'000) * 1'000'000);
    if (rng() % 3 == 0) m.album = words(2);
    if (rng() % 3 == 0) m.year = 1970 + static_cast<std::int64_t>(rng() % 55);
    if (rng() % 2 == 0) m.views = static_cast<std::int64_t>(rng() % 200'000);
    corpus.push_back(std::move(m));
  }
  return corpus;
}

// The library record of a corpus entry.
inline library::MediaItem corpusMediaItem(const CorpusMedia& m) {
  using library::MediaItem;
  using library::MediaKind;
  // playCount, lastPlayedAt, hashtags and views are not carried over, so a record made here
  // differs from one read from the service JSON.
  MediaItem::Fields f;
  f.id = m.id;
  f.chatId = m.chatId;
  f.title = m.title;
  f.artist = m.artist;
  f.kind = m.video ? MediaKind::video : MediaKind::audio;
  f.messageId = m.messageId;
  f.sourceTitle = m.sourceTitle;
  f.sourceKind = m.sourceKind;
  f.fileName = m.fileName;
  f.mimeType = m.mimeType;
  f.sizeBytes = m.sizeBytes;
  f.durationSeconds = m.durationSeconds;
  f.publishedAt = m.publishedAt;
  f.editedAt = m.editedAt;
  f.caption = m.caption;
  f.isFavorite = m.isFavorite;
  f.album = m.album;
  f.year = m.year;
  return MediaItem(std::move(f));
}

}  // namespace corvanta::bench
