// End-to-end: the runner's tray item as a tray host sees it, through a stand-in
// StatusNotifierWatcher on the private bus and the item's exported menu.

#include <gtest/gtest.h>

#include "tests/runner/runner_harness.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {
namespace {

// Drives the runner purely over D-Bus, the way a desktop's tray host would, so a test sees just
// what the item exports and no widget of the runner. SetUp finds the item's bus name, object path
// and menu path, and the helpers below depend on all three. Their calls block for at most five
// seconds each and hold no state between them, so a test may poll them with runUntil until the
// runner has caught up.
class TrayHostTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.ok());
    // The watcher is up before the runner starts, so that the runner finds one to register its
    // item with. The wait below then ends at that registration.
    ASSERT_TRUE(runner_.serveTrayWatcher());
    ASSERT_TRUE(runner_.startPrimary());
    ASSERT_TRUE(runUntil([&] { return !runner_.trayItems().empty(); }));
    std::string item = runner_.trayItems().back();
    // The watcher's entry joins the bus name and the object path: ":1.7/a/b" would split into
    // ":1.7" and "/a/b". A bus name cannot contain a slash, so the first one is where the path
    // begins.
    size_t slash = item.find('/');
    sender_ = item.substr(0, slash);
    path_ = item.substr(slash);
    g_autoptr(GVariant) menu = itemProperty("Menu");
    ASSERT_NE(menu, nullptr);
    menuPath_ = g_variant_get_string(menu, nullptr);
  }

  // Gives the value without its variant wrapper, as a new reference the caller must release, or
  // null when the call fails or times out.
  GVariant* itemProperty(const char* name) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        runner_.bus().connection(), sender_.c_str(), path_.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return value;
  }

  struct Row {
    int id;
    std::string text;  // label, "-" for a separator, "[label]" when disabled
  };

  // Reads the layout afresh on each call. A failed call gives no rows, so a polling test simply
  // tries again, while a comparison with expected labels fails.
  std::vector<Row> menu() {
    std::vector<Row> rows;
    const char* names[] = {"label", "enabled", "type", nullptr};
    // Item 0 is the root of the menu, and depth -1 asks for everything below it. The reply holds a
    // revision and then the root as (id, properties, children), hence child 1 and then child 2
    // below.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        runner_.bus().connection(), sender_.c_str(), menuPath_.c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii^as)", 0, -1, names), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!reply) return rows;
    g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
      g_autoptr(GVariant) child = g_variant_get_variant(boxed);
      int id = 0;
      g_autoptr(GVariant) props = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      props = g_variant_get_child_value(child, 1);
      const char* type = nullptr;
      // These defaults stand when a lookup finds nothing: the menu protocol lets an item leave out
      // a property that has its default value, such as enabled being true. The "&s" lookups borrow
      // from props, so the text must be copied into a string before this round ends.
      const char* label = "";
      gboolean enabled = TRUE;
      g_variant_lookup(props, "type", "&s", &type);
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "enabled", "b", &enabled);
      std::string text = g_strcmp0(type, "separator") == 0 ? "-" : enabled ? label : "[" + std::string(label) + "]";
      rows.push_back({id, text});
    }
    return rows;
  }

  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& r : menu()) out.push_back(r.text);
    return out;
  }

  // Looks the id up in a fresh layout, as a rebuild may have given the items other ids. The text
  // must match as menu() writes it, so a disabled "[Next media]" is not found under "Next media"
  // and fails the test.
  void click(const std::string& label) {
    for (const auto& r : menu()) {
      if (r.text != label) continue;
      // The reply is not checked: a click that had no effect shows up in what the caller waits for
      // next.
      g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
          runner_.bus().connection(), sender_.c_str(), menuPath_.c_str(), "com.canonical.dbusmenu", "Event",
          g_variant_new("(isvu)", r.id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      return;
    }
    ADD_FAILURE() << "no menu item " << label;
  }

  bool windowVisible() {
    g_autoptr(GVariant) facts = runner_.window();
    g_autoptr(GVariant) visible = lookup(facts, "visible");
    return visible && g_variant_get_boolean(visible);
  }

  RunnerHarness runner_;
  std::string sender_, path_, menuPath_;
};

