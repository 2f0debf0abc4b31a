/*
 * Turns one item, what its place offers and the current status into a flat list of rows.
 * mediaActionRows appends from top to bottom through a RowList, so the order of the calls is the
 * order of the rows, and dividers are rows like the others. RowList holds the offline rule in one
 * place: a row added with online() loses its action when the service is out of reach, a row added
 * with add() keeps what it was given. Optional flags in the offer and the status have three
 * states, where no value differs from false.
 */
#include "features/library/application/media_actions.h"

#include "app/domain/theme/favorite_icons.h"
#include "core/localization/text_direction.h"
#include "core/telegram/telegram_share.h"
#include "features/library/application/media_details.h"
#include "features/library/application/media_share.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

using offline_media::OfflineMediaStatus;

// Collects the rows of one mediaActionRows call. It keeps references to the status and the texts,
// so both must outlive it.
class RowList {
 public:
  RowList(const MediaActionsStatus& status, const l10n::AppLocalizations& texts) : status_(status), texts_(texts) {}

  // The returned reference points into rows_, and the next added row may reallocate that vector. A
  // caller therefore finishes the tints and the subtitle of one row before it adds another.
  MediaActionRow& add(std::string name, std::string label, std::string icon, std::optional<MediaAction> action) {
    MediaActionRow row;
    row.name = std::move(name);
    row.label = std::move(label);
    row.icon = std::move(icon);
    row.action = action;
    rows_.push_back(std::move(row));
    return rows_.back();
  }
  // A row whose action needs the service: offline it is disabled and says why.
  MediaActionRow& online(std::string name, std::string label, std::string icon, MediaAction action) {
    MediaActionRow& row = add(std::move(name), std::move(label), std::move(icon), action);
    if (!status_.online) {
      // The row stays in the list and loses only its action. A subtitle the caller sets afterwards
      // is kept in the row next to the hint.
      row.action.reset();
      row.disabledHint = texts_.offlineActionUnavailable();
    }
    return row;
  }
  void divider() {
    MediaActionRow row;
    row.kind = MediaActionRow::Kind::divider;
    rows_.push_back(std::move(row));
  }
  void details() {
    MediaActionRow row;
    row.kind = MediaActionRow::Kind::details;
    row.name = "details";
    rows_.push_back(std::move(row));
  }
  // Moves the rows out, so this has to be the last call on the list.
  std::vector<MediaActionRow> take() { return std::move(rows_); }

 private:
  const MediaActionsStatus& status_;
  const l10n::AppLocalizations& texts_;
  std::vector<MediaActionRow> rows_;
};

// Adds exactly one row for the download state: the cases add theirs and return, while
// notDownloaded leaves the switch and gets the row after it.
void addDownloadRow(RowList& rows, const MediaActionsStatus& status, const l10n::AppLocalizations& t) {
  switch (status.offline) {
    case OfflineMediaStatus::downloaded:
      // Presence is tested before the value because pinned has three states: none shows plain
      // "downloaded", true shows that it is kept, false offers to keep it.
      if (!status.pinned) {
        rows.add("download", t.downloaded(), "emblem-ok-symbolic", std::nullopt).iconTint = RowTint::success;
      } else if (*status.pinned) {
        rows.add("download", t.downloadKeptForOffline(), "emblem-ok-symbolic", std::nullopt).iconTint = RowTint::success;
      } else {
        // There is no action to close the sheet with, so without keepsForOffline this row would
        // count as disabled.
        rows.add("download", t.downloadsKeep(), "bookmark-new-symbolic", std::nullopt).keepsForOffline = true;
      }
      return;
    case OfflineMediaStatus::downloading:
      rows.add("download", t.downloading(), "folder-download-symbolic", std::nullopt);
      return;
    case OfflineMediaStatus::failed:
      rows.add("download", t.retryDownload(), "view-refresh-symbolic", MediaAction::download);
      return;
    case OfflineMediaStatus::waitingForWifi:
      rows.add("download", t.downloadWaitingForWifi(), "network-wireless-offline-symbolic", MediaAction::download);
      return;
    case OfflineMediaStatus::gone:
      rows.add("download", t.downloadGone(), "action-unavailable-symbolic", std::nullopt).iconTint = RowTint::danger;
      return;
    case OfflineMediaStatus::notDownloaded:
      break;
  }
  rows.online("download", t.downloadForOffline(), "document-save-symbolic", MediaAction::download);
}

}  // namespace

