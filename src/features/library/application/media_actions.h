#pragma once

// The rows of the media actions sheet as data: which actions one item offers in one place, in
// order, with their look and whether they work offline. The sheet widget only renders them.

#include <optional>
#include <string>
#include <vector>

#include "features/library/domain/media_item.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

enum class MediaAction {
  startOver, moveUp, moveDown, moveToTop, playNext, addToQueue, addToPlaylist, favorite, download,
  deleteDownload, forwardInApp, shareMessageLink, copyMessageLink, openInTelegram, openSource,
  moreFromArtist, aroundThisDate, otherCopies, hideChatFromHome, showChatOnHome, hideTrack, showTrack,
  editDetails, openOriginal, select, remove,
};

enum class MediaRowMove { up, down, toTop };

// What removing means in the list the row belongs to.
enum class MediaRowRemoval { playlist, queue, favorites };

// What the caller, the source scope and a surrounding selection offer.
struct MediaActionsOffer {
  bool favorite = false;
  std::optional<MediaRowRemoval> removal{};  // only with a remove callback
  bool move = false;
  bool canMoveUp = true;
  bool canMoveDown = true;
  bool queueActions = true;
  bool downloadAction = true;
  bool openSource = false;
  bool openArtist = false;
  bool openChatAroundDate = false;
  bool openCopies = false;
  std::optional<bool> chatHiddenFromHome{};  // none when the scope cannot change it
  bool setMediaHidden = false;
  bool editMediaDetails = false;
  bool selection = false;
};

// What the sheet reads when it opens.
struct MediaActionsStatus {
  offline_media::OfflineMediaStatus offline = offline_media::OfflineMediaStatus::notDownloaded;
  std::optional<bool> pinned{};  // none while the lookup loads or failed
  bool hasResumeEntry = false;
  bool online = true;
};

enum class RowTint { none, accent, success, danger, telegram };

struct MediaActionRow {
  enum class Kind { action, divider, details };
  Kind kind = Kind::action;
  std::string label{};
  std::string icon{};
  RowTint iconTint = RowTint::none;
  RowTint labelTint = RowTint::none;
  std::string subtitle{};
  // The value the sheet closes with; none: disabled (or, with keepsForOffline, the in-place keep).
  std::optional<MediaAction> action{};
  bool keepsForOffline = false;
  // Shown in place of the subtitle on a disabled row.
  std::optional<std::string> disabledHint{};
  // Named for tests and the widget tree.
  std::string name{};
};

std::vector<MediaActionRow> mediaActionRows(const MediaItem& item, const MediaActionsOffer& offer,
                                            const MediaActionsStatus& status, const l10n::AppLocalizations& texts);

// The link of the post the item was forwarded from; none without an origin chat and message, or
// for a chat id with no internal form.
std::optional<std::string> originalPostLink(const MediaItem& item);

}  // namespace corvanta::library
