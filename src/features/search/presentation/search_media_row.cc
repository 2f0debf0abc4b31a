/*
 * Creates a library media tile for a search result and fills it with the item, the user and the
 * row's actions, as separate steps so that one tile can be bound more than once.
 */
#include "features/search/presentation/search_media_row.h"

#include <gtkmm.h>

#include "features/library/domain/media_item.h"
#include "features/library/presentation/media_tile.h"

namespace corvanta::search {

Gtk::Widget* createSearchMediaRow(state::ProviderContainer& container) {
  auto* tile = new library::MediaTile(container);
  tile->show();
  return tile;
}

void bindSearchMediaRow(Gtk::Widget& row, const library::MediaItem& item, const std::string& userId,
                        std::int64_t playlistCount, bool showKind, SearchMediaRowActions actions) {
  library::MediaTileInputs inputs;
  inputs.item = item;
  inputs.userId = userId;
  inputs.showKind = showKind;
  inputs.showSource = true;
  inputs.onToggleFavorite = std::move(actions.onToggleFavorite);
  inputs.getAccessToken = std::move(actions.getAccessToken);
  // Below 1 the count stays unset rather than being passed on as zero.
  if (playlistCount >= 1) inputs.playlistCount = playlistCount;
  // The cast is unchecked: the row must come from createSearchMediaRow, as any other widget would
  // be undefined behaviour.
  static_cast<library::MediaTile&>(row).bind(std::move(inputs));
}

}  // namespace corvanta::search
