/*
 * Builds a centred title and subtitle and returns them already shown, ready to be added to a
 * container that then owns them.
 */
#include "app/presentation/placeholder_page.h"

#include <gtkmm.h>

namespace corvanta::app {

Gtk::Widget* createPlaceholderPage() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_vexpand(true);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>();
  // The colour is fixed in the markup, so it does not follow the theme.
  title->set_markup("<span size='xx-large' weight='bold' foreground='#F4F2FF'>Corvanta</span>");
  auto* subtitle = Gtk::make_managed<Gtk::Label>();
  subtitle->set_markup("<span foreground='#A9A4C4'>Your Telegram music and video</span>");
  box->pack_start(*title, Gtk::PACK_SHRINK);
  box->pack_start(*subtitle, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

}  // namespace corvanta::app
