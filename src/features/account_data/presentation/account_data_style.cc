/*
 * Attaches CSS to single widgets through their own style contexts, and builds the Home card box
 * around a given widget. Rows styled here share one parsed sheet through `applyOwnStyle`.
 */
#include "features/account_data/presentation/account_data_style.h"

#include <gtkmm.h>

#include <map>

namespace corvanta::account_data {

void applyOwnStyle(Gtk::Widget& widget, const std::string& css) {
  // One provider per sheet text, shared by every widget that uses it.
  static std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers;
  auto& provider = providers[css];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
  }
  // A provider added to one style context does not reach child widgets. The extra 1 lets it win
  // over sheets installed at the plain application priority.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void styleHomeCardRow(Gtk::Button& row) { applyOwnStyle(row, "button { border-radius: 16px; }"); }

Gtk::Widget* makeHomeCard(Gtk::Widget& content) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  card->get_style_context()->add_class("card");
  card->set_margin_top(24);
  card->pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  return card;
}

}  // namespace corvanta::account_data
