#include "app/shell/player_page.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "features/playback/presentation/player_screen.h"

namespace corvanta::shell {

Gtk::Widget* makePlayerPage(AppShell& shell, const PlayerPageArgs& args) {
  playback::PlayerScreenInputs inputs;
  inputs.userId = args.userId;
  inputs.onToggleFavorite = args.onToggleFavorite;
  inputs.onOpenSource = args.onOpenSource;
  inputs.onLoadMore = args.onLoadMore;
  inputs.withQueue = args.withQueue;
  inputs.openSupport = args.openSupport;
  auto* page = Gtk::make_managed<playback::PlayerScreen>(shell.context().container(), std::move(inputs));
  page->show();
  return page;
}

}  // namespace corvanta::shell
