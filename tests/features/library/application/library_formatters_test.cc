/*
 * Pins the small texts and measures that library rows are built from: sizes, durations, format
 * labels, source labels and list margins. The checks are tables of input and expected output,
 * mostly at the points where rounding, a unit or a layout changes. Number texts are compared in
 * several languages, since digits, grouping and decimal signs differ while the arithmetic must
 * not.
 */
#include "features/library/application/library_formatters.h"

#include <gtest/gtest.h>

#include <limits>

#include "features/library/domain/media_item.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

// One size with its expected text in each of the four languages; precise asks for a decimal in
// megabytes.
struct SizeCase {
  std::int64_t bytes;
  bool precise;
  std::string en, tr, ru, fa;
};

TEST(LibraryFormattersTest, StorageSizeAtEveryUnitBoundaryInFourLanguages) {
  constexpr std::int64_t MiB = 1 << 20;
  constexpr std::int64_t GiB = std::int64_t{1} << 30;
  // Russian groups with a no-break space; Persian writes its own digits and separators.
  const std::vector<SizeCase> cases = {
      {0, false, "0 KB", "0 KB", "0 КБ", "۰ کیلوبایت"},
      {1, false, "1 KB", "1 KB", "1 КБ", "۱ کیلوبایت"},
      {1025, false, "2 KB", "2 KB", "2 КБ", "۲ کیلوبایت"},
      {MiB - 1, false, "1,024 KB", "1.024 KB", "1\u00A0024 КБ", "۱٬۰۲۴ کیلوبایت"},
      {MiB, false, "1 MB", "1 MB", "1 МБ", "۱ مگابایت"},
      {MiB + MiB / 2, false, "2 MB", "2 MB", "2 МБ", "۲ مگابایت"},
      {MiB + MiB / 2, true, "1.5 MB", "1,5 MB", "1,5 МБ", "۱٫۵ مگابایت"},
      {MiB + MiB / 2 - 1, false, "1 MB", "1 MB", "1 МБ", "۱ مگابایت"},
      {GiB - 1, false, "1.0 GB", "1,0 GB", "1,0 ГБ", "۱٫۰ گیگابایت"},
      {GiB - 1, true, "1,024.0 MB", "1.024,0 MB", "1\u00A0024,0 МБ", "۱٬۰۲۴٫۰ مگابایت"},
      {2 * GiB, false, "2.0 GB", "2,0 GB", "2,0 ГБ", "۲٫۰ گیگابایت"},
      {std::numeric_limits<std::int64_t>::max(), false, "8,589,934,592.0 GB", "8.589.934.592,0 GB",
       "8\u00A0589\u00A0934\u00A0592,0 ГБ", "۸٬۵۸۹٬۹۳۴٬۵۹۲٫۰ گیگابایت"},
  };
  for (const char* locale : {"en", "tr", "ru", "fa"}) {
    auto texts = l10n::lookupAppLocalizations(locale);
    for (const auto& c : cases) {
      // Converted to strings so that the locale is compared by content, not by pointer.
      const std::string& expected = std::string(locale) == "en"   ? c.en
                                    : std::string(locale) == "tr" ? c.tr
                                    : std::string(locale) == "ru" ? c.ru
                                                                  : c.fa;
      EXPECT_EQ(formatStorageSize(c.bytes, *texts, locale, c.precise), expected)
          << locale << " " << c.bytes << (c.precise ? " precise" : "");
    }
  }
}

TEST(LibraryFormattersTest, StorageSizeInArabicKeepsWesternDigits) {
  auto texts = l10n::lookupAppLocalizations("ar");
  // Just the digit is checked, leaving the unit's wording free: 3 x 2^30 bytes must show an ASCII
  // 3.
  const std::string text = formatStorageSize(std::int64_t{3} << 30, *texts, "ar");
  EXPECT_NE(text.find('3'), std::string::npos) << text;
}

TEST(LibraryFormattersTest, DurationsStartWithALeftToRightMark) {
  // Minutes are padded once there is an hour: 247 is 4:07, 3725 is 1:02:05. Hours do not roll over
  // into days: 10,000,000 seconds are 2777 hours, 46 minutes and 40 seconds.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0:00"}, {59, "0:59"}, {247, "4:07"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
      {10'000'000, "2777:46:40"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(formatMediaDuration(seconds, "en"), "\u200E" + text) << seconds;
    EXPECT_EQ(formatMediaDuration(seconds, "ar"), "\u200E" + text) << seconds;
  }
  // Persian changes the digits but keeps the mark and the colons.
  EXPECT_EQ(formatMediaDuration(3725, "fa"), "\u200E۱:۰۲:۰۵");
}

