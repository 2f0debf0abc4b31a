// The keyboard's focus through what the program changes under it: a real mini player and player
// page over a real playback controller (with a fake player), driven with key events. A control
// built again for the next item keeps the focus in its place, and a page closed after the control
// that opened it was rebuilt gives the focus to the one now in its place.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/player_page.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/artwork/artwork_providers.h"
#include "core/widgets/virtual_list.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/player_transport.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/presentation/playback_rig.h"

namespace corvanta::shell {
namespace {

using library::MediaItem;
using library::MediaKind;

MediaItem keptSong(int n) {
  return MediaItem({.id = "k" + std::to_string(n), .title = "Song " + std::to_string(n), .artist = "Artist",
                    .kind = MediaKind::audio, .sourceTitle = std::string("Chat"), .durationSeconds = 200});
}

async::Task<artwork::ArtworkFile> keptNoArtwork() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> keptNoTint() { co_return std::nullopt; }

class FocusKeptTest : public ::testing::Test, protected playback::rig::PlaybackRig {
 protected:
  FocusKeptTest()
      : playback::rig::PlaybackRig(
            {artwork::mediaArtworkFileProvider.overrideWith(
                 [](state::Ref&, const artwork::MediaArtworkKey&) { return keptNoArtwork(); }),
             widgets::mediaArtworkTintProvider.overrideWith(
                 [](state::Ref&, const widgets::ArtworkTintKey&) { return keptNoTint(); })}) {}
  ~FocusKeptTest() override {
    window.reset();
    corvanta::test::drainMainLoop();
  }

  // A page with a control at its top and the mini player (the desktop bar, or the pill) at its
  // foot, on a navigator; the mini player opens the player page over it.
  void open(bool desktop) {
    root = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*root, scope);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    top = Gtk::make_managed<Gtk::Button>("At the top");
    first->pack_start(*top, false, false);
    playback::MiniPlayerInputs inputs;
    inputs.desktop = desktop;
    inputs.onOpenPlayer = [this] { openPlayer(); };
    host = Gtk::make_managed<playback::MiniPlayerHost>(*container, std::string("u1"), std::move(inputs));
    first->pack_end(*host, false, false);
    first->show_all();
    root->push(*first, "/");
    window = corvanta::test::showInWindow(*root, desktop ? 1000 : 420, 700);
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window));
  }

  void openPlayer() {
    playback::PlayerScreenInputs inputs;
    inputs.userId = "u1";
    page = Gtk::make_managed<playback::PlayerScreen>(*container, std::move(inputs));
    page->show();
    PlayerRouteKeys keys;
    route = &makePlayerRoute(*page, std::move(keys));
    widgets::RouteTransition transition;
    transition.kind = widgets::RouteTransition::Kind::slideUp;
    transition.duration = transition.reverseDuration = std::chrono::milliseconds(0);
    pushPlayerRoute(*root, *route, transition, [] {});
  }

  Gtk::Widget* press(guint keyval, guint state = 0) {
    const guint16 code = corvanta::test::keycodeOf(keyval == GDK_KEY_ISO_Left_Tab ? GDK_KEY_Tab : keyval);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window, type, keyval, code, state);
    corvanta::test::settle();
    return window->get_focus();
  }

  // Puts the keyboard on `control` as Tab would, with the ring showing.
  void focusByKeyboard(Gtk::Widget& control) {
    control.grab_focus();
    press(GDK_KEY_Shift_L);
    ASSERT_EQ(window->get_focus(), &control);
  }

  // The playing item runs to its end; the next one follows.
  void endItem() {
    player->reportDuration(std::chrono::seconds(200));
    player->reportPosition(std::chrono::seconds(199));
    player->reportCompleted();
    corvanta::test::settle();
  }

  Gtk::Widget* miniPart(const std::string& name) {
    return host->miniPlayer() ? host->miniPlayer()->part(name) : nullptr;
  }

  l10n::LocalizationScope scope;
  widgets::Navigator* root = nullptr;
  Gtk::Button* top = nullptr;
  playback::MiniPlayerHost* host = nullptr;
  playback::PlayerScreen* page = nullptr;
  Gtk::Widget* route = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

// Where the focus is expected: on `expected`, shown with its ring.
void expectFocusOn(Gtk::Window& window, Gtk::Widget* expected) {
  Gtk::Widget* focus = window.get_focus();
  ASSERT_NE(focus, nullptr) << "nothing has the focus";
  SCOPED_TRACE(testing::Message() << "focus on " << focus->get_name() << " " << G_OBJECT_TYPE_NAME(focus->gobj())
                                  << (dynamic_cast<Gtk::Button*>(focus) ? " " + dynamic_cast<Gtk::Button*>(focus)->get_label() : ""));
  EXPECT_EQ(focus, expected);
  EXPECT_TRUE(focus->get_is_drawable());
  EXPECT_TRUE(focus->has_visible_focus());
}

