// The words Home derives from data: shelf titles and descriptions, the partner updates line and
// the channel-radio card's rules.

#include <gtest/gtest.h>

#include <chrono>

#include "features/home/presentation/home_screen_texts.h"
#include "features/home/presentation/media_shelf.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::home {
namespace {

// Only the key is filled in, so the expectations built on this helper rest on the key and the
// default values of the other fields.
HomeShelf homeTextsShelf(const std::string& key) {
  HomeShelf shelf;
  shelf.key = key;
  return shelf;
}

// The unseen count is set for both kinds, so a private playlist can carry changes and still be
// told apart from a partner one; only partner playlists get a partner status.
playlists::Playlist homeTextsPlaylist(const std::string& id, bool partner, std::int64_t unseen) {
  playlists::Playlist::Fields fields{.id = id, .name = "List " + id};
  fields.type = partner ? playlists::PlaylistType::partner : playlists::PlaylistType::private_;
  if (partner) fields.partnerStatus = playlists::PartnerStatus::active;
  fields.unseenEventCount = unseen;
  return playlists::Playlist(std::move(fields));
}

TEST(HomeScreenTextsTest, TitlesByWholeKeyAndDescriptionsByBaseKey) {
  const auto english = l10n::lookupAppLocalizations("en");
  const auto& texts = *english;
  EXPECT_EQ(systemShelfTitle(texts, "recent"), texts.recentlyPlayed());
  EXPECT_EQ(systemShelfTitle(texts, "recent:video"), texts.homeRecentVideos());
  EXPECT_EQ(systemShelfTitle(texts, "channels:video"), texts.homeChannelVideosShelf());
  // Keys outside the table read as themselves, the video variant of "rediscover" included.
  EXPECT_EQ(systemShelfTitle(texts, "rediscover:video"), "rediscover:video");
  EXPECT_EQ(systemShelfTitle(texts, "custom:g1"), "custom:g1");

  // The title lookup takes the key whole, while the description drops the suffix: "recent:video"
  // has its own title but shares the description of "recent".
  EXPECT_EQ(systemShelfDescription(texts, homeTextsShelf("recent:video")), texts.shelfAboutRecent());
  EXPECT_EQ(systemShelfDescription(texts, homeTextsShelf("private")), texts.shelfAboutPrivate());
  // A key with no description gives nullopt rather than an empty string or the key itself, unlike
  // the title, which falls back to the key.
  EXPECT_EQ(systemShelfDescription(texts, homeTextsShelf("custom:g1")), std::nullopt);
  EXPECT_EQ(systemShelfDescription(texts, homeTextsShelf("unknown")), std::nullopt);

  // The ":video" ending picks the videos wording over the latest one. The folder name sits between
  // U+2068 and U+2069, the Unicode isolate marks, so a right-to-left name cannot reorder the
  // sentence around it.
  EXPECT_EQ(personalShelfTitle(texts, homeTextsShelf("custom:g1:video"), "Jazz"),
            texts.homeFolderVideos("\u2068Jazz\u2069"));
  EXPECT_EQ(personalShelfTitle(texts, homeTextsShelf("custom:g1"), "Jazz"), texts.homeFolderLatest("\u2068Jazz\u2069"));
}

TEST(HomeScreenTextsTest, PartnerUpdatesKeepActivePartnerPlaylistsWithUnseenChanges) {
  const auto english = l10n::lookupAppLocalizations("en");
  const auto& texts = *english;
  // "b" drops out for having nothing unseen and "c" for being private despite its 5 changes, which
  // leaves "a" and "d" in input order.
  const auto kept = partnerPlaylistsWithUpdates({homeTextsPlaylist("a", true, 3), homeTextsPlaylist("b", true, 0),
                                                 homeTextsPlaylist("c", false, 5), homeTextsPlaylist("d", true, 1)});
  // ASSERT ends the test here on a wrong size, before kept[0] and kept[1] could read past the end.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id(), "a");
  EXPECT_EQ(kept[1].id(), "d");
  // One playlist is named along with its own 3 changes. Several are summed up by the number of
  // playlists, so "a" and "d" give 2, not their 3 + 1 = 4 changes.
  EXPECT_EQ(partnerUpdatesSummary(texts, {kept[0]}), texts.homePartnerUpdatesSummary("\u2068List a\u2069", 3));
  EXPECT_EQ(partnerUpdatesSummary(texts, kept), texts.homePartnerUpdatesAcross(2));
}

TEST(HomeScreenTextsTest, StatusCardTakesTheFirstRuleThatApplies) {
  using telegram_sources::SyncStatus;
  const auto english = l10n::lookupAppLocalizations("en");
  const auto& texts = *english;
  // A fixed moment, 20000 days after the clock's epoch, keeps the relative times the same on every
  // run.
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
  auto at = [now](std::chrono::hours before) {
    return time::DateTime::utc(std::chrono::time_point_cast<time::Instant::duration>(now - before));
  };
  const auto hourAgo = at(std::chrono::hours(1));
  // 30 hours is past a full day, so its relative wording differs from that of hourAgo.
  const auto dayAgo = at(std::chrono::hours(30));
  auto libraryOf = [](telegram_sources::LibrarySyncSummary::Fields sync, int channels,
                    library::LibraryConnectionState connection) {
    library::LibraryState::Fields fields;
    for (int i = 0; i < channels; ++i)
      fields.sources.emplace_back(telegram_sources::TelegramChat::Fields{
          .id = i + 1, .title = "C", .kind = telegram_sources::TelegramChatKind::channel, .selected = true});
    // The selected group is always added but must not count as a channel: with channels = 2 there
    // are three selected sources, and the card still has to say 2.
    fields.sources.emplace_back(telegram_sources::TelegramChat::Fields{
        .id = 99, .title = "G", .kind = telegram_sources::TelegramChatKind::group, .selected = true});
    fields.syncSummary = telegram_sources::LibrarySyncSummary(sync);
    fields.connectionState = connection;
    return library::LibraryState(fields);
  };
  // These states stay named locals because the cases below keep only pointers to them; they must
  // outlive the loop.
  const auto idle = libraryOf({}, 2, library::LibraryConnectionState::online);
  const auto lastRun = libraryOf({.status = SyncStatus::ok, .lastSuccessAt = hourAgo}, 2, library::LibraryConnectionState::online);
  const auto scanFailed = libraryOf({.status = SyncStatus::failed, .dominantError = telegram_sources::SyncError::chatPrivate}, 0, library::LibraryConnectionState::online);
  // Running with a total of 0 has no progress to show yet, so the card reads as checking instead
  // of "0 of 0".
  const auto startingScan = libraryOf({.status = SyncStatus::running, .chatsTotal = 0}, 2, library::LibraryConnectionState::online);
  const auto scanning = libraryOf({.status = SyncStatus::running, .chatsTotal = 4, .chatsDone = 1, .itemsIndexed = 7}, 2, library::LibraryConnectionState::online);
  const auto unavailable = libraryOf({}, 2, library::LibraryConnectionState::unavailable);

  struct Case {
    const char* name;
    HomeStatusInput input;
    // Empty means the exact relative-time wording is not pinned; the loop then makes a weaker
    // check.
    std::string status;
    bool attention;
    // The leading part only; the loop appends the status for cases without attention.
    std::string subtitle;
  };
  const std::string two = texts.channelSelectionCount(2);
  // Inputs overlap on purpose to show precedence: "radar time" is also connected, yet its
  // timestamp must win over the live text. A null library counts as failed only when libraryError
  // is set; otherwise it reads as loading.
  const std::vector<Case> cases{
      {"library failed", {.library = nullptr, .libraryError = std::make_exception_ptr(std::runtime_error("x"))},
       "the error", true, texts.channelSelectionIntro()},
      {"unavailable", {.library = &unavailable}, texts.channelSelectionOffline(), true, two},
      {"offline", {.library = &idle, .network = network::NetworkStatus::offline}, texts.channelSelectionOffline(), true, two},
      {"scan failed", {.library = &scanFailed},
       library::syncErrorMessage(texts, telegram_sources::SyncError::chatPrivate), true, texts.channelSelectionIntro()},
      {"scan starting", {.library = &startingScan}, texts.channelRadarChecking(), false, two},
      {"scan running", {.library = &scanning}, texts.syncProgress(1, 4, 7), false, two},
      // The last successful scan wins over a live radar.
      {"last scan", {.library = &lastRun, .radarState = "connected"}, "", false, two},
      {"radar time", {.library = &idle, .radarState = "connected", .radarUpdatedAt = dayAgo}, "", false, two},
      {"radar live", {.library = &idle, .radarState = "connected"}, texts.homeRadarLive(), false, two},
      {"radar paused", {.library = &idle, .radarState = "paused"}, texts.homeRadarPaused(), false, two},
      {"no radar", {.library = nullptr}, texts.homeRadarDisconnected(), false, texts.loadingChats()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case receives the same error text, but only "library failed" may show it.
    const HomeStatusCard card = homeStatusCard(texts, c.input, "the error", now);
    if (c.status.empty()) {
      // Both cases with an empty status have a connected radar, so the live text is what a wrong
      // rule order would produce.
      EXPECT_NE(card.status, texts.homeRadarLive());
    } else {
      EXPECT_EQ(card.status, c.status);
    }
    EXPECT_EQ(card.attention, c.attention);
    // With attention the subtitle stands alone; otherwise the status follows after a middle dot,
    // as in the channel count joined to syncProgress(1, 4, 7).
    EXPECT_EQ(card.subtitle, c.attention ? c.subtitle : c.subtitle + " · " + card.status);
  }
  // The two relative times differ: the scan's hour, not the radar's day.
  const auto scanCard = homeStatusCard(texts, {.library = &lastRun, .radarUpdatedAt = dayAgo}, "", now);
  const auto radarCard = homeStatusCard(texts, {.library = &idle, .radarUpdatedAt = dayAgo}, "", now);
  // Both inputs carry the same radarUpdatedAt, so equal texts would mean the scan's lastSuccessAt
  // had been ignored.
  EXPECT_NE(scanCard.status, radarCard.status);
  EXPECT_NE(scanCard.status, texts.homeRadarLive());
  EXPECT_EQ(homeStatusCard(texts, {.library = &idle}, "", now).menuLabel, texts.channelSelectionEdit());
  // scanFailed holds only the group, so with no channel picked the menu offers choosing rather
  // than editing.
  EXPECT_EQ(homeStatusCard(texts, {.library = &scanFailed}, "", now).menuLabel, texts.channelSelectionChoose());
}

library::MediaItem homeTextsMedia(const std::string& id, library::MediaKind kind) {
  return library::MediaItem({.id = id, .chatId = 5, .title = id, .kind = kind});
}

TEST(HomeScreenTextsTest, ShelfGrammarFollowsTheKindAndTheList) {
  using library::MediaKind;
  const HomeMediaList videos{homeTextsMedia("a", MediaKind::video), homeTextsMedia("b", MediaKind::video)};
  // One audio item among the videos is enough to stop the list from counting as all video.
  HomeMediaList mixed = videos;
  mixed.push_back(homeTextsMedia("c", MediaKind::audio));
  const HomeMediaList none;
  // A given kind outranks the list: the same mixed list and flag without a kind yield editorial
  // below.
  EXPECT_EQ(mediaShelfGrammar(MediaKind::video, true, &mixed), ShelfGrammar::wide);
  EXPECT_EQ(mediaShelfGrammar(std::nullopt, false, &videos), ShelfGrammar::wide);
  EXPECT_EQ(mediaShelfGrammar(std::nullopt, true, &videos), ShelfGrammar::wide);
  EXPECT_EQ(mediaShelfGrammar(std::nullopt, false, &mixed), ShelfGrammar::tiles);
  EXPECT_EQ(mediaShelfGrammar(std::nullopt, true, &mixed), ShelfGrammar::editorial);
  // An empty list must not pass as all video, which a bare "every item is a video" test would
  // allow.
  EXPECT_EQ(mediaShelfGrammar(std::nullopt, false, &none), ShelfGrammar::tiles);
  EXPECT_EQ(mediaShelfGrammar(MediaKind::audio, false, &videos), ShelfGrammar::tiles);
}

}  // namespace
}  // namespace corvanta::home