MediaItem formatItem(std::optional<std::string> fileName, std::optional<std::string> mime,
                     MediaKind kind = MediaKind::audio) {
  return MediaItem({.id = "m", .kind = kind, .fileName = std::move(fileName), .mimeType = std::move(mime)});
}

TEST(LibraryFormattersTest, FormatLabelFromFileNameThenMimeType) {
  struct Case {
    std::optional<std::string> fileName, mime;
    MediaKind kind;
    std::optional<std::string> label;
  };
  // The extension wins when usable, even against a contradicting MIME type, as in the first row.
  // An empty one ("song.") or an unaccepted one ("webmxx") gives way to the MIME type, whose case,
  // parameters and "x-" prefix are ignored. The same "mpeg" reads MP3 for audio and MPEG for
  // video. A type without a subtype or without a slash gives no label.
  const std::vector<Case> cases = {
      {"song.mp3", "video/mp4", MediaKind::audio, "MP3"},
      {"a.flac", std::nullopt, MediaKind::audio, "FLAC"},
      {".flac", std::nullopt, MediaKind::audio, "FLAC"},
      {"a.tar.gz", std::nullopt, MediaKind::audio, "GZ"},
      {"song.", std::nullopt, MediaKind::audio, std::nullopt},
      {"song.", "audio/ogg", MediaKind::audio, "OGG"},
      {"clip.webmxx", "video/webm", MediaKind::video, "WEBM"},
      {"song", "audio/MPEG; codecs=mp3", MediaKind::audio, "MP3"},
      {"clip", "video/mpeg; codecs=x", MediaKind::video, "MPEG"},
      {std::nullopt, "audio/x-m4a", MediaKind::audio, "M4A"},
      {std::nullopt, "audio/mp4a-latm", MediaKind::audio, "M4A"},
      {std::nullopt, "video/x-matroska", MediaKind::video, "MKV"},
      {std::nullopt, "audio/", MediaKind::audio, std::nullopt},
      {std::nullopt, "mpeg", MediaKind::audio, std::nullopt},
      {std::nullopt, std::nullopt, MediaKind::audio, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaFormatLabel(formatItem(c.fileName, c.mime, c.kind)), c.label)
        << c.fileName.value_or("-") << " " << c.mime.value_or("-");
  }
}

TEST(LibraryFormattersTest, SourceLabelNamesTheKindAndIsolatesTheTitle) {
  auto texts = l10n::lookupAppLocalizations("en");
  // A missing title leaves the kind alone, with no separator after it; a missing kind reads as a
  // plain chat.
  EXPECT_EQ(sourceLabel(*texts, "channel", std::nullopt), texts->channel());
  EXPECT_EQ(sourceLabel(*texts, "group", "Band"), texts->group() + " · \u2068Band\u2069");
  EXPECT_EQ(sourceLabel(*texts, "private", std::nullopt), texts->chat());
  EXPECT_EQ(sourceLabel(*texts, std::nullopt, "x"), texts->chat() + " · \u2068x\u2069");
  auto persian = l10n::lookupAppLocalizations("fa");
  const MediaItem item({.id = "m", .sourceTitle = "Radio", .sourceKind = "channel"});
  EXPECT_EQ(sourceDescription(*persian, item), persian->channel() + "\u060c \u2068Radio\u2069");
}

TEST(LibraryFormattersTest, ListPaddingAndDenseRowsFollowTheWindowWidth) {
  // From 888 on the margins fit a centred column of 840: (888 - 840) / 2 is 24 and (1200 - 840) /
  // 2 is 180. At 889 the half is 24.5 and the fraction is dropped.
  const std::vector<std::pair<int, int>> margins = {{599, 16}, {600, 24}, {888, 24}, {889, 24}, {1200, 180}};
  for (const auto& [width, margin] : margins) {
    EXPECT_EQ(chatListPadding(width), (ListInsets{.start = margin, .top = 0, .end = margin, .bottom = 0})) << width;
  }
  // Rows turn dense at the same width where the margin goes from 16 to 24.
  EXPECT_FALSE(mediaTileIsDense(599));
  EXPECT_TRUE(mediaTileIsDense(600));
}

}  // namespace
}  // namespace corvanta::library
