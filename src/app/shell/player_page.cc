#include "app/shell/player_page.h"

#include <gtkmm.h>

#include <memory>

#include "app/shell/app_shell.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/widget_life.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/video_stage.h"

namespace corvanta::shell {

namespace {

// The full-screen video inside `widget`, if any.
playback::VideoStage* fullScreenStageIn(Gtk::Widget& widget) {
  if (auto* stage = dynamic_cast<playback::VideoStage*>(&widget); stage && stage->fullScreen()) return stage;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (auto* found = fullScreenStageIn(*child)) return found;
  }
  return nullptr;
}

// Nothing shown has the keyboard while the route is up and not covered (a page with no item yet).
bool focusIsNowhere(Gtk::Widget& scope) {
  return widgets::keyboardFocusLost(scope) && scope.get_is_drawable() && scope.is_sensitive();
}

bool escape(Gtk::Widget& scope) {
  // A full-screen video leaves full screen first.
  if (auto* stage = fullScreenStageIn(scope); stage && stage->handleEscape()) return true;
  // Only while it is the current route: not again while it is already on its way out.
  auto* navigator = widgets::Navigator::of(scope);
  if (navigator && navigator->currentPage() == navigator->pageOf(scope)) navigator->maybePop();
  return true;
}

}  // namespace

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

Gtk::Widget& makePlayerRoute(playback::PlayerScreen& page, PlayerRouteKeys keys) {
  // The scope takes no focus itself: a focusable container keeps Tab from reaching what it holds.
  auto* scope = Gtk::make_managed<Gtk::EventBox>();
  scope->set_name("player-route");
  scope->set_visible_window(false);
  scope->add(page);
  playback::PlayerScreen* player = &page;
  // Space and the arrows are the route's before any focused control's (a button would take Space,
  // a slider the arrows): the window's handler runs first while the keyboard is on the page.
  auto windowKeys = std::make_shared<sigc::connection>();
  auto onKey = [scope, keys = std::move(keys)](GdkEventKey* event) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != 0) return false;
    const bool nowhere = focusIsNowhere(*scope);
    if (!nowhere && !widgets::keyboardFocusIn(*scope)) return false;
    switch (event->keyval) {
      case GDK_KEY_Escape:
        return nowhere && escape(*scope);
      case GDK_KEY_space:
        if (keys.toggle) keys.toggle();
        return true;
      case GDK_KEY_Left:
      case GDK_KEY_Right:
        if (keys.seek) keys.seek(event->keyval == GDK_KEY_Left ? -1 : 1);
        return true;
      default:
        return false;
    }
  };
  scope->signal_map().connect([scope, player, windowKeys, onKey] {
    // On the next turn: a stack that shows the route moves a focus it held into the route itself,
    // after this handler, and would take it one stop on from here.
    widgets::runLater(*scope, [scope, player] {
      if (scope->get_mapped() && !widgets::keyboardFocusIn(*scope)) player->focusFirstControl();
    });
    windowKeys->disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(scope->get_toplevel()))
      *windowKeys = window->signal_key_press_event().connect(onKey, false);
  });
  scope->signal_unmap().connect([windowKeys] { windowKeys->disconnect(); });
  // Escape after the focused control had it (an open menu closes first).
  scope->signal_key_press_event().connect([scope](GdkEventKey* event) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != 0 || event->keyval != GDK_KEY_Escape) return false;
    return escape(*scope);
  });
  scope->show_all();
  return *scope;
}

void pushPlayerRoute(widgets::Navigator& navigator, Gtk::Widget& route, const widgets::RouteTransition& transition,
                     std::function<void()> closed) {
  const widgets::FocusReturn opener = widgets::FocusReturn::of(navigator);
  navigator.push(route, "player", transition, [opener, closed = std::move(closed)] {
    opener.restore();
    if (closed) closed();
  });
}

}  // namespace corvanta::shell
