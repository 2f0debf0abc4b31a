#pragma once

// The measures and small rules of Home's shelf blocks: the three grammars of a media shelf and the
// sizes they give their tiles, the height of a row, the caption under a tile, the cards of a
// playlists shelf, the timing of a shelf's entrance and the mouse wheel over a row.

#include <optional>
#include <string>
#include <vector>

#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::home {

// How a media shelf lays its tiles out: square tiles, 16:9 tiles for video, or a large lead tile
// followed by normal ones.
enum class ShelfGrammar { tiles, wide, editorial };

struct ShelfTileSize {
  int width = 0;
  int slotHeight = 0;                   // the artwork area of the row
  std::optional<int> artworkHeight{};   // none: a square of the width
};

// The size of the tile at `index` of a row of `grammar`.
ShelfTileSize shelfTileSize(ShelfGrammar grammar, int index = 0);
// The artwork area of a row of `grammar`.
int shelfSlotHeight(ShelfGrammar grammar);
// The whole row: the slot, the 8 above the texts and the two caption lines at the user's text scale.
double shelfRowHeight(ShelfGrammar grammar, double textScale);

inline constexpr int kShelfTileGap = 12;
inline constexpr std::size_t kShelfCardLimit = 12;

// The second line of a media tile: the artist as stored when it is not blank, else the trimmed
// source title when that is not blank, else none.
std::optional<std::string> tileCaption(const library::MediaItem& item);

// The cards of a playlists shelf: the partner playlists (or the others), in list order, at most 12.
std::vector<playlists::Playlist> playlistShelfCards(const std::vector<playlists::Playlist>& playlists, bool partner);

// Entrance of the shelf at `index` of the page: it starts after min(index, 6) × 60 ms and every
// shelf ends at 560 ms; its value (0 hidden, 1 in place) at `elapsedMs` since the first frame.
inline constexpr double kShelfEntranceMs = 560;
double shelfEntranceStartMs(int index);
double shelfEntranceValue(int index, double elapsedMs);

// A wheel event over a row, in pixels: the offset the row jumps to, or none when the event is left
// to the page (a vertical wheel without Shift, or the row already at that end). Offsets grow from
// the row's start, whatever the direction of the text.
std::optional<double> shelfRowWheelTarget(double dx, double dy, bool shift, double offset, double minExtent,
                                          double maxExtent);

}  // namespace corvanta::home
