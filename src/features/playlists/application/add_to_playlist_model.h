#pragma once

// The decisions of the add-to-playlist sheet, free of any view: which playlists it lists, what a
// save adds and removes, the partner consent before posting into a shared chat, the result's
// message and whether it may be undone, and the "add all" choices.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

// Partner playlists, and playlists that copy what is filed into Saved Messages.
bool isPostingPlaylist(const Playlist& playlist);

// The user's playlists (in their order) whose kind is among the items' kinds.
std::vector<Playlist> eligiblePlaylists(const std::vector<Playlist>& playlists,
                                        const std::vector<library::MediaItem>& items);
// The text in place of an empty list: none of any playlist, none of this kind, or a mixed selection.
std::string noEligiblePlaylistText(const l10n::AppLocalizations& texts, const std::vector<Playlist>& playlists,
                                   const std::vector<library::MediaItem>& items);
// The kind to preset on a playlist created from the sheet: the items' one kind, none when mixed.
std::optional<PlaylistKind> sharedPlaylistKind(const std::vector<library::MediaItem>& items);

// The refusals' text: empty without any; one shared reason's text; else the count text.
std::string filingRefusalText(const l10n::AppLocalizations& texts, const std::vector<ForwardSkip>& skipped);
// The message after filing one item into `playlistsAdded` playlists and out of `removals`.
std::string singleFilingMessage(const l10n::AppLocalizations& texts, std::size_t playlistsAdded, std::size_t removals,
                                const std::vector<ForwardSkip>& skipped);
// The message after filing a selection: the number of given items the service did not refuse (an
// item already in a playlist is never refused, so it counts as added), then the refusals.
std::string batchFilingMessage(const l10n::AppLocalizations& texts, const std::vector<library::MediaItem>& items,
                               const FilingResult& result);
// Whether additions to these playlists may be undone: what a posting playlist received is already
// in Telegram (the shared chat or Saved Messages), which taking the entry out cannot recall.
bool filingUndoable(const std::vector<std::string>& addedPlaylistIds, const std::set<std::string>& postingIds);

// What one save of one item changes.
struct MembershipDiff {
  std::vector<std::string> additions;
  std::vector<PlaylistMembership> removals;
};
MembershipDiff membershipDiff(const std::vector<std::string>& selection,
                              const std::vector<PlaylistMembership>& memberships);

// How the sheet asks for the playlist-forward consent; each hook may be called once per save.
struct PartnerConsentHooks {
  // Asks the user; true when they agree. A dismissal declines.
  std::function<async::Task<bool>()> ask;
  // Whether the sheet is still shown.
  std::function<bool()> isOpen;
  // Reading or granting the consent failed.
  std::function<void()> unavailable;
};
// The playlists to file into once the partner consent has been settled: unchanged without partner
// playlists or with the consent granted (or granted now), without the partner playlists when the
// user declines or the consent cannot be read or granted, and nothing when the sheet has closed.
async::Task<std::vector<std::string>> withPartnerConsent(state::ProviderContainer& container,
                                                         std::vector<std::string> playlistIds,
                                                         std::set<std::string> partnerIds, PartnerConsentHooks hooks);

// The state of one add-to-playlist sheet.
class AddToPlaylistModel {
 public:
  AddToPlaylistModel(std::vector<library::MediaItem> items, bool batch);

  const std::vector<library::MediaItem>& items() const { return items_; }
  bool batch() const { return batch_; }
  const std::optional<std::vector<std::string>>& selection() const { return selection_; }
  bool isSelected(const std::string& playlistId) const;
  const std::set<std::string>& partnerIds() const { return partnerIds_; }
  const std::set<std::string>& postingIds() const { return postingIds_; }
  const std::optional<std::string>& notice() const { return notice_; }
  bool saving() const { return saving_; }

  // New playlists arrived: the partner and posting ids follow them.
  void setPlaylists(const std::vector<Playlist>& playlists);
  // The item's memberships arrived; only the first delivery seeds the selection.
  void seedMemberships(const std::vector<PlaylistMembership>& memberships);
  // A playlist made from the sheet is ticked (or kept until the selection is seeded).
  void addCreated(const std::string& playlistId);
  // A row's checkbox; ignored without a selection or while saving. Clears the notice.
  void toggle(const std::string& playlistId, bool ticked);
  bool canToggle() const { return selection_.has_value() && !saving_; }

  // The selection differs from the memberships.
  bool changed() const;
  // A save would add to a partner playlist.
  bool sends() const;
  // The save button: changed, not saving, online.
  bool canSave(bool online) const { return changed() && !saving_ && online; }

  // What a finished save shows: the message, whether it may be undone, and for the sheet's result
  // the number of items (batch only).
  struct Outcome {
    std::string message;
    bool undoable = false;
    std::optional<int> closedWith;
    // One item: the playlists added to and the memberships removed. Selection: what was added.
    std::vector<std::string> restoredPlaylistIds;
    std::vector<std::string> addedPlaylistIds;
    FilingResult result;
  };
  struct SaveHooks {
    PartnerConsentHooks consent;
    // Tells the view the model changed (saving, notice).
    std::function<void()> changed;
  };
  // The catalogue of the sheet as it is now: read again after every wait, since the language may
  // change meanwhile. Asked only while the sheet is open.
  using Texts = std::function<const l10n::AppLocalizations&()>;
  // Saves the selection through the controller. None when the sheet stays open (nothing to save, a
  // notice, or a failure shown as the notice) or has closed meanwhile.
  async::Task<std::optional<Outcome>> save(state::ProviderContainer& container, Texts texts, SaveHooks hooks);

 private:
  // A failed save leaves the sheet open with the failure as its notice.
  void failSave(const l10n::AppLocalizations& texts, const std::exception_ptr& failure,
                const std::function<void()>& notify);

  std::vector<library::MediaItem> items_;
  bool batch_;
  std::optional<std::vector<std::string>> selection_;
  std::vector<PlaylistMembership> memberships_;
  std::set<std::string> partnerIds_;
  std::set<std::string> postingIds_;
  std::vector<std::string> createdInSheet_;
  bool saving_ = false;
  std::optional<std::string> notice_;
};

// Undoes a saved filing of one item: files it back into `restoredPlaylistIds` and out of the
// playlists it was added to. Errors are dropped.
async::Task<void> undoSingleFiling(state::ProviderContainer& container, std::string mediaId,
                                   std::vector<std::string> restoredPlaylistIds,
                                   std::vector<std::string> addedPlaylistIds);
// Undoes a filing of a selection: removes the added media's entries (the last one of a media held
// twice) from each playlist; an error ends only that playlist's undo.
async::Task<void> undoBatchFiling(state::ProviderContainer& container, FilingResult result);

// The playlists "add all" offers: of the media kind, and not copying into Saved Messages.
std::vector<Playlist> addAllCandidates(const std::vector<Playlist>& playlists, library::MediaKind kind);

}  // namespace corvanta::playlists
