// The player route by keyboard: a real player page over a real playback controller (with a fake
// player) pushed on a navigator above a page with the control that opened it, walked with Tab and
// Shift+Tab key events and closed with Escape.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/player_page.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/artwork/artwork_providers.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/player_transport.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/presentation/playback_rig.h"

namespace corvanta::shell {
namespace {

using library::MediaItem;
using library::MediaKind;

MediaItem routeSong(int n) {
  return MediaItem({.id = "s" + std::to_string(n), .title = "Song " + std::to_string(n), .artist = "Artist",
                    .kind = MediaKind::audio, .sourceTitle = std::string("Chat"), .durationSeconds = 200});
}

async::Task<artwork::ArtworkFile> routeNoArtwork() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> routeNoTint() { co_return std::nullopt; }

std::string accessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

class PlayerRouteTest : public ::testing::Test, protected playback::rig::PlaybackRig {
 protected:
  PlayerRouteTest()
      : playback::rig::PlaybackRig(
            {artwork::mediaArtworkFileProvider.overrideWith(
                 [](state::Ref&, const artwork::MediaArtworkKey&) { return routeNoArtwork(); }),
             widgets::mediaArtworkTintProvider.overrideWith(
                 [](state::Ref&, const widgets::ArtworkTintKey&) { return routeNoTint(); })}) {}
  ~PlayerRouteTest() override {
    window.reset();
    corvanta::test::drainMainLoop();
  }

  // The navigator's first page holds the opener; the route goes over it, opened from there.
  void open(int width, int height, bool withQueue = false) {
    root = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*root, scope);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    opener = Gtk::make_managed<Gtk::Button>("Open the player");
    first->pack_start(*opener, false, false);
    first->show_all();
    root->push(*first, "/");
    window = corvanta::test::showInWindow(*root, width, height);
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window));
    opener->grab_focus();
    corvanta::test::settle();

    playback::PlayerScreenInputs inputs;
    inputs.userId = "u1";
    inputs.withQueue = withQueue;
    page = Gtk::make_managed<playback::PlayerScreen>(*container, std::move(inputs));
    page->show();
    PlayerRouteKeys keys;
    keys.toggle = [this] { ++toggles; };
    keys.seek = [this](int direction) { seeks.push_back(direction); };
    route = &makePlayerRoute(*page, std::move(keys));
    widgets::RouteTransition transition;
    transition.kind = widgets::RouteTransition::Kind::slideUp;
    transition.duration = transition.reverseDuration = std::chrono::milliseconds(0);
    pushPlayerRoute(*root, *route, transition, [this] { ++closed; });
    corvanta::test::settle();
  }

  Gtk::Widget* press(guint keyval, guint state = 0) {
    const guint16 code = corvanta::test::keycodeOf(keyval == GDK_KEY_ISO_Left_Tab ? GDK_KEY_Tab : keyval);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window, type, keyval, code, state);
    corvanta::test::settle();
    return window->get_focus();
  }

  // The stops Tab (or Shift+Tab) visits from the focus until it comes back to it, each checked as
  // it holds the focus: on the page, showing its ring, named as it reads, and no bare container.
  std::vector<Gtk::Widget*> walk(bool backward) {
    std::vector<Gtk::Widget*> stops{window->get_focus()};
    for (int i = 0; i < 60; ++i) {
      Gtk::Widget* next = backward ? press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK) : press(GDK_KEY_Tab);
      if (next == stops.front()) {
        // Back where it began, now that keys have shown the focus.
        expectNamedAndRinged(next, 0);
        break;
      }
      EXPECT_NE(next, stops.back()) << "Tab did not move from stop " << stops.size() - 1;
      stops.push_back(next);
      expectNamedAndRinged(next, stops.size() - 1);
      if (!next) break;
    }
    return stops;
  }

  void expectNamedAndRinged(Gtk::Widget* stop, std::size_t i) {
    ASSERT_NE(stop, nullptr) << "stop " << i << ": nothing has the focus";
    SCOPED_TRACE(testing::Message() << "stop " << i << " " << G_OBJECT_TYPE_NAME(stop->gobj()) << " "
                                    << stop->get_name() << " \"" << accessibleName(*stop) << "\"");
    EXPECT_TRUE(stop->is_ancestor(*route));
    EXPECT_TRUE(stop->get_is_drawable());
    EXPECT_TRUE(stop->has_visible_focus());
    EXPECT_FALSE(accessibleName(*stop).empty());
    const AtkRole role = atk_object_get_role(gtk_widget_get_accessible(stop->gobj()));
    EXPECT_NE(role, ATK_ROLE_PANEL);
    EXPECT_NE(role, ATK_ROLE_FILLER);
  }

  l10n::LocalizationScope scope;
  widgets::Navigator* root = nullptr;
  Gtk::Button* opener = nullptr;
  playback::PlayerScreen* page = nullptr;
  Gtk::Widget* route = nullptr;
  std::unique_ptr<Gtk::Window> window;
  int toggles = 0;
  std::vector<int> seeks;
  int closed = 0;
};

