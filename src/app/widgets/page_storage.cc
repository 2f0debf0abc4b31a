#include "app/widgets/page_storage.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

namespace corvanta::widgets {

namespace {

constexpr const char* kStorageKey = "corvanta-page-storage";

struct OffsetKeeper {
  std::string key;
  // The storage seen last while mapped; the scroller is already detached when it is destroyed.
  PageStorage* storage = nullptr;
  bool restored = false;
  sigc::connection pending;
  ~OffsetKeeper() { pending.disconnect(); }
};

void save(Gtk::ScrolledWindow& scroller, OffsetKeeper& keeper) {
  keeper.pending.disconnect();
  if (PageStorage* found = PageStorage::of(scroller)) keeper.storage = found;
  if (!keeper.storage || !keeper.restored) return;
  keeper.storage->write(keeper.key, scroller.get_vadjustment()->get_value());
}

void restore(Gtk::ScrolledWindow& scroller, OffsetKeeper& keeper) {
  keeper.storage = PageStorage::of(scroller);
  keeper.restored = true;
  if (!keeper.storage) return;
  if (auto offset = keeper.storage->read(keeper.key)) {
    Gtk::Adjustment* adjustment = scroller.get_vadjustment().get();
    // The rows may be laid out only after the map: set the value again once the range has grown.
    const double wanted = *offset;
    adjustment->set_value(wanted);
    keeper.pending.disconnect();
    if (adjustment->get_value() < wanted) {
      OffsetKeeper* owner = &keeper;
      keeper.pending = adjustment->signal_changed().connect([adjustment, wanted, owner] {
        adjustment->set_value(wanted);
        if (adjustment->get_value() >= wanted) owner->pending.disconnect();
      });
    }
  }
}

}  // namespace

std::optional<double> PageStorage::read(const std::string& key) const {
  auto it = offsets_.find(key);
  if (it == offsets_.end()) return std::nullopt;
  return it->second;
}

void PageStorage::provide(Gtk::Widget& root, PageStorage& storage) { root.set_data(kStorageKey, &storage); }

PageStorage* PageStorage::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* storage = static_cast<PageStorage*>(const_cast<Gtk::Widget*>(w)->get_data(kStorageKey))) return storage;
  }
  return nullptr;
}

void keepScrollOffset(Gtk::ScrolledWindow& scroller, std::string key) {
  auto keeper = std::make_shared<OffsetKeeper>();
  keeper->key = std::move(key);
  Gtk::ScrolledWindow* target = &scroller;
  scroller.signal_map().connect([target, keeper] { restore(*target, *keeper); });
  scroller.signal_unmap().connect([target, keeper] { save(*target, *keeper); });
  // Destruction of a still-mapped view unmaps it first; a view destroyed unmapped was saved then.
}

}  // namespace corvanta::widgets
