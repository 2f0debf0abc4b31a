/*
 * Turns playlist data and the screen's state into what the detail screen shows and does, with two
 * stateful helpers among otherwise free functions. PlaylistSearchIndex keeps folded texts between
 * searches and renews them when the entries' texts or the language differ. PlaylistReorderChain
 * shows a moved order at once, sends the moves one after the other and tells its listener how a
 * move ended; a generation number decides which move may drop the shown order. The remaining
 * functions keep no changing state and take what they need as arguments.
 */
#include "features/playlists/application/playlist_detail_model.h"

#include <algorithm>
#include <map>

#include "core/localization/case_folding.h"
#include "core/localization/localized_format.h"
#include "core/localization/relative_time.h"
#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/catalogue_texts.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

bool playlistShowsSearch(std::size_t entryCount) { return entryCount >= kPlaylistSearchMinEntries; }

bool playlistShowsShuffle(std::size_t playableCount) { return playableCount >= 2; }

// A search shows only some entries, so a row's index there is not its index in the playlist and
// must not be sent as a position.
bool playlistReorderAllowed(std::string_view query, bool online) { return query.empty() && online; }

bool playlistRemovalOffersUndo(const Playlist& playlist) { return playlist.type() == PlaylistType::private_; }

library::MediaKind playlistMediaKind(const Playlist& playlist) {
  return playlist.kind() == PlaylistKind::video ? library::MediaKind::video : library::MediaKind::audio;
}

PlaylistSearchIndex::PlaylistSearchIndex(Fold fold) : fold_(std::move(fold)) {
  if (!fold_) fold_ = [](std::string_view text) { return localization::localeAwareLowerCase(text); };
}

namespace {

// Whether `text` is `title` + " " + `artist`, without building that text.
bool isTitleAndArtist(const std::string& text, const std::string& title, const std::string& artist) {
  // The sizes are compared first, which keeps text[title.size()] in range: title "Sun" and artist
  // "Ray" need exactly 7 characters, with the space at index 3.
  return text.size() == title.size() + 1 + artist.size() && text.compare(0, title.size(), title) == 0 &&
         text[title.size()] == ' ' && text.compare(title.size() + 1, std::string::npos, artist) == 0;
}

}  // namespace

// Brings haystack_ in line with `entries`, one text per entry at the same index. source_ and
// language_ record what it was built from; a new language folds everything again even when the
// texts are equal.
void PlaylistSearchIndex::refresh(const std::vector<PlaylistItem>& entries, std::string_view language) {
  // A keystroke over the same list checks its texts in place: nothing is built or folded again.
  if (language_ && *language_ == language && source_.size() == entries.size()) {
    bool same = true;
    for (std::size_t i = 0; same && i < entries.size(); ++i) {
      const auto& media = entries[i].media().fields();
      same = isTitleAndArtist(source_[i], media.title, media.artist);
    }
    if (same) return;
  }
  std::vector<std::string> source;
  source.reserve(entries.size());
  for (const PlaylistItem& entry : entries) {
    const auto& media = entry.media().fields();
    source.push_back(media.title + " " + media.artist);
  }
  if (language_ && *language_ == language && source == source_) return;
  haystack_.clear();
  haystack_.reserve(source.size());
  for (const std::string& text : source) haystack_.push_back(fold_(text));
  source_ = std::move(source);
  language_ = std::string(language);
}

std::vector<std::size_t> PlaylistSearchIndex::matching(const std::vector<PlaylistItem>& entries,
                                                       std::string_view language, std::string_view query) {
  std::vector<std::size_t> found;
  if (query.empty()) return found;
  refresh(entries, language);
  // The query goes through the same fold as the texts. A match may span both parts: "blue moon"
  // finds title "Blue" by artist "Moon" with the default fold.
  const std::string needle = fold_(query);
  for (std::size_t i = 0; i < haystack_.size(); ++i) {
    if (haystack_[i].find(needle) != std::string::npos) found.push_back(i);
  }
  return found;
}

