// The tray indicator's real menu widgets, rebuilt from the media bridge's state.

#include <gtest/gtest.h>

#include "runner/tray/tray.h"
#include "tests/runner/app_fixture.h"

namespace corvanta::test {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// Runs the indicator inside the test process on the fixture's app_, with no bus between the test
// and the widgets. A test changes the state through update() and then reads the GtkMenu the
// indicator holds at that moment. Widgets found before a rebuild must not be used after it, so
// they are looked up again each time.
class TrayIndicatorTest : public RunnerAppTest {
 protected:
  void SetUp() override { tray_indicator_create(app_); }

  // Merges the given keys into the state, so those left out keep their values, and returns whether
  // the menu was rebuilt for it.
  bool update(EncodableMap map) {
    mpris_apply_update(app_, EncodableValue(std::move(map)));
    return refresh_tray_menu(app_);
  }

  GtkMenu* menu() { return app_indicator_get_menu(app_->tray_indicator); }

  // Labels of the menu's items, "-" for separators, "[label]" when insensitive.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // The list belongs to the caller and is freed below, while the widgets in it stay the menu's.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu()));
    for (GList* l = children; l; l = l->next) {
      GtkWidget* item = GTK_WIDGET(l->data);
      // A separator is a GtkMenuItem as well, so it has to be told apart before any label is read.
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        out.push_back("-");
        continue;
      }
      std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
      out.push_back(gtk_widget_get_sensitive(item) ? label : "[" + label + "]");
    }
    g_list_free(children);
    return out;
  }

  // Takes the plain label, without the brackets rows() adds, and gives null when no item has it.
  // With equal labels the last one wins.
  GtkWidget* item(const std::string& label) {
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu()));
    for (GList* l = children; l; l = l->next)
      if (!GTK_IS_SEPARATOR_MENU_ITEM(l->data) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)))
        found = GTK_WIDGET(l->data);
    g_list_free(children);
    return found;
  }
};

TEST_F(TrayIndicatorTest, StartsActiveWithOnlyTheWindowItems) {
  EXPECT_EQ(app_indicator_get_status(app_->tray_indicator), APP_INDICATOR_STATUS_ACTIVE);
  EXPECT_STREQ(app_indicator_get_id(app_->tray_indicator), "corvanta");
  EXPECT_STREQ(app_indicator_get_title(app_->tray_indicator), "Corvanta");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Show Corvanta", "-", "Quit Corvanta"}));
  EXPECT_EQ(app_indicator_get_secondary_activate_target(app_->tray_indicator), nullptr);
}

TEST_F(TrayIndicatorTest, RebuildsOnlyWhenTheMenuWouldChange) {
  EXPECT_TRUE(update({{"hasMedia", true}, {"title", "Song"}, {"artist", "Band"}, {"canGoNext", true}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"[Song \u2014 Band]", "-", "Play", "[Previous media]", "Next media",
                                              "Add to favorites", "-", "Show Corvanta", "-", "Quit Corvanta"}));
  // The secondary target is the item a middle click on the icon activates. It has to be the play
  // or pause item of the current menu, so it is compared again after the rebuild that turns "Play"
  // into "Pause".
  EXPECT_EQ(app_indicator_get_secondary_activate_target(app_->tray_indicator), item("Play"));

  // Neither position nor volume appears in the menu, so frequent playback updates leave an open
  // menu alone.
  EXPECT_FALSE(update({{"positionMicros", int64_t{5000000}}, {"volume", 0.3}}));
  EXPECT_FALSE(update({{"trayLabels", EncodableMap{}}}));
  EXPECT_TRUE(update({{"playing", true}}));
  EXPECT_EQ(app_indicator_get_secondary_activate_target(app_->tray_indicator), item("Pause"));
  // A new translation counts as a change, but sending the same one again two lines down does not.
  EXPECT_TRUE(update({{"trayLabels", EncodableMap{{"pause", "Duraklat"}}}}));
  EXPECT_NE(item("Duraklat"), nullptr);
  EXPECT_FALSE(update({{"trayLabels", EncodableMap{{"pause", "Duraklat"}}}}));

  // The media rows go, and the middle-click target must go with them, or it would point at an item
  // no longer in the menu.
  EXPECT_TRUE(update({{"hasMedia", false}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Show Corvanta", "-", "Quit Corvanta"}));
  EXPECT_EQ(app_indicator_get_secondary_activate_target(app_->tray_indicator), nullptr);
}

TEST_F(TrayIndicatorTest, ItemsAndScrollingSendTheirCommands) {
  connectChannels();
  update({{"hasMedia", true}, {"title", "Song"}, {"canGoNext", true}, {"canGoPrevious", true}});
  for (const char* label : {"Play", "Previous media", "Next media", "Add to favorites"})
    gtk_menu_item_activate(GTK_MENU_ITEM(item(label)));
  // The size of the scroll does not count: a delta of 3 upwards still sends one step of -5.
  // Scrolling sideways sends nothing.
  g_signal_emit_by_name(app_->tray_indicator, "scroll-event", 1, GDK_SCROLL_DOWN);
  g_signal_emit_by_name(app_->tray_indicator, "scroll-event", 3, GDK_SCROLL_UP);
  g_signal_emit_by_name(app_->tray_indicator, "scroll-event", 1, GDK_SCROLL_LEFT);
  // Six commands are expected. Draining the loop afterwards lets a seventh arrive, such as one
  // wrongly sent for the sideways scroll, and the exact comparison below then fails.
  runUntil([&] { return received_.size() >= 6; });
  drainMainLoop();
  std::vector<std::string> sent;
  for (const auto& c : received_) {
    // The pointer is null for commands without an integer argument, which are then listed by their
    // method name alone.
    const int64_t* step = c.arguments.getIf<int64_t>();
    sent.push_back(c.method + (step ? " " + std::to_string(*step) : ""));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"playPause", "previous", "next", "toggleFavorite", "adjustVolume 5",
                                            "adjustVolume -5"}));
}

// The callback is called directly with no menu item, so it must work from app_ alone. A passive
// indicator is one the tray host does not show.
TEST_F(TrayIndicatorTest, QuitFromTheTraySetsTheIndicatorPassive) {
  quit_from_tray(nullptr, app_);
  EXPECT_EQ(app_indicator_get_status(app_->tray_indicator), APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace
}  // namespace corvanta::test