std::vector<std::string> namesOf(const std::vector<Gtk::Widget*>& stops) {
  std::vector<std::string> names;
  for (Gtk::Widget* stop : stops) names.push_back(stop ? std::string(stop->get_name()) : "<none>");
  return names;
}

TEST_F(PlayerRouteTest, TabAndShiftTabGoThroughEveryControlOfThePageAndEscapeGivesTheFocusBack) {
  // Moves the keyboard's focus, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  play({routeSong(0), routeSong(1), routeSong(2)}, 0);
  // One pane with the queue under the stage, and two panes with the queue beside it.
  for (const auto& [width, height] : {std::pair{700, 900}, std::pair{1100, 700}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    open(width, height, true);
    ASSERT_TRUE(page->queueList());
    // It opens on its first control.
    Gtk::Widget* first = window->get_focus();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_name(), "player-close");

    const std::vector<Gtk::Widget*> forward = walk(false);
    const std::vector<std::string> names = namesOf(forward);
    for (const char* control : {"player-close", "play-pause", "waveform-seek-bar", "queue-actions", "queue-rows"})
      EXPECT_EQ(std::count(names.begin(), names.end(), control), 1) << control;
    EXPECT_GT(forward.size(), 8u);
    // A control of two lines reads as both.
    if (auto* source = corvanta::test::findByName(*page, "player-provenance"))
      EXPECT_NE(accessibleName(*source).find("Chat"), std::string::npos) << accessibleName(*source);
    const std::vector<Gtk::Widget*> backward = walk(true);
    std::vector<Gtk::Widget*> mirrored{forward.front()};
    mirrored.insert(mirrored.end(), forward.rbegin(), forward.rend() - 1);
    EXPECT_EQ(namesOf(backward), namesOf(mirrored));

    // The route's keys whichever control has the keyboard.
    toggles = 0;
    seeks.clear();
    press(GDK_KEY_space);
    press(GDK_KEY_Right);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(seeks, std::vector<int>{1});
    EXPECT_EQ(root->depth(), 2);

    closed = 0;
    press(GDK_KEY_Escape);
    EXPECT_EQ(root->depth(), 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(window->get_focus(), opener);
    EXPECT_TRUE(opener->has_visible_focus());
    window.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(PlayerRouteTest, ClosingTheQueueFromTheKeyboardLeavesTheFocusOnTheQueueTool) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  play({routeSong(0), routeSong(1)}, 0);
  open(700, 900, true);
  Gtk::Widget* close = corvanta::test::findByName(*page, "queue-close");
  ASSERT_NE(close, nullptr);
  close->grab_focus();
  press(GDK_KEY_Return);
  EXPECT_FALSE(page->queueShown());
  Gtk::Widget* focus = window->get_focus();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus->get_is_drawable());
  EXPECT_EQ(focus, static_cast<Gtk::Widget*>(page->body()->tools()->queueTool()));
  // The same tool opens it again, and the keyboard stays where it was.
  press(GDK_KEY_Return);
  EXPECT_TRUE(page->queueShown());
  ASSERT_NE(window->get_focus(), nullptr);
  EXPECT_TRUE(window->get_focus()->get_is_drawable());
}

}  // namespace
}  // namespace corvanta::shell
