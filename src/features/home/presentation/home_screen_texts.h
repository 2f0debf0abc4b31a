#pragma once

// The words of the Home screen that follow from data: the titles and descriptions of shelves, the
// partner updates line and the channel-radio status card. No widgets here.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/localization/relative_time.h"
#include "core/network/network_status_controller.h"
#include "core/time/date_time.h"
#include "features/home/domain/home_layout.h"
#include "features/library/domain/library_state.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::home {

// The title of a shelf by its whole key (":video" included); any other key is returned as it is.
std::string systemShelfTitle(const l10n::AppLocalizations& texts, std::string_view key);
// The description of a shelf by its base key; none for any other key.
std::optional<std::string> systemShelfDescription(const l10n::AppLocalizations& texts, const HomeShelf& shelf);
// A personal shelf of a chats folder: "latest" or "videos" of the isolated group name.
std::string personalShelfTitle(const l10n::AppLocalizations& texts, const HomeShelf& shelf,
                               std::string_view groupName);

// Partner playlists with unseen changes, in order.
std::vector<playlists::Playlist> partnerPlaylistsWithUpdates(const std::vector<playlists::Playlist>& playlists);
std::string partnerUpdatesSummary(const l10n::AppLocalizations& texts,
                                  const std::vector<playlists::Playlist>& playlists);

// What the channel-radio card is given.
struct HomeStatusInput {
  // The library: none while it has no value; `libraryError` when it failed.
  const library::LibraryState* library = nullptr;
  std::exception_ptr libraryError{};
  network::NetworkStatus network = network::NetworkStatus::online;
  // The radar: none while it has no value.
  std::optional<std::string> radarState{};
  std::optional<time::DateTime> radarUpdatedAt{};
};

struct HomeStatusCard {
  std::string subtitle;  // the status text follows it unless `attention`
  std::string status;
  bool attention = false;
  std::optional<std::int64_t> channelCount{};
  std::string menuLabel;
};

// `libraryError` is the text of the library's failure (the caller knows the device's link);
// `now` for the relative times.
HomeStatusCard homeStatusCard(const l10n::AppLocalizations& texts, const HomeStatusInput& input,
                              const std::string& libraryError, localization::TimePoint now);

}  // namespace corvanta::home
