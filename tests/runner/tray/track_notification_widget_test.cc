// End-to-end: track notifications from the real runner to a stand-in notification service that
// the test owns on the private bus, with the window hidden into a (stand-in) tray.

#include <gtest/gtest.h>

#include "tests/runner/runner_harness.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {
namespace {

// Describes Notify alone, with its eight inputs in the order in which the expected strings below
// list them.
constexpr char kNotificationsXml[] = R"XML(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
  </interface>
</node>)XML";

class TrackNotificationTest : public testing::Test {
 protected:
  // The notification service and the tray watcher are on the bus before the program starts, so it
  // can find both from the beginning. The two waits at the end let each test begin with a visible
  // window and an owned player name.
  void SetUp() override {
    ASSERT_TRUE(runner_.ok());
    node_ = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* t = static_cast<TrackNotificationTest*>(self);
          // FALSE leaves type annotations out, so an unsigned 0 prints as plain 0, the form the
          // expected strings use.
          g_autofree char* text = g_variant_print(params, FALSE);
          t->notifications_.emplace_back(text);
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", t->nextId_++));
        },
        nullptr, nullptr, {nullptr}};
    registration_ = g_dbus_connection_register_object(runner_.bus().connection(), "/org/freedesktop/Notifications",
                                                      node_->interfaces[0], &vtable, this, nullptr, nullptr);
    ASSERT_TRUE(runner_.ownName("org.freedesktop.Notifications"));
    ASSERT_TRUE(runner_.serveTrayWatcher());
    ASSERT_TRUE(runner_.startPrimary());
    ASSERT_TRUE(runUntil([&] { return visible(); }));
    ASSERT_TRUE(runner_.waitForName("org.mpris.MediaPlayer2.corvanta"));
  }

  // Runs even when an assertion in SetUp failed, hence the checks. The object is removed here
  // because the connection belongs to runner_, which is destroyed later.
  void TearDown() override {
    if (registration_) g_dbus_connection_unregister_object(runner_.bus().connection(), registration_);
    if (node_) g_dbus_node_info_unref(node_);
  }

  // A failed call or a missing key counts as not visible.
  bool visible() {
    g_autoptr(GVariant) facts = runner_.window();
    g_autoptr(GVariant) v = lookup(facts, "visible");
    return v && g_variant_get_boolean(v);
  }

  // The map is parsed as a format string, so a percent sign in it would be read as a placeholder.
  // The extra round trip comes before the checks that nothing was announced.
  void update(const char* map) {
    ASSERT_EQ(runner_.invoke("corvanta/mpris", "updateState", g_variant_new_parsed(map)), "success");
    runner_.settle();
  }

  RunnerHarness runner_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  // Differs from the 0 that a first notification carries, so a replacement can be told apart from
  // it.
  guint nextId_ = 7;
  std::vector<std::string> notifications_;
};

TEST_F(TrackNotificationTest, ANewTrackIsAnnouncedOnlyWhileTheWindowIsHidden) {
  update("{'mediaId': <'a'>, 'title': <'Visible Song'>, 'hasMedia': <true>, 'playing': <true>}");
  EXPECT_TRUE(notifications_.empty());

  // The window closes but the program has to keep running, since the next update expects it to
  // answer "success".
  runner_.probe("CloseWindow");
  ASSERT_TRUE(runUntil([&] { return !visible(); }));

  // The ampersand and angle brackets in the artist check that the body arrives escaped.
  update("{'mediaId': <'b'>, 'title': <'Night Drive'>, 'artist': <'Tom & Jerry <3>'>, "
         "'artUrl': <'file:///tmp/b.png'>, 'hasMedia': <true>, 'playing': <true>}");
  ASSERT_TRUE(runUntil([&] { return notifications_.size() == 1; }));
  EXPECT_EQ(notifications_[0],
            "('Corvanta', 0, '" CORVANTA_APPLICATION_ID "', 'Night Drive', 'Tom &amp; Jerry &lt;3&gt;', [], "
            "{'transient': <true>, 'desktop-entry': <'" CORVANTA_APPLICATION_ID "'>, 'image-path': <'file:///tmp/b.png'>}, "
            "-1)");

  // Pausing and resuming the same track never notifies.
  update("{'mediaId': <'b'>, 'title': <'Night Drive'>, 'hasMedia': <true>, 'playing': <false>}");
  update("{'mediaId': <'b'>, 'title': <'Night Drive'>, 'hasMedia': <true>, 'playing': <true>}");
  // Both updates kept the mediaId 'b', so the count does not move.
  EXPECT_EQ(notifications_.size(), 1u);

  // The next track replaces the first notification; no art and no artist leave their parts out.
  update("{'mediaId': <'c'>, 'title': <'Second'>, 'artist': <''>, 'artUrl': <''>, 'hasMedia': <true>}");
  ASSERT_TRUE(runUntil([&] { return notifications_.size() == 2; }));
  // The 7 is the id the service returned for 'Night Drive', sent back to replace it.
  EXPECT_EQ(notifications_[1],
            "('Corvanta', 7, '" CORVANTA_APPLICATION_ID "', 'Second', '', [], "
            "{'transient': <true>, 'desktop-entry': <'" CORVANTA_APPLICATION_ID "'>}, -1)");

  // A track change that carries no title, or an empty one, is not announced.
  update("{'mediaId': <'d'>, 'hasMedia': <true>}");
  update("{'mediaId': <'e'>, 'title': <''>, 'hasMedia': <true>}");
  EXPECT_EQ(notifications_.size(), 2u);

  ASSERT_EQ(runner_.invoke("corvanta/mpris", "raiseWindow"), "success");
  ASSERT_TRUE(runUntil([&] { return visible(); }));
  // This has a new mediaId and a title, like the tracks announced above; the visible window is
  // what keeps the count at 2.
  update("{'mediaId': <'f'>, 'title': <'Shown'>, 'hasMedia': <true>}");
  EXPECT_EQ(notifications_.size(), 2u);
}

}  // namespace
}  // namespace corvanta::test
