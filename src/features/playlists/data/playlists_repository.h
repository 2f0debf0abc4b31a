/*
 * Declares the asynchronous operations a playlist service client must provide: managing playlists,
 * listing and changing their entries, sending them to chats and reading their events. It holds no
 * state, so each call carries its own token and ids, and no call here has to come before another.
 * Results come back as domain records, as small result types, or as nothing where only success
 * matters. Its signatures name no cache, so storing or dropping cached copies is a separate step.
 */
#pragma once

// The service's playlist endpoints below "/playlists". Every operation takes the bearer token first
// and fails only with PlaylistException (a decoding error of a reply excepted: only the playlist
// list guards its reader).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {

// Every caller asks for 200 entries and 50 events a page.
inline constexpr std::int64_t kPlaylistItemsPageSize = 200;
// Passed explicitly to listEvents; ListItemsOptions, in contrast, takes its page size as a
// default.
inline constexpr std::int64_t kPlaylistEventsPageSize = 50;

// One page of a listing: with a limit of 200, an offset of 200 asks for the page after the first.
struct ListItemsOptions {
  std::int64_t limit = kPlaylistItemsPageSize;
  // Sent only when above 0.
  std::int64_t offset = 0;
  // The service counts the playlist's entries as seen.
  bool markSeen = false;
};

struct ListEventsOptions {
  // Optional rather than 0 by default, so that "no bound" stays distinct from any number.
  std::optional<std::int64_t> beforeSeq{};
  bool markSeen = false;
};

// Strings and vectors are taken by value because an implementation is likely to be a coroutine:
// its frame then owns them, where a reference could dangle after the first suspension.
class PlaylistsRepository {
 public:
  // Virtual so that an implementation can be destroyed through a pointer to this interface.
  virtual ~PlaylistsRepository() = default;

  // Every playlist, page by page.
  virtual async::Task<std::vector<Playlist>> listPlaylists(std::string token) = 0;
  virtual async::Task<Playlist> createPlaylist(std::string token, std::string name, PlaylistKind kind,
                                               bool archiveToSaved) = 0;
  // The text version and locale have no defaults, so they must be given even when `notifyPartner`
  // is false.
  virtual async::Task<Playlist> createPartnerPlaylist(std::string token, std::string name, PlaylistKind kind,
                                                      std::int64_t partnerChatId, std::vector<std::string> mediaIds,
                                                      bool notifyPartner, std::int64_t notifyTextVersion,
                                                      std::string notifyLocale) = 0;
  // The new name comes before the id. Both are strings, so a swapped pair compiles.
  virtual async::Task<Playlist> renamePlaylist(std::string token, std::string name, std::string playlistId) = 0;
  virtual async::Task<Playlist> setPlaylistArchive(std::string token, bool archiveToSaved,
                                                   std::string playlistId) = 0;
  // Returns no record, unlike the rename and archive calls, whose reply can replace the caller's
  // copy.
  virtual async::Task<void> deletePlaylist(std::string token, std::string playlistId) = 0;

  // Default arguments of virtual methods are chosen by the static type of the caller's pointer, so
  // an override should repeat this default unchanged or leave it out.
  virtual async::Task<std::vector<PlaylistItem>> listItems(std::string token, std::string playlistId,
                                                           ListItemsOptions options = {}) = 0;
  // No playlist ids: an empty list, and nothing is sent.
  virtual async::Task<std::vector<PlaylistItem>> listMergedItems(std::string token, std::int64_t limit,
                                                                 std::int64_t offset,
                                                                 std::vector<std::string> playlistIds) = 0;
  virtual async::Task<std::vector<PlaylistMembership>> listMemberships(std::string token, std::string mediaId) = 0;
  // No media ids: an empty map, and nothing is sent.
  virtual async::Task<MembershipCounts> membershipCounts(std::string token, std::vector<std::string> mediaIds) = 0;

  // The media id comes before the playlist id, again two strings the compiler cannot tell apart.
  virtual async::Task<void> addItem(std::string token, std::string mediaId, std::string playlistId) = 0;
  virtual async::Task<ForwardResult> addItems(std::string token, std::vector<std::string> mediaIds,
                                              std::string playlistId) = 0;
  // Has the same parameters and result type as addItems, so a mix-up of the two goes unnoticed by
  // the compiler.
  virtual async::Task<ForwardResult> forwardToPartnerChat(std::string token, std::vector<std::string> mediaIds,
                                                          std::string playlistId) = 0;
  // Here the playlist id comes before the selection, unlike in addItems, where it is last.
  virtual async::Task<PlaylistQueryAddResult> addItemsFromQuery(std::string token, std::string playlistId,
                                                                PlaylistMediaQuery query) = 0;
  // Takes the id of the entry, not the media id that addItem takes.
  virtual async::Task<void> removeItem(std::string token, std::string itemId, std::string playlistId) = 0;
  virtual async::Task<void> moveItem(std::string token, std::string itemId, std::string playlistId,
                                     std::int64_t position) = 0;
  virtual async::Task<void> archiveItem(std::string token, std::string itemId, std::string playlistId) = 0;
  virtual async::Task<ArchiveResult> archiveItems(std::string token, std::vector<std::string> itemIds,
                                                  std::string playlistId) = 0;
  // No emoji removes the viewer's reaction.
  virtual async::Task<void> reactToItem(std::string token, std::optional<std::string> emoji, std::string itemId,
                                        std::string playlistId) = 0;
  virtual async::Task<PlaylistSendResult> sendToChat(std::string token, std::int64_t chatId,
                                                     std::optional<std::string> message,
                                                     std::string playlistId) = 0;
  // Events continue from a sequence number, where listItems continues from an offset.
  virtual async::Task<PlaylistEventPage> listEvents(std::string token, std::int64_t pageSize,
                                                    std::string playlistId, ListEventsOptions options = {}) = 0;
};

}  // namespace corvanta::playlists
