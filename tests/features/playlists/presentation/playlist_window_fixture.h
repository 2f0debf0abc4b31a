#pragma once

// A signed-in playlists fixture with a window around an overlay host, for the sheets and dialogs
// that open over a page.

#include <gtkmm.h>

#include <memory>

#include "app/theme/theme_applier.h"
#include "app/widgets/overlay_host.h"
#include "core/async/task_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playlists/application/playlists_test_support.h"

namespace corvanta::playlists::test {

class PlaylistWindowFixture : public PlaylistsFixture {
 protected:
  // The page the sheets and dialogs open from, in a shown window, in English on the light theme.
  void showPage() {
    host = Gtk::make_managed<widgets::OverlayHost>();
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host->add(*page);
    window = corvanta::test::showInWindow(*host, 800, 700);
    applier.apply(theme::CorvantaTheme::lightFor("en"));
  }

  theme::ThemeApplier applier;
  widgets::OverlayHost* host = nullptr;
  Gtk::Box* page = nullptr;
  std::unique_ptr<Gtk::Window> window;
  async::TaskScope tasks;
};

}  // namespace corvanta::playlists::test
