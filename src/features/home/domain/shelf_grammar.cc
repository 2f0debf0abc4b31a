/*
 * Pure functions turn a grammar, an item, a playlist list, a point in time or a wheel event into
 * sizes, texts and offsets, keeping no state between calls. The row height is built on the slot
 * height, which is read from the size of tile 0, so a change to the size table carries through to
 * both.
 */
#include "features/home/domain/shelf_grammar.h"

#include <algorithm>
#include <cmath>

#include "core/localization/unicode_text.h"

namespace corvanta::home {

ShelfTileSize shelfTileSize(ShelfGrammar grammar, int index) {
  switch (grammar) {
    case ShelfGrammar::tiles: return {104, 104, std::nullopt};
    case ShelfGrammar::wide: return {176, 99, 99};
    case ShelfGrammar::editorial: return index == 0 ? ShelfTileSize{156, 156, std::nullopt} : ShelfTileSize{104, 156, std::nullopt};
  }
  return {104, 104, std::nullopt};
}

// Tile 0 stands for the whole row, so the tiles of one grammar must share a slot height, as both
// editorial sizes do with 156.
int shelfSlotHeight(ShelfGrammar grammar) { return shelfTileSize(grammar).slotHeight; }

double shelfRowHeight(ShelfGrammar grammar, double textScale) { return shelfSlotHeight(grammar) + 8 + 36 * textScale; }

std::optional<std::string> tileCaption(const library::MediaItem& item) {
  if (!localization::trimWhiteSpace(item.artist()).empty()) return item.artist();
  if (item.sourceTitle()) {
    const auto source = localization::trimWhiteSpace(*item.sourceTitle());
    if (!source.empty()) return std::string(source);
  }
  return std::nullopt;
}

std::vector<playlists::Playlist> playlistShelfCards(const std::vector<playlists::Playlist>& playlists, bool partner) {
  std::vector<playlists::Playlist> cards;
  for (const auto& playlist : playlists) {
    if (cards.size() == kShelfCardLimit) break;
    if ((playlist.type() == playlists::PlaylistType::partner) == partner) cards.push_back(playlist);
  }
  return cards;
}

double shelfEntranceStartMs(int index) { return std::clamp(index, 0, 6) * 60.0; }

// Index 2 starts at 120 ms, so at 340 ms t is 220 / 440 = 0.5 and the value is 1 - 0.125 = 0.875.
// The latest start is 360, which keeps the divisor above zero.
double shelfEntranceValue(int index, double elapsedMs) {
  const double start = shelfEntranceStartMs(index);
  if (elapsedMs <= start) return 0;
  if (elapsedMs >= kShelfEntranceMs) return 1;
  const double t = (elapsedMs - start) / (kShelfEntranceMs - start);
  return 1 - std::pow(1 - t, 3);  // ease-out cubic
}

std::optional<double> shelfRowWheelTarget(double dx, double dy, bool shift, double offset, double minExtent,
                                          double maxExtent) {
  if (dx == 0 && !shift) return std::nullopt;
  const double delta = dx != 0 ? dx : dy;
  // The upper bound is raised to minExtent if it lies below it, since std::clamp is undefined for
  // bounds out of order.
  const double target = std::clamp(offset + delta, minExtent, std::max(minExtent, maxExtent));
  if (target == offset) return std::nullopt;
  return target;
}

}  // namespace corvanta::home
