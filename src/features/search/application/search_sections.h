#pragma once

// What the Search tab shows for a state, as rows of one scroll list and one trailing block.

#include <cstddef>
#include <vector>

namespace corvanta::search {

class SearchScreenState;

enum class SearchRowKind {
  progress,
  genreChannels,
  heading,
  chat,
  playlist,
  gap,
  telegramOffer,
  mediaHeading,
  closeMatches,
  topResult,
  media,
};
inline constexpr int kSearchRowKinds = 11;

enum class SearchHeadingKind { chats, playlists };

struct SearchRow {
  SearchRowKind kind;
  // The chat, playlist or result the row shows, or the heading's kind.
  std::size_t index = 0;
  friend bool operator==(const SearchRow&, const SearchRow&) = default;
};

// The block after the rows: the idle blocks, one of the three states, or the paging footer (with
// the Telegram offer under the media when it stands there).
enum class SearchTrailing { idle, loading, error, empty, content };

struct SearchLayout {
  std::vector<SearchRow> rows;
  SearchTrailing trailing = SearchTrailing::idle;
  // The offer where it stands: in the empty block, or under the media results.
  bool offerInEmpty = false;
  bool offerBelowMedia = false;
  bool emptyClearFilter = false;
  bool emptyActions = false;
};

// The list's side padding at an available width: 24 from 600 on, else 16, and wider still to keep
// the content at most 840 wide and centred.
int searchSidePadding(int width);

// `telegramEnabled`: the Telegram search feature is not switched off. `genreChannels`: the active
// genre's directory page has listings (the row shows nothing while it loads, fails or is empty).
SearchLayout searchLayout(SearchScreenState& state, bool telegramEnabled, bool genreChannels = false);

}  // namespace corvanta::search
