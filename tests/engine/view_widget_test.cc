#include "engine/view.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/main_loop.h"

namespace corvanta::engine {
namespace {

TEST(EngineView, MissingLibraryIsReportedWithItsPath) {
  Project project("/nonexistent/lib/libcorvanta_app.so", "/nonexistent/assets");
  std::string error;
  EXPECT_EQ(View::create(project, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/lib/libcorvanta_app.so"), std::string::npos) << error;
}

TEST(EngineView, StartsTheApplicationAndSignalsFirstFrameOnce) {
  Project project(corvanta::test::bundleDir() + "/lib/libcorvanta_app.so", corvanta::test::bundleDir() + "/assets");
  project.setEntrypointArguments({"corvanta://open/library"});
  std::string error;
  auto view = View::create(project, &error);
  ASSERT_NE(view, nullptr) << error;

  int firstFrames = 0;
  view->setFirstFrameCallback([&] { ++firstFrames; });
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), view->widget());
  bool failed = false;
  view->start([&](int) { failed = true; });
  EXPECT_EQ(firstFrames, 0) << "the entry point runs on a later turn of the loop";

  ASSERT_TRUE(corvanta::test::runUntil([&] { return firstFrames > 0; }));
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(view->widget()));
  EXPECT_EQ(g_list_length(children), 1u) << "the application filled the view";
  corvanta::test::drainMainLoop();
  EXPECT_EQ(firstFrames, 1);
  EXPECT_FALSE(failed);
  gtk_widget_destroy(window);
}

// A view gone before the loop turns after its first child came sends no first frame.
TEST(EngineView, AViewGoneBeforeItsFirstFrameSendsNone) {
  Project project(corvanta::test::bundleDir() + "/lib/libcorvanta_app.so", corvanta::test::bundleDir() + "/assets");
  auto view = View::create(project, nullptr);
  ASSERT_NE(view, nullptr);
  auto frames = std::make_shared<int>(0);
  view->setFirstFrameCallback([frames] { ++*frames; });
  GtkWidget* child = g_object_ref_sink(gtk_label_new("child"));
  gtk_container_add(GTK_CONTAINER(view->widget()), child);
  view.reset();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(*frames, 0);
  g_object_unref(child);
}

// The host is no focus stop of its own: a focusable container takes the focus itself and keeps it,
// so Tab would stop there for good.
TEST(EngineView, TabMovesThroughTheApplicationAndNeverStopsOnTheHost) {
  Project project(corvanta::test::bundleDir() + "/lib/libcorvanta_app.so", corvanta::test::bundleDir() + "/assets");
  auto view = View::create(project, nullptr);
  ASSERT_NE(view, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view->widget());
  GtkWidget* first = gtk_button_new_with_label("first");
  GtkWidget* second = gtk_button_new_with_label("second");
  gtk_container_add(GTK_CONTAINER(view->widget()), first);
  gtk_container_add(GTK_CONTAINER(view->widget()), second);
  gtk_widget_show_all(window);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return gtk_widget_is_drawable(second) != FALSE; }));
  // The window holds the keyboard, as it would under a window manager: a focused widget in a window
  // without it takes the focus again instead of passing it on.
  GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
  focusIn->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  focusIn->focus_change.send_event = TRUE;
  focusIn->focus_change.in = TRUE;
  gtk_main_do_event(focusIn);
  gdk_event_free(focusIn);

  std::vector<GtkWidget*> seen;
  for (int i = 0; i < 4; ++i) {
    g_signal_emit_by_name(window, "move-focus", GTK_DIR_TAB_FORWARD);
    seen.push_back(gtk_window_get_focus(GTK_WINDOW(window)));
  }
  // Round and round the two buttons, whichever the window started on.
  const std::vector<GtkWidget*> cycle =
      seen[0] == first ? std::vector<GtkWidget*>{first, second, first, second} : std::vector<GtkWidget*>{second, first, second, first};
  EXPECT_EQ(seen, cycle);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace corvanta::engine