// `to` is the index after the entry has been taken out: moving 0 to 2 in A B C D first leaves B C
// D, then gives B C A D. The empty list returns early because size() - 1 would wrap around.
std::vector<PlaylistItem> movedEntries(const std::vector<PlaylistItem>& shown, std::size_t from, std::size_t to) {
  std::vector<PlaylistItem> copy = shown;
  if (copy.empty()) return copy;
  from = std::min(from, copy.size() - 1);
  PlaylistItem moved = copy[from];
  copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(from));
  // The list is one shorter here, so size() is the old last index: a `to` of 9 among four entries
  // becomes 3, the end.
  to = std::min(to, copy.size());
  copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return copy;
}

std::optional<std::size_t> playlistMoveTarget(library::MediaRowMove move, std::size_t index, std::size_t count) {
  switch (move) {
    case library::MediaRowMove::up:
      if (index == 0) return std::nullopt;
      return index - 1;
    case library::MediaRowMove::down:
      if (index + 1 >= count) return std::nullopt;
      return index + 1;
    case library::MediaRowMove::toTop:
      if (index == 0) return std::nullopt;
      return 0;
  }
  return std::nullopt;
}

PlaylistReorderChain::PlaylistReorderChain(MoveItem moveItem, Listener listener)
    : moveItem_(std::move(moveItem)), listener_(std::move(listener)) {}

// Runs share this flag, so one that resumes after the chain is gone sees false and leaves the
// members alone.
PlaylistReorderChain::~PlaylistReorderChain() { *alive_ = false; }

void PlaylistReorderChain::move(const std::vector<PlaylistItem>& shown, std::size_t from, std::size_t to) {
  // Unlike in movedEntries, a `from` past the end is refused, not clamped, so no other entry is
  // moved by mistake. This also rules out an empty list for the size() - 1 below.
  if (from >= shown.size()) return;
  std::string itemId = shown[from].id();
  pendingOrder_ = movedEntries(shown, from, to);
  // The same clamp as in movedEntries, so the position sent equals the place shown.
  const auto position = static_cast<std::int64_t>(std::min(to, shown.size() - 1));
  // Numbers the move: with moves 1 and 2 under way, the end of move 1 finds generation 2 and
  // leaves the order of move 2 on screen.
  const std::uint64_t generation = ++generation_;
  if (listener_.orderChanged) listener_.orderChanged();
  async::spawn(tasks_, run(this, alive_, generation, std::move(itemId), position));
}

async::Task<void> PlaylistReorderChain::run(PlaylistReorderChain* self, std::shared_ptr<bool> alive,
                                            std::uint64_t generation, std::string itemId, std::int64_t position) {
  std::exception_ptr error;
  try {
    co_await self->chain_.run(self->moveItem_(std::move(itemId), position));
  } catch (...) {
    error = std::current_exception();
  }
  // Must come before any use of `self`, which may be gone once the wait ends.
  if (!*alive) co_return;
  if (!error && self->listener_.moved) self->listener_.moved();
  // Only the newest move drops the order, and does so before `failed` is called, so a handler then
  // finds no pending order. An older move that fails is still reported.
  if (self->generation_ == generation) {
    self->pendingOrder_.reset();
    if (self->listener_.orderChanged) self->listener_.orderChanged();
  }
  if (error && self->listener_.failed) self->listener_.failed(error);
}

