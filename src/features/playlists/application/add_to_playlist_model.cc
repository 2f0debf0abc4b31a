/*
 * Decides which playlists chosen media can be filed in, tracks the ticked playlists, saves the
 * choice and undoes it. AddToPlaylistModel learns the partner and posting playlists from
 * setPlaylists; outside batch mode it also needs seedMemberships before ticks or a save count. A
 * single-item save sends the difference between ticks and current memberships, while a batch save
 * adds every item to every ticked playlist that passes consent. Both go through withPartnerConsent
 * first, then build an Outcome whose id lists and filing result match what the undo functions
 * take.
 */
#include "features/playlists/application/add_to_playlist_model.h"

#include <algorithm>

#include "features/consent/application/forward_consent_controller.h"
#include "features/playlists/application/playlist_flow_rules.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_texts.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::playlists {
namespace {

// Two-way mapping: whatever is not video counts as audio.
PlaylistKind playlistKindFor(library::MediaKind kind) {
  return kind == library::MediaKind::video ? PlaylistKind::video : PlaylistKind::audio;
}

// The set's size is what callers test: 0 for no items, 1 for a uniform selection, 2 for audio and
// video together.
std::set<PlaylistKind> kindsOf(const std::vector<library::MediaItem>& items) {
  std::set<PlaylistKind> kinds;
  for (const auto& item : items) kinds.insert(playlistKindFor(item.kind()));
  return kinds;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An empty result means the reason has no sentence of its own; filingRefusalText then falls back
// to a count.
std::string skipReasonText(const l10n::AppLocalizations& texts, ForwardSkipReason reason) {
  switch (reason) {
    case ForwardSkipReason::protected_: return texts.forwardRefusedProtected();
    case ForwardSkipReason::messageGone: return texts.forwardRefusedGone();
    case ForwardSkipReason::notAllowed: return texts.forwardRefusedNotAllowed();
    case ForwardSkipReason::noFileId: return texts.partnerMediaNoFileId();
    case ForwardSkipReason::kindMismatch: return texts.playlistKindMismatch();
    case ForwardSkipReason::outsideSharedChat: return texts.partnerMediaOutsideChat();
    case ForwardSkipReason::notFound: return texts.playlistItemUnavailable();
    case ForwardSkipReason::alreadyInPlaylist:
    case ForwardSkipReason::unknown: break;
  }
  return {};
}

std::string withRefusal(const l10n::AppLocalizations& texts, std::string message, const std::string& refusal) {
  return refusal.empty() ? message : localization::joinFacts({std::move(message), refusal}, texts.localeName());
}

}  // namespace

// Decides which ids setPlaylists puts in postingIds_, and through them whether a filing can be
// undone.
bool isPostingPlaylist(const Playlist& playlist) {
  return playlist.type() == PlaylistType::partner || playlist.archiveToSaved();
}

// Keeps the incoming order. A mixed selection matches playlists of both kinds, and an empty one
// matches none.
std::vector<Playlist> eligiblePlaylists(const std::vector<Playlist>& playlists,
                                        const std::vector<library::MediaItem>& items) {
  const auto kinds = kindsOf(items);
  std::vector<Playlist> eligible;
  for (const auto& playlist : playlists) {
    if (kinds.count(playlist.kind())) eligible.push_back(playlist);
  }
  return eligible;
}

std::string noEligiblePlaylistText(const l10n::AppLocalizations& texts, const std::vector<Playlist>& playlists,
                                   const std::vector<library::MediaItem>& items) {
  // The mixed selection is tested first, so it is the reason given even when there are no
  // playlists at all.
  if (kindsOf(items).size() > 1) return texts.addToPlaylistMixedSelection();
  return playlists.empty() ? texts.playlistsEmptyBody() : texts.addToPlaylistNoneOfThisKind();
}

// Has no value for an empty selection as well as for a mixed one.
std::optional<PlaylistKind> sharedPlaylistKind(const std::vector<library::MediaItem>& items) {
  const auto kinds = kindsOf(items);
  if (kinds.size() != 1) return std::nullopt;
  return *kinds.begin();
}

// Three skips that are all protected_ give that reason's sentence; two protected_ and one notFound
// give the count text with 3. Skips that are all alreadyInPlaylist also give the count, as that
// reason has no sentence.
std::string filingRefusalText(const l10n::AppLocalizations& texts, const std::vector<ForwardSkip>& skipped) {
  if (skipped.empty()) return {};
  const ForwardSkipReason first = skipped.front().reason;
  const bool oneReason =
      std::all_of(skipped.begin(), skipped.end(), [first](const ForwardSkip& s) { return s.reason == first; });
  std::string text = oneReason ? skipReasonText(texts, first) : std::string();
  return text.empty() ? texts.playlistFilingRefusedCount(static_cast<std::int64_t>(skipped.size())) : text;
}

std::string singleFilingMessage(const l10n::AppLocalizations& texts, std::size_t playlistsAdded, std::size_t removals,
                                const std::vector<ForwardSkip>& skipped) {
  // 1 added and 0 removed reads as added, 0 and 2 as removed; 1 and 1, or 0 and 0, both fall to
  // the neutral "updated" text.
  std::string message = playlistsAdded > 0 && removals == 0   ? texts.addedToPlaylist()
                        : playlistsAdded == 0 && removals > 0 ? texts.removedFromPlaylist()
                                                              : texts.playlistsUpdated();
  return withRefusal(texts, std::move(message), filingRefusalText(texts, skipped));
}

std::string batchFilingMessage(const l10n::AppLocalizations& texts, const std::vector<library::MediaItem>& items,
                               const FilingResult& result) {
  // An item counts as added only if no playlist skipped it. With 5 items and one of them skipped
  // by 2 playlists, the set holds one id and the message says 4 added, while the refusal text may
  // count 2, since it counts skips rather than items.
  std::set<std::string> refused;
  for (const auto& skip : result.skipped) refused.insert(skip.mediaId);
  const auto added = std::count_if(items.begin(), items.end(),
                                   [&](const library::MediaItem& item) { return !refused.count(item.id()); });
  return withRefusal(texts, texts.addedToPlaylistCount(static_cast<std::int64_t>(added)),
                     filingRefusalText(texts, result.skipped));
}

// One posting playlist among the additions rules out undo for the whole filing. An empty list
// yields true, so a caller that may have added nothing has to test for that itself.
bool filingUndoable(const std::vector<std::string>& addedPlaylistIds, const std::set<std::string>& postingIds) {
  return std::none_of(addedPlaylistIds.begin(), addedPlaylistIds.end(),
                      [&](const std::string& id) { return postingIds.count(id) > 0; });
}

// With memberships in A and B and a selection of A and C, B is a removal and C an addition.
// Removals carry the whole membership record, additions only the playlist id. An item held twice
// by an unticked playlist gives two removals.
MembershipDiff membershipDiff(const std::vector<std::string>& selection,
                              const std::vector<PlaylistMembership>& memberships) {
  MembershipDiff diff;
  for (const auto& membership : memberships) {
    if (!contains(selection, membership.playlistId)) diff.removals.push_back(membership);
  }
  for (const auto& id : selection) {
    const bool held = std::any_of(memberships.begin(), memberships.end(),
                                  [&](const PlaylistMembership& m) { return m.playlistId == id; });
    if (!held) diff.additions.push_back(id);
  }
  return diff;
}

// Returns the playlists that may be filed to: the full list when no partner is in it or consent is
// granted, the list without partners when the user declines or the consent steps throw, and an
// empty list if the sheet closed before the question. The lists and hooks are taken by value, so
// they live in the coroutine across its awaits; the container is a reference and must outlive it.
async::Task<std::vector<std::string>> withPartnerConsent(state::ProviderContainer& container,
                                                         std::vector<std::string> playlistIds,
                                                         std::set<std::string> partnerIds, PartnerConsentHooks hooks) {
  const bool anyPartner =
      std::any_of(playlistIds.begin(), playlistIds.end(), [&](const std::string& id) { return partnerIds.count(id); });
  if (!anyPartner) co_return playlistIds;
  std::vector<std::string> withoutPartners;
  for (const auto& id : playlistIds) {
    if (!partnerIds.count(id)) withoutPartners.push_back(id);
  }
  const auto scope = consent::ForwardConsentScope::playlistForward;
  bool failed = false;
  try {
    const consent::ForwardConsent now = co_await settledConsent(container, scope);
    if (now.granted) co_return playlistIds;
    if (!hooks.isOpen()) co_return std::vector<std::string>{};
    const bool agreed = co_await hooks.ask();
    if (!agreed) co_return withoutPartners;
    // The version granted is the one read before the question was asked.
    co_await container.controller(consent::forwardConsentControllerProvider(scope)).grant(now.currentTextVersion);
    co_return playlistIds;
  } catch (...) {
    failed = true;
  }
  // A failure is reported only while the sheet is open, but the partner playlists are dropped
  // either way.
  if (failed && hooks.isOpen()) hooks.unavailable();
  co_return withoutPartners;
}

AddToPlaylistModel::AddToPlaylistModel(std::vector<library::MediaItem> items, bool batch)
    : items_(std::move(items)), batch_(batch) {
  // A batch starts with an engaged, empty selection, so ticks can be made at once and
  // seedMemberships leaves it alone.
  if (batch_) selection_.emplace();
}

bool AddToPlaylistModel::isSelected(const std::string& playlistId) const {
  return selection_ && contains(*selection_, playlistId);
}

// Must run before sends() or save(): with partnerIds_ empty, withPartnerConsent returns the whole
// list without asking. Both sets are rebuilt on each call, and a partner playlist lands in both.
void AddToPlaylistModel::setPlaylists(const std::vector<Playlist>& playlists) {
  partnerIds_.clear();
  postingIds_.clear();
  for (const auto& playlist : playlists) {
    if (playlist.type() == PlaylistType::partner) partnerIds_.insert(playlist.id());
    if (isPostingPlaylist(playlist)) postingIds_.insert(playlist.id());
  }
}

void AddToPlaylistModel::seedMemberships(const std::vector<PlaylistMembership>& memberships) {
  // Only the first seeding counts; a later one would overwrite the user's ticks and move the
  // baseline that membershipDiff compares against.
  if (selection_) return;
  memberships_ = memberships;
  std::vector<std::string> selection;
  for (const auto& m : memberships) {
    if (!contains(selection, m.playlistId)) selection.push_back(m.playlistId);
  }
  // Playlists created before the memberships arrived are ticked now. Memberships in A, A and B
  // with C created give A, B, C, and C then shows up as an addition.
  for (const auto& id : createdInSheet_) {
    if (!contains(selection, id)) selection.push_back(id);
  }
  selection_ = std::move(selection);
}

void AddToPlaylistModel::addCreated(const std::string& playlistId) {
  if (!selection_) {
    // Kept aside until seedMemberships; starting a selection here would make the seeding return
    // early and lose the existing memberships.
    createdInSheet_.push_back(playlistId);
  } else if (!contains(*selection_, playlistId)) {
    selection_->push_back(playlistId);
  }
}

void AddToPlaylistModel::toggle(const std::string& playlistId, bool ticked) {
  if (!canToggle()) return;
  auto& selection = *selection_;
  const auto at = std::find(selection.begin(), selection.end(), playlistId);
  if (ticked && at == selection.end()) selection.push_back(playlistId);
  if (!ticked && at != selection.end()) selection.erase(at);
  // A notice from an earlier save attempt no longer fits once the user has ticked or unticked
  // something.
  notice_.reset();
}

bool AddToPlaylistModel::changed() const {
  if (!selection_) return false;
  // Compares end states, so ticking a playlist and unticking it again counts as no change.
  const MembershipDiff diff = membershipDiff(*selection_, memberships_);
  return !diff.additions.empty() || !diff.removals.empty();
}

bool AddToPlaylistModel::sends() const {
  if (!selection_) return false;
  const MembershipDiff diff = membershipDiff(*selection_, memberships_);
  // Only additions matter: unticking a partner playlist sends nothing there.
  return std::any_of(diff.additions.begin(), diff.additions.end(),
                     [&](const std::string& id) { return partnerIds_.count(id) > 0; });
}

// Yields an Outcome only when the filing call succeeds; otherwise nullopt, with a notice where
// there is something to tell. The sheet may close during any await, so isOpen is asked after each
// one before members or hooks are used again.
async::Task<std::optional<AddToPlaylistModel::Outcome>> AddToPlaylistModel::save(state::ProviderContainer& container,
                                                                                 Texts texts, SaveHooks hooks) {
  auto notify = [&hooks] {
    if (hooks.changed) hooks.changed();
  };
  if (!selection_) co_return std::nullopt;
  const auto& isOpen = hooks.consent.isOpen;
  auto& playlists = container.controller(playlistsControllerProvider);
  if (!batch_) {
    const MembershipDiff diff = membershipDiff(*selection_, memberships_);
    if (diff.additions.empty() && diff.removals.empty()) {
      notice_ = texts().playlistsUpdated();
      notify();
      co_return std::nullopt;
    }
    const std::vector<std::string> additions =
        co_await withPartnerConsent(container, diff.additions, partnerIds_, hooks.consent);
    if (!isOpen()) co_return std::nullopt;
    // Reached when consent removed every addition. If there are removals, the save goes on with
    // those alone.
    if (additions.empty() && diff.removals.empty()) {
      notice_ = texts().forwardDeclinedNothingSaved();
      notify();
      co_return std::nullopt;
    }
    saving_ = true;
    notify();
    std::exception_ptr failure;
    try {
      FilingResult result = co_await playlists.applyMemberships(additions, items_.front().id(), diff.removals);
      if (!isOpen()) co_return std::nullopt;
      Outcome outcome;
      outcome.message =
          singleFilingMessage(texts(), result.addedByPlaylist.size(), diff.removals.size(), result.skipped);
      // Together with the added ids below, these are the lists undoSingleFiling takes to reverse
      // the save.
      for (const auto& removal : diff.removals) outcome.restoredPlaylistIds.push_back(removal.playlistId);
      // Undo is offered for what was added; a removal alone, from any playlist, keeps none.
      outcome.undoable = !additions.empty() && filingUndoable(additions, postingIds_);
      outcome.addedPlaylistIds = additions;
      outcome.result = std::move(result);
      co_return outcome;
    } catch (...) {
      failure = std::current_exception();
    }
    if (isOpen()) failSave(texts(), failure, notify);
    co_return std::nullopt;
  }

  // A batch compares with no memberships: the whole selection is the target, and an empty one ends
  // without a notice.
  if (selection_->empty()) co_return std::nullopt;
  const std::vector<std::string> targets =
      co_await withPartnerConsent(container, *selection_, partnerIds_, hooks.consent);
  if (!isOpen()) co_return std::nullopt;
  if (targets.empty()) {
    notice_ = texts().forwardDeclinedNothingSaved();
    notify();
    co_return std::nullopt;
  }
  saving_ = true;
  notify();
  std::vector<std::string> mediaIds;
  for (const auto& item : items_) mediaIds.push_back(item.id());
  std::exception_ptr failure;
  try {
    FilingResult result = co_await playlists.addMediaToPlaylists(mediaIds, targets);
    if (!isOpen()) co_return std::nullopt;
    Outcome outcome;
    outcome.message = batchFilingMessage(texts(), items_, result);
    // No emptiness test is needed here, since empty targets have already returned above.
    outcome.undoable = filingUndoable(targets, postingIds_);
    outcome.closedWith = static_cast<int>(items_.size());
    outcome.addedPlaylistIds = targets;
    outcome.result = std::move(result);
    co_return outcome;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOpen()) failSave(texts(), failure, notify);
  co_return std::nullopt;
}

void AddToPlaylistModel::failSave(const l10n::AppLocalizations& texts, const std::exception_ptr& failure,
                                  const std::function<void()>& notify) {
  // Lets the sheet be used again after a failed save; the selection is untouched, so the same
  // choice can be retried.
  saving_ = false;
  notice_ = playlistErrorMessage(texts, failure);
  notify();
}

async::Task<void> undoSingleFiling(state::ProviderContainer& container, std::string mediaId,
                                   std::vector<std::string> restoredPlaylistIds,
                                   std::vector<std::string> addedPlaylistIds) {
  try {
    // The memberships are read afresh because removing needs their records, while the caller has
    // only playlist ids. A playlist the item has since left is simply not found. Any failure ends
    // the undo silently.
    const std::vector<PlaylistMembership> present =
        co_await state::futureOf(&container, &mediaMembershipsProvider(mediaId));
    std::vector<PlaylistMembership> removals;
    for (const auto& m : present) {
      if (contains(addedPlaylistIds, m.playlistId)) removals.push_back(m);
    }
    co_await container.controller(playlistsControllerProvider).applyMemberships(restoredPlaylistIds, mediaId, removals);
  } catch (...) {
  }
}

async::Task<void> undoBatchFiling(state::ProviderContainer& container, FilingResult result) {
  for (const auto& [playlistId, mediaIds] : result.addedByPlaylist) {
    // The try sits inside the loop, so a playlist that fails does not keep the others from being
    // undone.
    try {
      const std::vector<PlaylistItem> entries = co_await state::futureOf(&container, &playlistItemsProvider(playlistId));
      std::vector<std::string> itemIds;
      for (const auto& mediaId : mediaIds) {
        // Searched from the end, so the last entry of a medium is the one removed. With entries i1
        // (m7), i2 (m3) and i3 (m7), undoing m7 removes i3 and leaves i1.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
          if (it->media().id() == mediaId) {
            itemIds.push_back(it->id());
            break;
          }
        }
      }
      if (!itemIds.empty()) {
        co_await container.controller(playlistsControllerProvider).removeItems(itemIds, playlistId);
      }
    } catch (...) {
    }
  }
}

std::vector<Playlist> addAllCandidates(const std::vector<Playlist>& playlists, library::MediaKind kind) {
  std::vector<Playlist> candidates;
  for (const auto& playlist : playlists) {
    // Leaves out playlists that archive to saved, but partner playlists of the right kind stay in,
    // so this is narrower than isPostingPlaylist.
    if (playlist.kind() == playlistKindFor(kind) && !playlist.archiveToSaved()) candidates.push_back(playlist);
  }
  return candidates;
}

}  // namespace corvanta::playlists