TEST_F(FocusKeptTest, TheNextItemKeepsTheFocusOnTheMiniPlayersControlInItsPlace) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // The desktop bar's Next pressed from the keyboard, and the same control when the item ends by
  // itself; the bar's and the pill's controls that open the player, kept when the item changes.
  struct Case {
    const char* name;
    bool desktop;
    const char* control;
    bool byKey;  // Return on the control; else the item ends
  };
  for (const Case& c : {Case{"bar next by Return", true, "next", true}, Case{"bar next, item ends", true, "next", false},
                        Case{"bar open, item ends", true, "open", false},
                        Case{"pill, item ends", false, "root", false}}) {
    SCOPED_TRACE(c.name);
    play({keptSong(0), keptSong(1), keptSong(2)}, 0);
    open(c.desktop);
    Gtk::Widget* control = miniPart(c.control);
    ASSERT_NE(control, nullptr);
    focusByKeyboard(*control);
    const int builds = host->builds();
    if (c.byKey) {
      press(GDK_KEY_Return);
    } else {
      endItem();
    }
    ASSERT_GT(host->builds(), builds) << "the item did not change";
    expectFocusOn(*window, miniPart(c.control));
    window.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(FocusKeptTest, ThePlayerPageGivesTheFocusBackToItsOpenerRebuiltMeanwhile) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  play({keptSong(0), keptSong(1), keptSong(2)}, 0);
  open(true);
  Gtk::Widget* opener = miniPart("open");
  ASSERT_NE(opener, nullptr);
  focusByKeyboard(*opener);
  press(GDK_KEY_Return);
  ASSERT_EQ(root->depth(), 2);
  ASSERT_TRUE(window->get_focus() && window->get_focus()->is_ancestor(*route));
  // The next item while the page is up: the mini player under it is built anew.
  const int builds = host->builds();
  endItem();
  ASSERT_GT(host->builds(), builds);
  press(GDK_KEY_Escape);
  ASSERT_EQ(root->depth(), 1);
  expectFocusOn(*window, miniPart("open"));
}

TEST_F(FocusKeptTest, ThePlayerPageKeepsItsFocusedControlThroughTheNextItem) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  play({keptSong(0), keptSong(1), keptSong(2)}, 0);
  open(true);
  openPlayer();
  corvanta::test::settle();
  ASSERT_NE(page->body(), nullptr);
  // The transport's Next, pressed by key: the page is built again for the next item.
  ASSERT_NE(page->body()->transport(), nullptr);
  focusByKeyboard(page->body()->transport()->next());
  press(GDK_KEY_Return);
  ASSERT_EQ(state().current()->id(), "k1");
  ASSERT_NE(page->body()->transport(), nullptr);
  expectFocusOn(*window, &page->body()->transport()->next());
}

// Return on a row of the queue plays it: the page is built anew, and the queue keeps its cursor on
// that row, in view, with the keyboard.
TEST_F(FocusKeptTest, ReturnOnAQueueRowKeepsTheCursorOnItsRowInView) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  std::vector<MediaItem> songs;
  for (int i = 0; i < 30; ++i) songs.push_back(keptSong(i));
  play(songs, 0);
  open(true);
  openPlayer();
  corvanta::test::settle();
  ASSERT_NE(page->queueList(), nullptr);
  widgets::VirtualList& list = page->queueList()->list();
  focusByKeyboard(list);
  for (int i = 0; i < 14; ++i) press(GDK_KEY_Down);
  ASSERT_TRUE(list.cursor());
  const std::string chosen = state().queue().items()[*list.cursor()].id();
  ASSERT_NE(chosen, "k0");
  press(GDK_KEY_Return);
  ASSERT_EQ(state().current()->id(), chosen);
  ASSERT_NE(page->queueList(), nullptr);
  widgets::VirtualList& again = page->queueList()->list();
  EXPECT_TRUE(again.is_focus());
  EXPECT_TRUE(again.has_visible_focus());
  ASSERT_TRUE(again.cursor());
  EXPECT_EQ(state().queue().items()[*again.cursor()].id(), chosen);
  Gtk::Widget* row = again.rowForIndex(*again.cursor());
  ASSERT_NE(row, nullptr) << "the cursor row is out of view";
  Gtk::Widget* view = again.get_parent();
  while (view && !dynamic_cast<Gtk::ScrolledWindow*>(view)) view = view->get_parent();
  ASSERT_NE(view, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(row->translate_coordinates(*view, 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LE(y + row->get_allocated_height(), view->get_allocated_height());
}

}  // namespace
}  // namespace corvanta::shell
