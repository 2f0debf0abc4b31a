/*
 * Turns shelf keys, playlists and library state into localized strings, keeping no state besides
 * two lookup tables filled on first use. Shelf titles and descriptions go through maps from a key
 * to a member function of the localizations, which is called on the object passed in, so the same
 * table serves every language. The partner functions split the work: one filters playlists, the
 * other words whatever list it is given. The status card ranks library, network and radar facts in
 * one chain where the first match decides the text.
 */
#include "features/home/presentation/home_screen_texts.h"

#include <map>
#include <string_view>

#include "core/localization/text_direction.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::home {
namespace {

using Text = std::string (l10n::AppLocalizations::*)() const;

// Holds member function pointers instead of strings, so the text is fetched at lookup and a
// language change needs no refill. The keys are views of string literals, which live as long as
// the program. Video variants are entries of their own: "rediscover:video" has none and finds
// nothing here.
const std::map<std::string_view, Text>& shelfTitles() {
  static const std::map<std::string_view, Text> titles{
      {"recent", &l10n::AppLocalizations::recentlyPlayed},
      {"recent:video", &l10n::AppLocalizations::homeRecentVideos},
      {"favorites", &l10n::AppLocalizations::favorites},
      {"favorites:video", &l10n::AppLocalizations::homeFavoriteVideos},
      {"most_played", &l10n::AppLocalizations::homeMostPlayed},
      {"most_played:video", &l10n::AppLocalizations::homeMostPlayedVideos},
      {"long_plays", &l10n::AppLocalizations::homeLongPlays},
      {"long_plays:video", &l10n::AppLocalizations::homeLongPlayVideos},
      {"rediscover", &l10n::AppLocalizations::homeRediscover},
      {"new_from_channels", &l10n::AppLocalizations::homeNewFromChannels},
      {"new_from_channels:video", &l10n::AppLocalizations::homeNewVideosSinceVisit},
      {"saved", &l10n::AppLocalizations::savedMessagesSetting},
      {"saved:video", &l10n::AppLocalizations::homeSavedVideos},
      {"offline", &l10n::AppLocalizations::homeOfflineReady},
      {"private_playlists", &l10n::AppLocalizations::homePrivatePlaylistsShelf},
      {"partner_playlists", &l10n::AppLocalizations::homePartnerPlaylistsShelf},
      {"playlist_merge", &l10n::AppLocalizations::playlistShelfTitle},
      {"channels", &l10n::AppLocalizations::homeChannelsShelf},
      {"channels:video", &l10n::AppLocalizations::homeChannelVideosShelf},
      {"groups", &l10n::AppLocalizations::homeGroupsShelf},
      {"private", &l10n::AppLocalizations::homePrivateShelf},
  };
  return titles;
}

// The keys carry no ":video", so a lookup with the suffix attached would miss; that is why
// systemShelfDescription asks with baseKey().
const std::map<std::string_view, Text>& shelfDescriptions() {
  static const std::map<std::string_view, Text> descriptions{
      {"recent", &l10n::AppLocalizations::shelfAboutRecent},
      {"favorites", &l10n::AppLocalizations::shelfAboutFavorites},
      {"most_played", &l10n::AppLocalizations::shelfAboutMostPlayed},
      {"long_plays", &l10n::AppLocalizations::shelfAboutLongPlays},
      {"rediscover", &l10n::AppLocalizations::shelfAboutRediscover},
      {"new_from_channels", &l10n::AppLocalizations::shelfAboutNewFromChannels},
      {"saved", &l10n::AppLocalizations::shelfAboutSaved},
      {"offline", &l10n::AppLocalizations::shelfAboutOfflineReady},
      {"private_playlists", &l10n::AppLocalizations::shelfAboutPrivatePlaylists},
      {"partner_playlists", &l10n::AppLocalizations::shelfAboutPartnerPlaylists},
      {"playlist_merge", &l10n::AppLocalizations::shelfAboutPlaylistMerge},
      {"channels", &l10n::AppLocalizations::shelfAboutChannels},
      {"groups", &l10n::AppLocalizations::shelfAboutGroups},
      {"private", &l10n::AppLocalizations::shelfAboutPrivate},
  };
  return descriptions;
}

std::string relative(const l10n::AppLocalizations& texts, const time::DateTime& when, localization::TimePoint now) {
  l10n::CatalogueTexts catalogue(texts);
  return localization::formatRelativeTimestamp(catalogue, texts.localeName(), library::toTimePoint(when), now);
}

}  // namespace

std::string systemShelfTitle(const l10n::AppLocalizations& texts, std::string_view key) {
  const auto& titles = shelfTitles();
  auto it = titles.find(key);
  // The parentheses around texts.*(it->second) are required, since a call binds tighter than the
  // .* operator.
  return it == titles.end() ? std::string(key) : (texts.*(it->second))();
}

std::optional<std::string> systemShelfDescription(const l10n::AppLocalizations& texts, const HomeShelf& shelf) {
  const auto& descriptions = shelfDescriptions();
  auto it = descriptions.find(shelf.baseKey());
  if (it == descriptions.end()) return std::nullopt;
  return (texts.*(it->second))();
}

