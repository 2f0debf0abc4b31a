#include "app/shell/player_route_placeholder.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/localizations.h"
#include "core/widgets/watch_binding.h"
#include "features/playback/application/playback_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

// A stand-in: the title and artist of the current item; the full player takes `args`.
Gtk::Widget* makePlayerPage(AppShell& shell, [[maybe_unused]] const PlayerPageArgs& args) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("player-page");
  page->get_style_context()->add_class("page");
  Gtk::Label* title = nullptr;
  page->pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  widgets::onLocalizationChanged(*title, [title](const l10n::AppLocalizations& texts) {
    title->set_text(texts.nowPlaying());
  });
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body->set_valign(Gtk::ALIGN_CENTER);
  auto* itemTitle = Gtk::make_managed<Gtk::Label>();
  itemTitle->set_name("player-page-title");
  itemTitle->get_style_context()->add_class("text-headlineSmall");
  itemTitle->set_ellipsize(Pango::ELLIPSIZE_END);
  auto* artist = Gtk::make_managed<Gtk::Label>();
  artist->get_style_context()->add_class("fg-textSecondary");
  artist->set_ellipsize(Pango::ELLIPSIZE_END);
  body->pack_start(*itemTitle, false, false);
  body->pack_start(*artist, false, false);
  page->pack_start(*body, true, true);
  widgets::bindWatch(*body, shell.context().container(), playback::playbackControllerProvider,
                     [itemTitle, artist](const playback::PlaybackState& state) {
                       const auto& item = state.current();
                       itemTitle->set_text(item ? item->title() : std::string());
                       artist->set_text(item ? item->artist() : std::string());
                     });
  page->show_all();
  return page;
}

}  // namespace corvanta::shell
