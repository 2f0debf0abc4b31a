#include "app/widgets/app_lifecycle_watch.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "core/platform/app_lifecycle.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

using platform::AppLifecycleState;

// What the window system reports when a window is iconified or restored (no window manager here).
void reportIconified(Gtk::Window& window, bool iconified) {
  GdkEvent* e = gdk_event_new(GDK_WINDOW_STATE);
  e->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  e->window_state.send_event = TRUE;
  e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  e->window_state.new_window_state = iconified ? GDK_WINDOW_STATE_ICONIFIED : GdkWindowState(0);
  gtk_main_do_event(e);
  gdk_event_free(e);
  corvanta::test::drainMainLoop();
}

void reportFocus(Gtk::Window& window, bool in) {
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = in;
  gtk_main_do_event(e);
  gdk_event_free(e);
  corvanta::test::drainMainLoop();
}

// Everything the server has to say about the requests made so far, handled.
void serverRoundTrip() {
  gdk_display_sync(gdk_display_get_default());
  corvanta::test::settle();
}

TEST(AppLifecycleWatch, FollowsTheMainWindowNotTheFocus) {
  state::ProviderContainer container;
  std::vector<std::string> seen;
  auto subscription = container.listen(platform::appLifecycleProvider, [&](AppLifecycleState s) {
    seen.emplace_back(platform::appLifecycleStateName(s));
  });
  auto* content = Gtk::make_managed<Gtk::Label>("app");
  Gtk::Window window;
  window.add(*content);
  auto watch = std::make_unique<AppLifecycleWatch>(*content, container.controller(platform::appLifecycleProvider));
  EXPECT_TRUE(seen.empty());  // not shown yet: the start is no return
  window.show_all();
  corvanta::test::settle();
  EXPECT_TRUE(seen.empty());  // it started in front

  reportFocus(window, false);  // another window takes the keyboard
  reportFocus(window, true);
  EXPECT_TRUE(seen.empty());

  reportIconified(window, true);
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused"}));
  reportIconified(window, false);
  EXPECT_EQ(seen.back(), "resumed");

  // Hidden to the tray and shown again, the server's unmap arriving before the show and after it:
  // the late one reads to the toolkit as an iconify and its end, which is no change of the window.
  for (const bool echoFirst : {true, false}) {
    SCOPED_TRACE(echoFirst ? "echo before the show" : "echo after the show");
    seen.clear();
    window.hide();
    if (echoFirst) {
      serverRoundTrip();
      EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused"}));
    }
    window.show();
    serverRoundTrip();
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused", "hidden", "resumed"}));
  }

  seen.clear();
  watch.reset();  // shutdown
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused", "detached"}));
}

}  // namespace
}  // namespace corvanta::widgets