std::string personalShelfTitle(const l10n::AppLocalizations& texts, const HomeShelf& shelf,
                               std::string_view groupName) {
  // A group name may run in the other direction than the sentence; isolating it keeps it from
  // reordering the words around it.
  const std::string name = localization::bidiIsolate(groupName);
  return shelf.kind() == library::MediaKind::video ? texts.homeFolderVideos(name) : texts.homeFolderLatest(name);
}

// A playlist must pass all three tests: partner type, active partner and at least one unseen
// event. The result holds copies, so it does not depend on the input vector afterwards.
std::vector<playlists::Playlist> partnerPlaylistsWithUpdates(const std::vector<playlists::Playlist>& playlists) {
  std::vector<playlists::Playlist> kept;
  for (const auto& playlist : playlists)
    if (playlist.type() == playlists::PlaylistType::partner &&
        playlist.partnerStatus() == playlists::PartnerStatus::active && playlist.unseenEventCount() > 0)
      kept.push_back(playlist);
  return kept;
}

std::string partnerUpdatesSummary(const l10n::AppLocalizations& texts,
                                  const std::vector<playlists::Playlist>& playlists) {
  // One playlist is named with its own event count; otherwise the number is that of playlists, not
  // events. Two playlists with 3 and 4 events give 2, and an empty list gives 0.
  if (playlists.size() == 1)
    return texts.homePartnerUpdatesSummary(localization::bidiIsolate(playlists.front().name()),
                                           playlists.front().unseenEventCount());
  return texts.homePartnerUpdatesAcross(static_cast<std::int64_t>(playlists.size()));
}

HomeStatusCard homeStatusCard(const l10n::AppLocalizations& texts, const HomeStatusInput& input,
                              const std::string& libraryError, localization::TimePoint now) {
  using telegram_sources::SyncStatus;
  HomeStatusCard card;
  const library::LibraryState* library = input.library;
  // Failure is read from the exception pointer, not from the libraryError text. It can come
  // together with a library pointer, and then the channels are still counted.
  const bool failed = static_cast<bool>(input.libraryError);
  const bool unavailable =
      library && library->connectionState() == library::LibraryConnectionState::unavailable;
  const bool offline = input.network == network::NetworkStatus::offline;
  // Points into the library's own summary and is null without a library, so each use below tests
  // it first or relies on a flag that did.
  const auto* summary = library ? &library->syncSummary() : nullptr;
  const bool scanFailed = summary && summary->status() == SyncStatus::failed;

  if (library) {
    std::int64_t channels = 0;
    for (const auto& chat : library->sources())
      if (chat.kind() == telegram_sources::TelegramChatKind::channel) ++channels;
    // Set even when the count is 0: an empty optional means no library yet, while 0 means a
    // library without channels. The subtitle below depends on the difference.
    card.channelCount = channels;
  }
  card.attention = failed || unavailable || offline || scanFailed;

  // The order is the priority. A library failure hides an offline network, which hides a failed
  // scan; these are the same conditions that raise attention. Progress and radar texts are reached
  // only when none of them holds.
  if (failed) {
    card.status = libraryError;
  } else if (unavailable || offline) {
    card.status = texts.channelSelectionOffline();
  } else if (scanFailed) {
    card.status = library::syncErrorMessage(texts, summary->dominantError());
  } else if (summary && summary->status() == SyncStatus::running) {
    // Numbers appear only once there is a total and some progress. With 0 of 5 chats done and 0
    // items the text is the plain checking one; with 0 of 5 and 12 items it is the progress.
    if (summary->chatsTotal() >= 1 && (summary->chatsDone() > 0 || summary->itemsIndexed() > 0))
      card.status = texts.syncProgress(summary->chatsDone(), summary->chatsTotal(), summary->itemsIndexed());
    else
      card.status = texts.channelRadarChecking();
  } else if (summary && summary->lastSuccessAt()) {
    card.status = texts.channelRadarChecked(relative(texts, *summary->lastSuccessAt(), now));
  } else if (input.radarUpdatedAt) {
    // Reached only without a last successful sync, so the library's own time wins over the
    // radar's.
    card.status = texts.channelRadarChecked(relative(texts, *input.radarUpdatedAt, now));
  } else if (input.radarState == "connected") {
    // An empty radarState compares unequal to both words, so a radar without a value ends in the
    // disconnected text.
    card.status = texts.homeRadarLive();
  } else if (input.radarState == "paused") {
    card.status = texts.homeRadarPaused();
  } else {
    card.status = texts.homeRadarDisconnected();
  }

  // Without a count the card says it is loading, unless the library failed: then nothing is on its
  // way and the intro stands instead.
  if (!card.channelCount)
    card.subtitle = failed ? texts.channelSelectionIntro() : texts.loadingChats();
  else if (*card.channelCount == 0)
    card.subtitle = texts.channelSelectionIntro();
  else
    card.subtitle = texts.channelSelectionCount(*card.channelCount);
  // This must follow the chain above, as it copies the finished status. With attention set, the
  // status stays out of the subtitle and is left to its own field.
  if (!card.attention) card.subtitle += std::string(localization::factsSeparator(texts.localeName())) + card.status;
  card.menuLabel = card.channelCount.value_or(0) > 0 ? texts.channelSelectionEdit() : texts.channelSelectionChoose();
  return card;
}

}  // namespace corvanta::home
