/*
 * Checks that lines built from several facts use the separator of their language, across library,
 * playlist and chat texts. The first test runs the same sample data through each line builder in
 * five locales and looks for the right separator, the absence of the wrong one, and the opening
 * direction mark. The second compares whole lines with what the shared join makes of the same
 * parts, so a builder that glues its parts by hand is caught even if its separator happens to be
 * right.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/library/application/chat_row_model.h"
#include "features/library/application/downloads_overview_model.h"
#include "features/library/application/media_actions.h"
#include "features/library/application/media_details.h"
#include "features/library/application/media_tile_model.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/add_to_playlist_model.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/application/playlist_settings_model.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

// Lines of facts join with a middle dot where digits are Latin; beside Persian digits a dot reads
// as their zero, so a Persian line takes the Arabic comma and no dot. Lines of a right-to-left page
// that may start with a Latin name open with the page's mark.
TEST(FactsLines, JoinWithASeparatorNoDigitOfTheLanguageResembles) {
  // A fixed noon, handed to the builders that take a current time, so their texts do not change
  // with the day the test runs.
  const localization::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(12);
  const MediaItem song({.id = "m1", .title = "Song", .artist = "Googoosh", .fileName = "a.mp3", .sizeBytes = 4'000'000,
                        .durationSeconds = 200, .copies = 2});
  DownloadsRecord record;
  record.items = {song};
  record.usedBytes = 4'000'000;
  const playlists::Playlist mine({.id = "p", .name = "Mine"});
  const playlists::PlaylistItem entry({.id = "e1", .media = song});
  // Each locale names the separator it must use and the sign that must not appear anywhere in its
  // lines; Persian swaps the two.
  const struct {
    const char* locale;
    std::string_view separator, absent;
  } locales[] = {
      {"en", " \u00b7 ", "\u060c"}, {"ru", " \u00b7 ", "\u060c"}, {"tr", " \u00b7 ", "\u060c"},
      // Arabic pages write Latin digits.
      {"ar", " \u00b7 ", "\u060c"}, {"fa", "\u060c ", "\u00b7"},
  };
  for (const auto& l : locales) {
    SCOPED_TRACE(l.locale);
    EXPECT_EQ(localization::factsSeparator(l.locale), l.separator);
    const auto texts = l10n::lookupAppLocalizations(l.locale);
    const auto& t = *texts;
    const bool rtl = localization::rightToLeftLanguage(l.locale);
    // Numbers reach the message texts already written in the locale's digits, so the separator is
    // checked beside the digits a reader would see.
    const auto n = [&](int value) { return localization::formatLocalizedNumber(value, l.locale); };
    // The last field is whether the line must start with the right-to-left mark. The first four
    // builders add it on right-to-left pages; the chat row and the three plain messages must not
    // have it in any of the locales, which is why they say false rather than rtl.
    const struct {
      const char* place;
      std::string line;
      bool opensWithTheMark;
    } cases[] = {
        {"media tile", mediaTileSubtitle(song, std::nullopt, 2, t), rtl},
        {"media details", mediaDetailsText(song, t).technical, rtl},
        {"downloads usage", downloadsUsageLine(record, t), rtl},
        {"playlist entry", playlists::playlistEntryRowView(t, entry, {.summary = mine, .now = now}).line, rtl},
        {"chat row",
         chatRowFacts(t, l.locale,
                      telegram_sources::TelegramChatSummary(
                          {.kind = telegram_sources::TelegramChatKind::channel, .mediaCount = 12,
                           .latestMediaAt = time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(
                               now - std::chrono::hours(24 * 9)))}),
                      false, true, now),
         false},
        {"impact summary", t.yourImpactSummary(n(3), n(1), n(0)), false},
        {"my requests", t.myRequestsImpact(n(2), n(5)), false},
        {"update versions", t.updateVersions(localization::localizeDigits("1.0.0", l.locale),
                                             localization::localizeDigits("1.2.0", l.locale)),
         false},
    };
    for (const auto& c : cases) {
      // Drops the leading space: " · " becomes "· ", while the Persian comma has none before it
      // and stays whole. The trailing space is kept, so a bare sign inside a fact does not count
      // as the separator.
      const std::string_view sign = l.separator.substr(l.separator.find_first_not_of(' '));
      EXPECT_NE(c.line.find(sign), std::string::npos) << c.place << ": " << c.line;
      EXPECT_EQ(c.line.find(l.absent), std::string::npos) << c.place << ": " << c.line;
      // rfind with position 0 can match at the start alone, so this asks whether the line begins
      // with U+200F.
      EXPECT_EQ(c.line.rfind("\u200F", 0) == 0, c.opensWithTheMark) << c.place << ": " << c.line;
    }
  }
}

// Lines that join a label with what it applies to, or a message with its reasons, join them as the
// facts above: in Persian with the Arabic comma and no dot, each part isolated, as the one join does.
TEST(FactsLines, EveryLineOfPartsJoinsThemAsFacts) {
  for (const char* locale : {"en", "fa"}) {
    SCOPED_TRACE(locale);
    const auto texts = l10n::lookupAppLocalizations(locale);
    const auto& t = *texts;
    // The reference result: expected lines come from this join, so the test follows a change to it
    // and fails for a builder that goes its own way.
    const auto join = [&](std::vector<std::string> parts) { return localization::joinFacts(parts, locale); };
    const MediaItem song({.id = "m1", .title = "Song", .artist = "Googoosh", .fileName = "a.mp3", .sizeBytes = 4'000'000,
                          .durationSeconds = 200});
    // The row is found by the text its label contains. If no row has it, playNext stays empty and
    // the comparison below fails, so a missing action cannot pass unnoticed.
    std::string playNext;
    for (const MediaActionRow& row : mediaActionRows(song, {}, {}, t))
      if (row.label.find(t.playNext()) != std::string::npos) playNext = row.label;
    // One refused item is enough to make the filing message add its reason after the success text.
    const std::vector<playlists::ForwardSkip> refused{{.mediaId = "m1", .reason = playlists::ForwardSkipReason::protected_}};
    const struct {
      const char* place;
      std::string line, expected;
    } cases[] = {
        {"media details, read", mediaDetailsText(song, t).technicalLabel, join({t.fileSize(), t.fileName() + ": a.mp3"})},
        {"media actions", playNext, join({t.playNext(), t.musicQueue()})},
        {"filing with a refusal", playlists::singleFilingMessage(t, 1, 0, refused),
         join({t.addedToPlaylist(), playlists::filingRefusalText(t, refused)})},
        {"archive report",
         playlists::playlistArchiveReport(t, {.archived = 12, .skipped = {playlists::ForwardSkipReason::protected_}}),
         join({t.playlistArchiveBackfillDone(12), t.playlistArchiveBackfillRefused(1), t.forwardRefusedProtected()})},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.line, c.expected) << c.place;
      // The view makes this a comparison of characters; two const char pointers would compare
      // addresses.
      if (std::string_view(locale) == "fa") EXPECT_EQ(c.line.find("\u00b7"), std::string::npos) << c.place;
    }
  }
}

}  // namespace
}  // namespace corvanta::library
