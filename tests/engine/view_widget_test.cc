#include "engine/view.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvanta::engine