TEST_F(TrayHostTest, TheItemShowsItsIconTitleAndMenuToTheTrayHost) {
  g_autoptr(GVariant) id = itemProperty("Id");
  g_autoptr(GVariant) title = itemProperty("Title");
  g_autoptr(GVariant) status = itemProperty("Status");
  g_autoptr(GVariant) icon = itemProperty("IconName");
  ASSERT_TRUE(id && title && status && icon);
  EXPECT_STREQ(g_variant_get_string(id, nullptr), "corvanta");
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Corvanta");
  EXPECT_STREQ(g_variant_get_string(status, nullptr), "Active");
  EXPECT_TRUE(g_str_has_suffix(g_variant_get_string(icon, nullptr), "/assets/images/tray_icon.svg")) << g_variant_get_string(icon, nullptr);
  // Polled rather than read once, because the menu's layout may be ready later than the item's
  // properties.
  ASSERT_TRUE(runUntil([&] { return labels() == std::vector<std::string>{"Show Corvanta", "-", "Quit Corvanta"}; }));
}

TEST_F(TrayHostTest, TheMenuFollowsTheStateAndItsLabelsAndCommandsTheApplication) {
  // Just two labels are translated, so the other rows keep their English defaults. canGoPrevious
  // is not sent, which is why "Previous media" is expected in brackets.
  ASSERT_EQ(runner_.invoke("corvanta/mpris", "updateState",
                           g_variant_new_parsed("{'mediaId': <'a'>, 'title': <'Song'>, 'artist': <'Band'>, "
                                                "'hasMedia': <true>, 'playing': <true>, 'canGoNext': <true>, "
                                                "'trayLabels': <{'pause': 'Duraklat', 'quit': 'Çık'}>}")),
            "success");
  std::vector<std::string> expected{"[Song \u2014 Band]", "-", "Duraklat", "[Previous media]", "Next media",
                                    "Add to favorites", "-", "Show Corvanta", "-", "Çık"};
  ASSERT_TRUE(runUntil([&] { return labels() == expected; })) << testing::PrintToString(labels());

  click("Duraklat");
  click("Next media");
  // Clicks reach the application asynchronously. Waiting for both calls first keeps the indexes
  // below within range and lets the order be checked too.
  ASSERT_TRUE(runUntil([&] { return runner_.calls().size() >= 2; }));
  EXPECT_EQ(runner_.calls()[0][1], "playPause");
  EXPECT_EQ(runner_.calls()[1][1], "next");

  click("Çık");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
}

// The tray's Show and the desktop's Raise, while the application saves at a quit, call the quit
// off: the window they show stays, also once that save ends.
TEST_F(TrayHostTest, ShowOrRaiseWhileTheExitSavesCallsTheQuitOff) {
  // The window has to be up before the first quit, or finding it hidden later would prove nothing
  // about the quit.
  ASSERT_TRUE(runUntil([&] { return windowVisible(); }));
  // Set once, ahead of the loop: it serves both rounds and the last quit, each of which ends its
  // own wait with FinishExit.
  runner_.probe("HoldExit");
  for (const char* how : {"Show Corvanta", "Raise"}) {
    SCOPED_TRACE(how);
    // Without this, the second round's wait for "exit" would be met at once by the call the first
    // round recorded.
    runner_.clearCalls();
    click("Quit Corvanta");
    ASSERT_TRUE(runner_.waitForCall("app", "exit"));
    ASSERT_FALSE(windowVisible());
    if (std::string(how) == "Raise") {
      EXPECT_EQ(runner_.mprisCall("org.mpris.MediaPlayer2.Raise").status, 0);
    } else {
      click(how);
    }
    EXPECT_TRUE(runner_.waitForCall("app", "stay"));
    EXPECT_TRUE(runUntil([&] { return windowVisible(); }));
    // The save ends after the quit was called off. Settling first gives a late exit or a late hide
    // the time to happen, so that the checks below would catch it.
    runner_.probe("FinishExit");
    runner_.settle();
    EXPECT_TRUE(runner_.primaryRunning());
    EXPECT_TRUE(windowVisible());
  }
  // With no Show or Raise in between, the same sequence does end the runner, so a quit called off
  // earlier does not block a later one.
  click("Quit Corvanta");
  runner_.probe("FinishExit");
  EXPECT_EQ(runner_.waitForPrimaryExit(), 0);
}

}  // namespace
}  // namespace corvanta::test
