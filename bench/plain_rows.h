#pragma once

// The plain rows list benchmarks measure against: a title label over an artist label, bound from
// the benchmark's own items.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstddef>
#include <functional>
#include <utility>

#include "core/widgets/virtual_list.h"
#include "features/library/domain/media_item.h"

namespace corvanta::bench {

class PlainTitleRows : public widgets::RowFactory {
 public:
  explicit PlainTitleRows(std::function<const library::MediaItem&(std::size_t)> itemAt) : itemAt_(std::move(itemAt)) {}

  Gtk::Widget* createRow() override {
    auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*Gtk::manage(new Gtk::Label()), false, false);
    box->pack_start(*Gtk::manage(new Gtk::Label()), false, false);
    box->show_all();
    return box;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const library::MediaItem& item = itemAt_(index);
    auto children = static_cast<Gtk::Box&>(row).get_children();
    static_cast<Gtk::Label*>(children[0])->set_text(item.title());
    static_cast<Gtk::Label*>(children[1])->set_text(item.artist());
  }

 private:
  std::function<const library::MediaItem&(std::size_t)> itemAt_;
};

}  // namespace corvanta::bench
