/*
 * Adapts the library's media tile to the row interface of the Home media list. The list creates a
 * tile through the binder, binds it to an item, and unbinds it when the row is recycled;
 * activation is handed to the tile itself. The binder keeps only a reference to the provider
 * container, which must outlive it and the tiles it makes.
 */
#include "features/home/presentation/home_media_rows.h"

#include <gtkmm.h>

#include "features/library/presentation/media_tile.h"

namespace corvanta::home {

namespace {

using library::MediaItem;
using library::MediaKind;
using library::MediaTile;

class MediaTileRows final : public HomeMediaRowBinder {
 public:
  explicit MediaTileRows(state::ProviderContainer& container) : container_(container) {}

  Gtk::Widget* createRow() override { return new MediaTile(container_); }

  void bindRow(Gtk::Widget& row, const MediaItem& item, const HomeMediaRowBinding& binding) override {
    library::MediaTileInputs inputs;
    inputs.item = item;
    inputs.userId = binding.userId;
    inputs.getAccessToken = binding.getAccessToken;
    inputs.onTap = binding.onTap;
    inputs.onToggleFavorite = binding.onToggleFavorite;
    inputs.showKind = binding.showKindBadge;
    inputs.showSource = binding.showSource;
    // The cast is unchecked, so a row passed here has to come from createRow of this same binder.
    static_cast<MediaTile&>(row).bind(std::move(inputs));
  }

  void unbindRow(Gtk::Widget& row) override { static_cast<MediaTile&>(row).unbind(); }

  // The density is taken from the list's widget, not from a single tile, so the rows share one
  // height.
  int rowHeight(const Gtk::Widget& list) const override { return MediaTile::heightFor(MediaTile::isDense(list)); }

  // The tile's tap selects while a selection is active, else plays through the binding.
  bool activateRow(Gtk::Widget& row) override {
    static_cast<MediaTile&>(row).tap();
    return true;
  }

 private:
  state::ProviderContainer& container_;
};

}  // namespace

std::shared_ptr<HomeMediaRowBinder> makeHomeMediaRows(state::ProviderContainer& container) {
  return std::make_shared<MediaTileRows>(container);
}

Gtk::Widget* makeHomeMediaKindSelector(MediaKind kind, std::function<void(MediaKind)> onChanged) {
  auto* selector = Gtk::make_managed<library::MediaKindSelector>(kind, std::move(onChanged));
  selector->set_name("home-media-kind-selector");
  return selector;
}

}  // namespace corvanta::home