// Type, ownership and partner status decide which entries are listed; `online` only enables or
// disables them. Queueing and the download updates entry stay enabled offline. The last entry is
// delete for the owner and leave for others.
std::vector<PlaylistMenuEntry> playlistDetailMenu(const Playlist& playlist, bool online, bool keepingOffline) {
  const bool isPrivate = playlist.type() == PlaylistType::private_;
  std::vector<PlaylistMenuEntry> menu;
  if (isPrivate || playlist.viewerIsOwner()) menu.push_back({PlaylistMenuAction::rename, online});
  menu.push_back({PlaylistMenuAction::share, online});
  menu.push_back({PlaylistMenuAction::copyLink, online});
  if (isPrivate) menu.push_back({PlaylistMenuAction::settings, online});
  if (!isPrivate && playlist.partnerStatus() == PartnerStatus::active) {
    menu.push_back({PlaylistMenuAction::listening, online});
  }
  menu.push_back({PlaylistMenuAction::playNext, true});
  menu.push_back({PlaylistMenuAction::addToQueue, true});
  menu.push_back({PlaylistMenuAction::sendToChat, online});
  menu.push_back({PlaylistMenuAction::keepOffline, online && !keepingOffline});
  menu.push_back({PlaylistMenuAction::downloadUpdates, true});
  menu.push_back(
      {playlist.viewerIsOwner() ? PlaylistMenuAction::deletePlaylist : PlaylistMenuAction::leavePlaylist, online});
  return menu;
}

telegram::SharedPlaylist sharedPlaylistOf(const Playlist& playlist) {
  return {playlist.id(), playlist.name(), std::string(playlistKindName(playlist.kind()))};
}

std::string playlistSendText(const l10n::AppLocalizations& texts, const PlaylistSendResult& result) {
  // Tracks not sent for whatever reason still count: 3 sent, 1 skipped and 1 refused read as 3 of
  // 5. Zero sent is tested first, so an empty result gives the none text rather than a total of 0.
  const std::int64_t total = result.sent + result.skipped + result.refused + result.notAttempted;
  const std::string locale = texts.localeName();
  if (result.sent == 0) return texts.playlistSentNone();
  if (result.sent == total) return texts.playlistSent(localization::formatLocalizedNumber(result.sent, locale));
  return texts.playlistSentPartly(localization::formatLocalizedNumber(result.sent, locale),
                                  localization::formatLocalizedNumber(total, locale));
}

async::Task<std::optional<std::string>> queuePlaylistEntries(const l10n::AppLocalizations& texts,
                                                             std::vector<PlaylistItem> entries, bool hasCurrentItem,
                                                             bool next, PlaylistPlay play, PlaylistQueueAll queueAll) {
  std::vector<library::MediaItem> media;
  for (const PlaylistItem& entry : entries) {
    if (entry.isAvailable()) media.push_back(entry.media());
  }
  if (media.empty()) co_return std::nullopt;
  if (!hasCurrentItem) {
    // Copied out before `media` is moved: the order in which call arguments are evaluated is not
    // fixed.
    library::MediaItem first = media.front();
    co_await play(std::move(first), std::move(media));
    co_return std::nullopt;
  }
  // Read the text before awaiting: the catalogue may go with the screen.
  std::string mismatch = texts.queueMediaTypeMismatch();
  int added = 0;
  try {
    added = co_await queueAll(std::move(media), next);
  } catch (const playback::MixedPlaybackQueueException&) {
    co_return mismatch;
  }
  co_return texts.queueAddedCount(added);
}

std::vector<std::string> playlistEntryIdsFor(const std::vector<PlaylistItem>& entries,
                                             const std::vector<library::MediaItem>& selected) {
  std::map<std::string, std::string> entryOfMedia;
  for (const PlaylistItem& entry : entries) entryOfMedia[entry.media().id()] = entry.id();
  std::vector<std::string> ids;
  for (const library::MediaItem& media : selected) {
    auto found = entryOfMedia.find(media.id());
    // A selected media that has no entry in the list is dropped, so the result may be shorter than
    // the selection.
    if (found != entryOfMedia.end()) ids.push_back(found->second);
  }
  return ids;
}

// An unknown count on either side keeps the screen open: 5 then 4 closes, 5 then 5 or none does
// not.
bool playlistClosesAfterDelete(std::optional<std::size_t> before, std::optional<std::size_t> after) {
  return before && after && *after < *before;
}

