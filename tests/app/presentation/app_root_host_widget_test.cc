#include "app/presentation/app_root_host.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/domain/theme/corvanta_theme.h"
#include "app/presentation/missing_playback_library_app.h"
#include "app/startup/media_startup.h"
#include "app/startup/player_library_loader.h"
#include "engine/plugin_registry.h"
#include "plugins/player_library/player_library.h"
#include "app/startup/startup_sequence.h"
#include "core/diagnostics/early_crash_capture.h"
#include "tests/core/async/run_task.h"

namespace corvanta::app {
namespace {

// Every label's text below `widget`, in tree order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* expander = dynamic_cast<Gtk::Expander*>(&widget)) texts.push_back(expander->get_label());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectTexts(*child, texts);
  }
}

Gtk::Label* findByName(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return dynamic_cast<Gtk::Label*>(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findByName(*child, name)) return found;
    }
  }
  return nullptr;
}

async::Task<appearance::AppearanceState> darkAppearance() {
  co_return appearance::AppearanceState{.themeMode = appearance::ThemeMode::dark};
}

TEST(AppRootHostWidgetTest, AStartWithoutThePlayerLibraryShowsThePageWithTheError) {
  Gtk::Window window;
  Gtk::Box view;
  window.add(view);
  AppRootHost host(GTK_CONTAINER(view.gobj()), "");
  engine::PluginRegistry registry;
  registry.registerPlugin(plugins::kPlayerLibraryPluginName,
                          plugins::makePlayerLibrary({"/nonexistent/libmpv.so", "libmpv-hidden.so.2"}));
  PluginPlayerLibraryLoader loader(registry);
  NoMediaSession session;
  NoMediaBridge bridge;
  StartupEnvironment env;
  env.playerLibrary = &loader;
  env.readAppearance = darkAppearance;
  env.mediaSession = &session;
  env.mediaBridge = &bridge;
  env.rootView = &host;
  ASSERT_TRUE(corvanta::test::runTask(runStartup(std::move(env))).ok());
  diagnostics::EarlyCrashCapture::resetForTesting();

  EXPECT_EQ(host.registry(), nullptr);
  auto children = view.get_children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->get_name(), "missing-playback-library");
  std::vector<std::string> texts;
  collectTexts(*children[0], texts);
  const std::vector<std::string> expectedStart = {
      "Corvanta can't play audio on this system",
      "The mpv playback library is missing. Install it with your package manager and start Corvanta again:",
      "Debian, Ubuntu", "libmpv2", "Fedora", "mpv-libs", "Arch, Manjaro", "mpv", "Technical detail"};
  ASSERT_GE(texts.size(), expectedStart.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + expectedStart.size()), expectedStart);

  auto* error = findByName(*children[0], "missing-error-text");
  ASSERT_NE(error, nullptr);
  const std::string errorText = error->get_text();
  EXPECT_NE(errorText.find("/nonexistent/libmpv.so"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("libmpv-hidden.so.2"), std::string::npos) << errorText;
  EXPECT_TRUE(error->get_selectable());
  EXPECT_EQ(error->get_direction(), Gtk::TEXT_DIR_LTR);

  // The page is themed from the start-up appearance (dark) by itself.
  auto* page = dynamic_cast<MissingPlaybackLibraryApp*>(children[0]);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->theme().brightness, theme::Brightness::dark);
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::app
