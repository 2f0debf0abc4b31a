#include "engine/view.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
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

// Starts the real application in this process and checks what the view saw; returns what went
// wrong, or nothing.
std::string startTheApplicationHere() {
  std::string failures;
  auto check = [&](bool ok, const char* what) {
    if (!ok) failures += std::string(what) + "\n";
  };
  Project project(corvanta::test::bundleDir() + "/lib/libcorvanta_app.so", corvanta::test::bundleDir() + "/assets");
  project.setEntrypointArguments({"corvanta://open/library"});
  std::string error;
  auto view = View::create(project, &error);
  if (!view) return "no view: " + error + "\n";

  int firstFrames = 0;
  view->setFirstFrameCallback([&] { ++firstFrames; });
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), view->widget());
  bool failed = false;
  view->start([&](int) { failed = true; });
  check(firstFrames == 0, "the entry point runs on a later turn of the loop");
  if (!corvanta::test::runUntil([&] { return firstFrames > 0; })) return failures + "no first frame\n";
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(view->widget()));
  check(g_list_length(children) == 1, "the application filled the view");
  corvanta::test::drainMainLoop();
  check(firstFrames == 1, "one first frame");
  check(!failed, "the start succeeded");

  // The application keeps what it built on the first view's host for the process: a second view
  // is refused rather than started over objects that may be gone.
  auto second = View::create(project, &error);
  if (!second) return failures + "no second view: " + error + "\n";
  int secondStatus = 0;
  second->start([&](int status) { secondStatus = status; });
  if (!corvanta::test::runUntil([&] { return secondStatus != 0; })) return failures + "a second start was not refused\n";
  g_autoptr(GList) secondChildren = gtk_container_get_children(GTK_CONTAINER(second->widget()));
  check(secondChildren == nullptr, "a refused start leaves its view empty");
  gtk_widget_destroy(window);
  return failures;
}

// The application's start installs process-wide handlers and services, and runs once per process:
// each run of this test starts it in a process of its own.
TEST(EngineView, StartsTheApplicationAndSignalsFirstFrameOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failures = startTheApplicationHere();
        std::fputs(failures.c_str(), stderr);
        std::fflush(stderr);
        // Whatever the application left running is not torn down: the process ends here.
        _exit(failures.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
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
