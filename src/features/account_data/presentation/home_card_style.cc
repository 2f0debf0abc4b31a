/*
 * Gives a row button rounded corners through a CSS provider on its own style context, and wraps
 * content in a box with the `card` style class.
 */
#include "features/account_data/presentation/home_card_style.h"

#include <gtkmm.h>

namespace corvanta::account_data {

void styleHomeCardRow(Gtk::Button& row) {
  // Parsed on the first call and then shared, so further rows only attach it.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("button { border-radius: 16px; }");
    return p;
  }();
  row.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Widget* makeHomeCard(Gtk::Widget& content) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  card->get_style_context()->add_class("card");
  card->set_margin_top(24);
  card->pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  return card;
}

}  // namespace corvanta::account_data