std::vector<MediaActionRow> mediaActionRows(const MediaItem& item, const MediaActionsOffer& offer,
                                            const MediaActionsStatus& status, const l10n::AppLocalizations& t) {
  RowList rows(status, t);
  const bool unclearTitle = item.hasUnclearTitle();
  // The edit row has two possible places: at the top when the title is unclear, otherwise among
  // the later rows. The two conditions exclude each other, so it is added at most once.
  auto editRow = [&] { rows.online("edit-details", t.editDetails(), "document-edit-symbolic", MediaAction::editDetails); };

  if (offer.editMediaDetails && unclearTitle) editRow();
  if (status.hasResumeEntry) rows.add("start-over", t.playbackStartOver(), "media-playlist-repeat-symbolic", MediaAction::startOver);
  if (offer.queueActions) {
    // Any kind other than video gets the music queue's name.
    const std::string queue = item.kind() == MediaKind::video ? t.videoQueue() : t.musicQueue();
    rows.add("play-next", localization::joinFacts({t.playNext(), queue}, t.localeName()),
             "media-playlist-consecutive-symbolic", MediaAction::playNext);
    rows.add("add-to-queue", localization::joinFacts({t.addToQueue(), queue}, t.localeName()), "view-list-symbolic",
             MediaAction::addToQueue);
  }
  // Added whatever the offer says, so there is at least one action row before the first divider.
  rows.online("add-to-playlist", t.addToPlaylist(), "corvanta-playlist-add-symbolic", MediaAction::addToPlaylist);
  if (offer.favorite) {
    // Both branches carry the same MediaAction::favorite, so the action alone does not tell
    // whether the item is being added or removed; the item's own state does.
    if (item.isFavorite()) {
      rows.online("favorite", t.removeFromFavorites(), theme::favoriteIcon(true), MediaAction::favorite).iconTint = RowTint::accent;
    } else {
      rows.online("favorite", t.addToFavorites(), theme::favoriteIcon(false), MediaAction::favorite);
    }
  }
  if (offer.downloadAction) addDownloadRow(rows, status, t);
  if (offer.move) {
    // Move-to-top depends on canMoveUp as well. A first row with canMoveUp false and canMoveDown
    // true gets move-down alone.
    if (offer.canMoveUp) rows.add("move-up", t.shelfMoveUp(), "go-up-symbolic", MediaAction::moveUp);
    if (offer.canMoveDown) rows.add("move-down", t.shelfMoveDown(), "go-down-symbolic", MediaAction::moveDown);
    if (offer.canMoveUp) rows.add("move-to-top", t.moveToTop(), "go-top-symbolic", MediaAction::moveToTop);
  }
  if (offer.selection) rows.add("select", t.selectRow(), "object-select-symbolic", MediaAction::select);
  rows.divider();

  // A protected item gets no forward row at all, rather than a disabled one.
  if (!item.isProtected()) {
    auto& forward = rows.online("forward", t.forwardToChat(), "mail-forward-symbolic", MediaAction::forwardInApp);
    forward.subtitle = t.forwardToChatSubtitle();
    forward.iconTint = RowTint::telegram;
  }
  // These three rows depend on whether the item's message can be opened, not on isProtected(), and
  // they keep their actions offline.
  if (telegram::TelegramShare::canOpenMessage(sharedMediaOf(item))) {
    auto& share = rows.add("share-link", t.shareMessageLink(), "insert-link-symbolic", MediaAction::shareMessageLink);
    share.subtitle = t.shareMessageLinkPrivateSubtitle();
    share.iconTint = RowTint::telegram;
    auto& copy = rows.add("copy-link", t.copyMessageLink(), "edit-copy-symbolic", MediaAction::copyMessageLink);
    copy.subtitle = t.shareMessageLinkPrivateSubtitle();
    copy.iconTint = RowTint::telegram;
    rows.add("open-in-telegram", t.openInTelegram(), "send-to-symbolic", MediaAction::openInTelegram).iconTint =
        RowTint::telegram;
  }

  // The conditions are worked out ahead of their rows because the divider has to be added before
  // them.
  const bool artist = offer.openArtist && !item.artist().empty();
  const bool date = offer.openChatAroundDate && item.publishedAt().has_value();
  // copies() counts this item too, so 1 means there is no other. With 3 copies the row's text is
  // given 2.
  const bool copies = offer.openCopies && item.copies() > 1;
  const std::optional<std::string> original = originalPostLink(item);
  if (artist || date || copies || offer.setMediaHidden || offer.editMediaDetails || original ||
      offer.chatHiddenFromHome) {
    rows.divider();
  }
  // A name may run in the other direction than the sentence around it; isolating it keeps the two
  // from reordering each other.
  if (artist)
    rows.add("more-from-artist", t.mediaMoreFromArtist(localization::bidiIsolate(item.artist())),
             "avatar-default-symbolic", MediaAction::moreFromArtist);
  if (date) rows.add("around-this-date", t.mediaAroundThisDate(), "x-office-calendar-symbolic", MediaAction::aroundThisDate);
  if (copies) rows.add("other-copies", t.mediaOtherCopies(item.copies() - 1), "edit-copy-symbolic", MediaAction::otherCopies);
  if (offer.editMediaDetails && !unclearTitle) editRow();
  if (original) rows.add("open-original", t.openOriginalPost(), "mail-forward-symbolic", MediaAction::openOriginal);
  if (hasMediaDetails(item)) rows.details();
  // Needs a finished download: a failed, running or waiting one gets no delete row.
  if (offer.downloadAction && status.offline == offline_media::OfflineMediaStatus::downloaded) {
    auto& remove = rows.add("delete-download", t.deleteDownload(), "user-trash-symbolic", MediaAction::deleteDownload);
    remove.iconTint = remove.labelTint = RowTint::danger;
  }
  if (offer.setMediaHidden) {
    if (item.hidden()) {
      rows.add("show-track", t.showTrackInLists(), "view-reveal-symbolic", MediaAction::showTrack);
    } else {
      rows.add("hide-track", t.hideTrack(), "view-conceal-symbolic", MediaAction::hideTrack);
    }
  }
  // Tests presence, not the flag: none adds no row, while false still adds the row that hides the
  // chat.
  if (offer.chatHiddenFromHome) {
    if (*offer.chatHiddenFromHome) {
      rows.add("show-chat-on-home", t.showChatOnHome(), "view-reveal-symbolic", MediaAction::showChatOnHome);
    } else {
      rows.add("hide-chat-from-home", t.hideChatFromHome(), "view-conceal-symbolic", MediaAction::hideChatFromHome);
    }
  }
  if (offer.removal) {
    rows.divider();
    // The pointer is dereferenced after the switch, so each case must set it, and a new
    // MediaRowRemoval value needs a case of its own.
    MediaActionRow* remove = nullptr;
    switch (*offer.removal) {
      case MediaRowRemoval::playlist:
        remove = &rows.online("remove", t.removeFromPlaylist(), "list-remove-symbolic", MediaAction::remove);
        break;
      case MediaRowRemoval::queue:
        // The queue is the one removal added with add(), so it keeps its action offline.
        remove = &rows.add("remove", t.removeFromQueue(), "list-remove-symbolic", MediaAction::remove);
        break;
      case MediaRowRemoval::favorites:
        remove = &rows.online("remove", t.removeFromFavorites(), theme::kUnfavoriteIcon, MediaAction::remove);
        break;
    }
    remove->iconTint = remove->labelTint = RowTint::danger;
  }
  return rows.take();
}

// Both ids must be present, since a chat without a message names no post. Whatever messageLink
// answers, none included, is passed on as it is.
std::optional<std::string> originalPostLink(const MediaItem& item) {
  const auto& chat = item.forwardedFromChatId();
  const auto& message = item.forwardedFromMessageId();
  if (!chat || !message) return std::nullopt;
  // A message link of the origin chat: none for a chat id without an internal form.
  telegram::SharedMedia origin;
  origin.chatId = *chat;
  origin.messageId = *message;
  return telegram::TelegramShare::messageLink(origin);
}

}  // namespace corvanta::library