std::string playlistUnavailableReasonText(const l10n::AppLocalizations& texts, PlaylistItemUnavailableReason reason) {
  switch (reason) {
    case PlaylistItemUnavailableReason::notIndexedYet:
      return texts.playlistItemNotScannedYet();
    case PlaylistItemUnavailableReason::sourceRemoved:
      return texts.playlistItemChatOffShelves();
    case PlaylistItemUnavailableReason::chatUnreachable:
      return texts.playlistItemChatUnreadable();
    case PlaylistItemUnavailableReason::messageGone:
      return texts.forwardRefusedGone();
    // Leaves the switch for the general text below, which also serves a value outside the enum.
    case PlaylistItemUnavailableReason::unknown:
      break;
  }
  return texts.playlistItemUnavailable();
}

PlaylistEntryRowView playlistEntryRowView(const l10n::AppLocalizations& texts, const PlaylistItem& entry,
                                          const PlaylistEntryRowContext& context) {
  const auto& media = entry.media();
  const std::string& locale = texts.localeName();
  const bool partner = context.summary.type() == PlaylistType::partner;
  PlaylistEntryRowView view;
  view.title = media.title().empty() ? texts.playlistItemUnavailable() : localization::bidiIsolate(media.title());
  view.playable = entry.isAvailable();

  std::vector<std::string> parts;
  if (entry.addedByPartner() && context.summary.partnerDisplayName()) {
    std::vector<std::string> added{texts.playlistItemAddedBy(localization::bidiIsolate(*context.summary.partnerDisplayName()))};
    if (entry.addedAt()) {
      l10n::CatalogueTexts relative(texts);
      added.push_back(localization::formatRelativeTimestamp(relative, locale, library::toTimePoint(*entry.addedAt()),
                                                            context.now));
    }
    parts.push_back(localization::bidiIsolateJoin(added, localization::factsSeparator(locale)));
  }
  if (entry.isAvailable()) {
    if (!media.artist().empty()) parts.push_back(media.artist());
    const auto seconds = media.fields().durationSeconds.value_or(0);
    if (seconds > 0) parts.push_back(library::formatMediaDuration(seconds, locale));
  } else {
    parts.push_back(playlistUnavailableReasonText(texts, entry.unavailableReason()));
  }
  view.line = localization::joinFacts(parts, locale);

  // The entry's own source wins. Without one the media's source title serves, but only for an
  // available entry.
  if (entry.source()) {
    view.sourceTitle = entry.source()->title;
    view.sourceChatId = entry.source()->chatId;
  } else if (entry.isAvailable() && media.fields().sourceTitle) {
    view.sourceTitle = *media.fields().sourceTitle;
    view.sourceChatId = media.chatId();
  }
  if (view.sourceTitle && view.sourceTitle->empty()) view.sourceTitle.reset();

  if (context.summary.archiveToSaved() && !entry.isArchived()) {
    view.archiveNotice = texts.playlistItemNotArchived();
    view.canRetryArchive = entry.isAvailable() && !context.offline;
  }
  // Set even when nobody has reacted: an empty text means a partner playlist without reactions, no
  // value means another type.
  if (partner) {
    std::string emojis;
    for (const PlaylistReaction& reaction : entry.reactions()) emojis += reaction.emoji;
    view.reactions = std::move(emojis);
  }
  view.reorderable = context.reorderable;
  view.canMoveUp = context.reorderable && context.index > 0;
  view.canMoveDown = context.reorderable && context.index + 1 < context.count;
  view.showsControls = !context.selectionActive;
  return view;
}

const std::vector<std::string>& playlistReactionEmojis() {
  static const std::vector<std::string> emojis{"\u2764\uFE0F", "\U0001F525", "\U0001F602",
                                               "\U0001F622", "\U0001F44F", "\U0001F3B6"};
  return emojis;
}

}  // namespace corvanta::playlists
