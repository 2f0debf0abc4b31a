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

  seen.clear();
  window.hide();  // hidden to the tray
  // Let the server's unmap arrive before the window is shown again: an unmap that arrives after the
  // show reads, to the toolkit, as an iconify (a user hides and shows slower than that).
  gdk_display_sync(gdk_display_get_default());
  corvanta::test::settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused"}));
  window.show();
  corvanta::test::settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused", "hidden", "resumed"}));

  seen.clear();
  watch.reset();  // shutdown
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused", "detached"}));
}

}  // namespace
}  // namespace corvanta::widgets
