// The mini player under GTK with recorded commands: its forms, gestures, stop with undo, failure
// state, volume control and the rows that stay left to right.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/tween.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/awaiters.h"
#include "core/glib/signal_connection.h"
#include "core/state/provider.h"
#include "features/playback/data/video_controller.h"
#include "features/playback/presentation/mini_player.h"
#include "core/localization/text_direction.h"
#include "features/playback/presentation/playback_failure_text.h"
#include "features/playback/presentation/playback_time_text.h"
#include "features/playback/presentation/time_text_view.h"
#include "features/playback/presentation/video_stage.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "plugins/video_output/video_output.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/data/audio_handler_fakes.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

// Artwork and tint are answered with nothing at once, so the widgets fall back to their plain look
// and no test waits for a picture.
async::Task<artwork::ArtworkFile> miniArtworkNone() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> miniNoTint() { co_return std::nullopt; }

// Records what the mini player asked of playback; `held` keeps the reset waiting until released.
struct MiniProbe {
  // The commands point back at this probe, so it has to outlive whatever widget holds them.
  // Questions such as canGoPrevious, player and videoController read the fields when they are
  // asked, which lets a test change the answer after the host was made.
  PlaybackCommands commands() {
    PlaybackCommands c;
    c.toggle = [this] { calls.push_back("toggle"); };
    c.next = [this] { calls.push_back("next"); };
    c.previous = [this] { calls.push_back("previous"); };
    c.canGoPrevious = [this] { return canGoPrevious; };
    c.retry = [this] { calls.push_back("retry"); };
    // Logged in whole milliseconds, so a seek to 90.5 s reads "seek 90500".
    c.seek = [this](std::chrono::microseconds at) {
      calls.push_back("seek " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at).count()));
    };
    c.toggleShuffle = [this] { calls.push_back("shuffle"); };
    c.cycleRepeat = [this] { calls.push_back("repeat"); };
    c.reset = [this](bool forget) { return reset(forget); };
    c.restoreQueue = [this] {
      calls.push_back("restore");
      if (onRestore) onRestore();
    };
    c.player = [this] { return player; };
    c.videoController = [this] { return video; };
    return c;
  }
  // Logs first, then lets the test empty the queue through "onReset", and only then waits if told
  // to. The two spellings in the log tell a stop that can be undone from one that forgets the
  // queue.
  async::Task<void> reset(bool forget) {
    calls.push_back(forget ? "reset(forget)" : "reset");
    if (onReset) onReset();
    if (hold) {
      // "start" is a local of the coroutine, so it stays alive in its frame while the reset is
      // suspended. It hands the completion to "release", and the reset goes on when the test
      // resolves it.
      auto start = [this](async::Completion<bool> done) { release = done; };
      co_await async::fromCallback<bool>(start);
    }
  }
  std::vector<std::string> calls;
  bool canGoPrevious = true;
  bool hold = false;
  // Empty until a held reset has begun to wait, so a test checks it before resolving.
  std::optional<async::Completion<bool>> release;
  std::function<void()> onReset;
  std::function<void()> onRestore;
  std::shared_ptr<Player> player;
  std::shared_ptr<VideoController> video;
};

// Both position and duration can be set, but the item stays "m1" throughout, so two of these
// states differ in progress and not in what is playing. A next item is announced, which the
// forward fling depends on.
PlaybackState miniState(MediaKind kind = MediaKind::audio, std::chrono::microseconds position = 0s,
                        std::chrono::microseconds duration = 200s) {
  PlaybackState::Fields f;
  f.current = MediaItem({.id = "m1", .title = "Golden Hour", .artist = "Ava", .kind = kind});
  f.position = position;
  f.duration = duration;
  f.hasNext = true;
  return PlaybackState(f);
}

class MiniPlayerWidgetTest : public ::testing::Test {
 protected:
  MiniPlayerWidgetTest()
      : container_({artwork::mediaArtworkFileProvider.overrideWith(
                        [](state::Ref&, const artwork::MediaArtworkKey&) { return miniArtworkNone(); }),
                    widgets::mediaArtworkTintProvider.overrideWith(
                        [](state::Ref&, const widgets::ArtworkTintKey&) { return miniNoTint(); })}) {}
  // The default direction belongs to the whole process. A test that turns it to right to left
  // would otherwise hand that on to the tests after it.
  ~MiniPlayerWidgetTest() override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }

  // Puts a host in a shown window but presents no state yet, so it is still empty when returned. A
  // width of 0 picks the usual one for the form: 1000 for the desktop bar, 420 for the others.
  MiniPlayerHost* host(bool desktop, bool compact = false, std::optional<std::string> userId = "u1", int width = 0) {
    MiniPlayerInputs inputs;
    inputs.desktop = desktop;
    inputs.compact = compact;
    inputs.onOpenPlayer = [this] { probe_.calls.push_back("open"); };
    inputs.onOpenQueue = [this] { probe_.calls.push_back("queue"); };
    inputs.snackBars = [this] { return messenger_.get(); };
    auto* made = Gtk::make_managed<MiniPlayerHost>(container_, userId, inputs, probe_.commands());
    overlay_->add(*made);
    window_ = corvanta::test::showInWindow(*overlay_, width > 0 ? width : desktop ? 1000 : 420, 200);
    return made;
  }

  // A host showing the pill with animations on (the tests put them off again at their end).
  MiniPlayerHost* animatedPillHost() {
    auto* h = host(false);
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    h->present(miniState());
    return h;
  }

  l10n::LocalizationScope scope_;
  state::ProviderContainer container_;
  MiniProbe probe_;
  widgets::OverlayHost* overlay_ = Gtk::make_managed<widgets::OverlayHost>();
  std::unique_ptr<widgets::SnackBarMessenger> messenger_ = std::make_unique<widgets::SnackBarMessenger>(*overlay_);
  // Declared last and so destroyed first: the widgets go while the messenger, the probe and the
  // provider container that their callbacks reach are still there.
  std::unique_ptr<Gtk::Window> window_;
};

TEST(MiniPlayerRulesTest, FormsHeightsProgressAndVolumeIcons) {
  struct FormCase {
    bool desktop, compact;
    MiniPlayerForm form;
  };
  // The desktop flag decides first, so "compact" makes a difference only without it.
  for (const FormCase& c : {FormCase{true, false, MiniPlayerForm::desktopBar},
                            FormCase{true, true, MiniPlayerForm::desktopBar},
                            FormCase{false, true, MiniPlayerForm::strip},
                            FormCase{false, false, MiniPlayerForm::pill}})
    EXPECT_EQ(miniPlayerForm(c.desktop, c.compact), c.form) << c.desktop << c.compact;
  EXPECT_DOUBLE_EQ(miniPlayerPillHeight(1.0), 74);
  // A 26 px line grown by 50: the growth stops at 36.
  EXPECT_DOUBLE_EQ(miniPlayerPillHeight(76.0 / 26.0), 110);
  // Text smaller than normal does not shrink the pill below its 74. In the case above, the growth
  // of 50 is cut to 36, and 74 + 36 gives 110.
  EXPECT_DOUBLE_EQ(miniPlayerPillHeight(0.8), 74);
  EXPECT_DOUBLE_EQ(miniPlayerBarHeight(1.5), 112);
  EXPECT_DOUBLE_EQ(miniPlayerBarHeight(4.0), 184);

  // An unknown length of 0 counts as no progress, so nothing is divided by it. 50 of 200 s is
  // 0.25, and a position past the end, 300 of 200 s, is held at 1.
  EXPECT_EQ(miniPlayerProgress(miniState(MediaKind::audio, 50s, 0s)), 0);
  EXPECT_EQ(miniPlayerProgress(miniState(MediaKind::audio, 50s, 200s)), 0.25);
  EXPECT_EQ(miniPlayerProgress(miniState(MediaKind::audio, 300s, 200s)), 1);

  // Muted is exactly 0. Anything above it and below 50 is low, and 50 itself already counts as
  // high.
  EXPECT_STREQ(volumeIconName(0), "audio-volume-muted-symbolic");
  EXPECT_STREQ(volumeIconName(0.5), "audio-volume-low-symbolic");
  EXPECT_STREQ(volumeIconName(49.9), "audio-volume-low-symbolic");
  EXPECT_STREQ(volumeIconName(50), "audio-volume-high-symbolic");
}

TEST_F(MiniPlayerWidgetTest, WithoutACurrentItemTheHostTakesNoSpace) {
  auto* h = host(false);
  // A state with no current item must leave the host without a child and with a natural height of
  // 0, or an empty strip would stay in the layout. The same has to hold again after an item has
  // come and gone.
  h->present(PlaybackState());
  corvanta::test::settle();
  EXPECT_EQ(h->miniPlayer(), nullptr);
  int minimum = 0, natural = 0;
  h->get_preferred_height(minimum, natural);
  EXPECT_EQ(natural, 0);
  h->present(miniState());
  ASSERT_NE(h->miniPlayer(), nullptr);
  EXPECT_EQ(h->miniPlayer()->form(), MiniPlayerForm::pill);
  EXPECT_EQ(h->miniPlayer()->progress(), 0.0);
  h->present(PlaybackState());
  EXPECT_EQ(h->miniPlayer(), nullptr);
}

TEST_F(MiniPlayerWidgetTest, FlingsFollowTheQueueAndTheTextDirection) {
  auto* h = host(false);
  h->present(miniState());
  // The pointer is used across several presented states. That works because the pill is kept as
  // long as an item is current and only its state changes.
  MiniPlayer* pill = h->miniPlayer();
  pill->fling(-500);  // left: forward in English
  pill->fling(500);   // right: backward
  pill->fling(-100);  // too slow
  // The last item with repeat off, and the first item within its first 4 s: nothing.
  PlaybackState::Fields last = miniState().fields();
  // Without a next item the forward fling has nowhere to go, and canGoPrevious answering false
  // blocks the backward one. Together with the slow fling, that makes three gestures which must
  // leave no trace in the log.
  last.hasNext = false;
  h->present(PlaybackState(last));
  probe_.canGoPrevious = false;
  pill->fling(-500);
  pill->fling(500);
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"next", "previous"}));
  // Persian: a rightward fling goes forward.
  probe_.calls.clear();
  probe_.canGoPrevious = true;
  h->present(miniState());
  // The direction is set on the pill alone. The log must read the same as before although the
  // flings come in the opposite order, since forward is now to the right.
  pill->set_direction(Gtk::TEXT_DIR_RTL);
  pill->fling(500);
  pill->fling(-500);
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"next", "previous"}));
}

TEST_F(MiniPlayerWidgetTest, DraggingUpOpensThePlayerAndDownStopsWithUndo) {
  // Animation time moves only through advance, so the test can look at the slide halfway without
  // depending on real time.
  widgets::ManualFrames frames;
  auto* h = animatedPillHost();
  MiniPlayer* pill = h->miniPlayer();
  // The drag limits are fractions of the pill's real height, so the height is taken after the
  // window has laid it out. Upwards, 0.39 of it does nothing and 0.5 opens the player.
  const double height = pill->part("root")->get_allocated_height();
  ASSERT_GT(height, 0);
  pill->verticalDragEnd(-0.39 * height);  // short of the threshold
  pill->verticalDragEnd(-0.5 * height);
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"open"});
  // Opening the player leaves the pill in place; only the stop takes it away.
  EXPECT_EQ(h->miniPlayer(), pill);

  // Down: the reset empties the queue (the pill goes), then the undo snack bar restores it.
  probe_.onReset = [h] { h->present(PlaybackState()); };
  // The probe has no queue of its own, so the two hooks play that part: the reset presents an
  // empty state and the restore presents the item again.
  probe_.onRestore = [h] { h->present(miniState()); };
  pill->verticalDragUpdate(0.5 * height);
  EXPECT_EQ(pill->slide(), 0.5 * height);
  pill->verticalDragEnd(0.5 * height);
  // The pill slides out over 200 ms before the stop.
  frames.advance(std::chrono::milliseconds(0));
  // Halfway through the 200 ms the pill has moved further down than the finger left it, but the
  // stop must not have been asked for yet: the log still holds only "open".
  frames.advance(std::chrono::milliseconds(100));
  corvanta::test::settle();
  EXPECT_GT(pill->slide(), 0.5 * height);
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"open"});
  frames.advance(std::chrono::milliseconds(100));
  // The reset and the snack bar come from a task on the main loop, so the loop has to run until
  // the bar is there.
  corvanta::test::runUntil([&] { return messenger_->current() != nullptr; });
  ASSERT_NE(messenger_->current(), nullptr);
  EXPECT_EQ(h->miniPlayer(), nullptr);
  auto* view = messenger_->currentView();
  ASSERT_NE(view, nullptr);
  // The undo action is the snack bar's button with the undo text.
  Gtk::Button* undo = nullptr;
  // A std::function is used because the search calls itself for the children of every container it
  // meets.
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Undo") undo = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) find(*child);
  };
  find(*view);
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  // The order matters: the reset comes after the slide, and the restore only on the press of the
  // button. No "toggle" appears, so undo brings the item back without starting it.
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"open", "reset", "restore"}));
  ASSERT_NE(h->miniPlayer(), nullptr);
  EXPECT_FALSE(h->miniPlayer()->state().playing());
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

// Pointer events as the X server would route them: to the topmost window under the point (over a
// label, which has no window, that must be one whose widget leads to the pill's gestures).
class PillPointer {
 public:
  // Takes a point 4 px inside the left edge of the widget at half its height, in the coordinates
  // of the window, and then goes down the tree of GDK windows to the one that would receive the
  // pointer there.
  PillPointer(Gtk::Window& window, Gtk::Widget& over) {
    int x = 0, y = 0;
    over.translate_coordinates(window, 4, over.get_allocated_height() / 2, x, y);
    GdkWindow* top = window.get_window()->gobj();
    int tx = 0, ty = 0;
    gdk_window_get_origin(top, &tx, &ty);
    target_ = top;
    for (bool deeper = true; deeper;) {
      deeper = false;
      // A hit descends into that child and starts over with its children; the search ends when
      // none of them contains the point. Hidden windows are passed over, since they receive no
      // events.
      for (GList* l = gdk_window_peek_children(target_); l; l = l->next) {  // topmost first
        auto* child = GDK_WINDOW(l->data);
        if (!gdk_window_is_visible(child)) continue;
        int cx = 0, cy = 0;
        gdk_window_get_origin(child, &cx, &cy);
        // Origins come in screen coordinates, so the point goes through them. With the top window
        // at (100, 50), the point at (30, 20) and the child at (110, 60), it lies at (20, 10)
        // within the child.
        const int rx = x + tx - cx, ry = y + ty - cy;
        if (rx >= 0 && ry >= 0 && rx < gdk_window_get_width(child) && ry < gdk_window_get_height(child)) {
          target_ = child;
          deeper = true;
          break;
        }
      }
    }
    int cx = 0, cy = 0;
    gdk_window_get_origin(target_, &cx, &cy);
    // Events carry coordinates relative to their own window, so the point is converted once more
    // for the one finally chosen.
    x_ = x + tx - cx;
    y_ = y + ty - cy;
  }
  // The offset moves the point vertically from where the press was. The target stays the same even
  // when the point leaves it, as a pressed button holds the pointer to its window until the
  // release.
  void send(GdkEventType type, double dy = 0) {
    corvanta::test::deliver(corvanta::test::pointerEvent(type, target_, x_, y_ + dy));
  }

 private:
  // Borrowed from GDK, and valid only while the widget it belongs to stays realized.
  GdkWindow* target_ = nullptr;
  double x_ = 0, y_ = 0;
};

TEST_F(MiniPlayerWidgetTest, ThePointerOnThePillsTextTapsOrDragsIt) {
  auto* h = host(false);
  h->present(miniState());
  corvanta::test::settle();
  PillPointer click(*window_, *h->miniPlayer()->part("title"));
  // A press and a release on the same spot make a tap, which opens the player.
  click.send(GDK_BUTTON_PRESS);
  click.send(GDK_BUTTON_RELEASE);
  corvanta::test::settle();
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"open"});

  // Dragged down past the threshold: the stop, and no tap on the release.
  probe_.calls.clear();
  probe_.onReset = [h] { h->present(PlaybackState()); };
  PillPointer drag(*window_, *h->miniPlayer()->part("title"));
  drag.send(GDK_BUTTON_PRESS);
  // Six moves of 8 px lead to 48, about 0.65 of a pill 74 high and so well past the limit. The
  // steps let the gesture grow as it would under a hand, and the release at the same offset must
  // not count as a tap as well.
  for (int i = 1; i <= 6; ++i) drag.send(GDK_MOTION_NOTIFY, 8.0 * i);
  drag.send(GDK_BUTTON_RELEASE, 48);
  corvanta::test::runUntil([&] { return messenger_->current() != nullptr; });
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"reset"});
}

TEST_F(MiniPlayerWidgetTest, ADragShortOfTheThresholdSpringsBack) {
  widgets::ManualFrames frames;
  MiniPlayer* pill = animatedPillHost()->miniPlayer();
  const double height = pill->part("root")->get_allocated_height();
  pill->verticalDragUpdate(0.3 * height);
  // A drag down over 0.3 of the height is too short to stop playback, so the pill has to travel
  // back.
  pill->verticalDragEnd(0.3 * height);
  frames.advance(std::chrono::milliseconds(0));
  frames.advance(std::chrono::milliseconds(100));
  // Halfway through the 200 ms the pill is on its way: above where it was let go and not yet home.
  // At the end both slide and opacity must be fully restored, or the pill would stay shifted or
  // faded.
  EXPECT_GT(pill->slide(), 0);
  EXPECT_LT(pill->slide(), 0.3 * height);
  frames.advance(std::chrono::milliseconds(100));
  corvanta::test::settle();
  EXPECT_EQ(pill->slide(), 0);
  EXPECT_EQ(pill->get_opacity(), 1);
  EXPECT_TRUE(probe_.calls.empty());
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

TEST_F(MiniPlayerWidgetTest, TheDismissActionStopsWithUndo) {
  auto* h = host(false);
  h->present(miniState());
  probe_.onReset = [h] { h->present(PlaybackState()); };
  // The action gives assistive technology the stop that is otherwise reached by dragging. It must
  // take the same path, so the log shows the reset that can be undone and the snack bar appears.
  AtkObject* pill = gtk_widget_get_accessible(h->miniPlayer()->part("root")->gobj());
  ASSERT_TRUE(ATK_IS_ACTION(pill));
  EXPECT_EQ(atk_object_get_role(pill), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(pill), "Now playing");
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(pill)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(pill), 0), "dismiss");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(pill), 0));
  corvanta::test::runUntil([&] { return messenger_->current() != nullptr; });
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"reset"});
  EXPECT_NE(messenger_->current(), nullptr);
}

TEST_F(MiniPlayerWidgetTest, ALongPressOpensTheItemsActionsOnlyForAKnownUser) {
  auto* h = host(false);
  h->present(miniState());
  async::TaskScope tasks;
  // Built without the host and with no user id. It sits beside the host's own pill, so the two
  // long presses differ in the user and not in the surroundings.
  auto* anonymous = Gtk::make_managed<MiniPlayer>(container_, miniState(), std::nullopt, probe_.commands(),
                                                  MiniPlayerInputs{}, tasks);
  h->pack_start(*anonymous);
  anonymous->longPress();
  corvanta::test::settle();
  EXPECT_EQ(corvanta::test::findByName(*overlay_, "media-actions-sheet"), nullptr);

  h->miniPlayer()->longPress();
  corvanta::test::settle();
  EXPECT_NE(corvanta::test::findByName(*overlay_, "media-actions-sheet"), nullptr);
  // A long press belongs to the item's menu and must reach neither the player nor the queue.
  EXPECT_TRUE(probe_.calls.empty());
}

TEST_F(MiniPlayerWidgetTest, TheArtworkCarriesTheHeroTagAndStandsInForAVideoElsewhere) {
  auto output = plugins::makeVideoOutput();
  // The controller gets an empty player pointer: the test needs a controller to exist, not a
  // picture from it.
  probe_.video = std::make_shared<VideoController>(std::weak_ptr<MpvPlayer>(), *output);
  auto* h = host(false);
  h->present(miniState(MediaKind::video));
  auto* tile = dynamic_cast<Gtk::Container*>(h->miniPlayer()->part("artwork"));
  ASSERT_NE(tile, nullptr);
  // For a video the tile's first child is a VideoStage; for audio, below, it is the artwork
  // itself, which carries a tag made of "artwork-" and the item's id.
  auto* stage = dynamic_cast<VideoStage*>(tile->get_children().front());
  ASSERT_NE(stage, nullptr);
  // No picture is lent to the tile here: its artwork shows in its place.
  EXPECT_TRUE(stage->showsStandIn());
  PlaybackState::Fields audio = miniState().fields();
  audio.current = MediaItem({.id = "m2", .title = "Song", .kind = MediaKind::audio});
  h->present(PlaybackState(audio));
  // Looked up again because the new item may have replaced the tile along with its contents.
  tile = dynamic_cast<Gtk::Container*>(h->miniPlayer()->part("artwork"));
  EXPECT_EQ(artworkHeroTag(*tile->get_children().front()), "artwork-m2");
}

TEST_F(MiniPlayerWidgetTest, NoUndoOnceTheHostIsGone) {
  auto* h = host(false);
  h->present(miniState());
  // Keeps the reset waiting, so the host can be taken away in the middle of the stop, between the
  // request and the offer to undo it.
  probe_.hold = true;
  h->miniPlayer()->stopWithUndo();
  // The main loop has not run since the call, so the reset must have been started by the call
  // itself.
  ASSERT_TRUE(probe_.release.has_value());
  static_cast<Gtk::Container*>(overlay_)->remove(*h);
  // Removing takes the host out of the overlay and deleting ends it, so the resumed task finds its
  // host gone. It must then offer no undo, as there would be no mini player left to bring back.
  delete h;
  probe_.release->resolve(true);
  corvanta::test::settle();
  EXPECT_EQ(messenger_->current(), nullptr);
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"reset"});
}

TEST_F(MiniPlayerWidgetTest, TheDesktopBarStopsWithoutUndoAndShowsFailures) {
  auto* h = host(true);
  PlaybackState::Fields f = miniState().fields();
  // The flag and the failure are set together: the one marks the state as failed, the other
  // supplies the text shown.
  f.hasError = true;
  f.failure = PlaybackFailure({.kind = PlaybackFailureKind::offline});
  h->present(PlaybackState(f));
  MiniPlayer* bar = h->miniPlayer();
  ASSERT_EQ(bar->form(), MiniPlayerForm::desktopBar);
  // Retry takes the place of play/pause, so exactly one of the two may be visible.
  EXPECT_TRUE(bar->part("retry")->get_visible());
  EXPECT_FALSE(bar->part("play")->get_visible());
  auto* status = dynamic_cast<Gtk::Label*>(bar->part("status"));
  EXPECT_EQ(status->get_text(), playbackFailureMessage(*status, f.failure));
  EXPECT_EQ(status->get_style_context()->get_color().to_string(),
            Gdk::RGBA(theme::cssColor(theme::tokensFor(*status).danger)).to_string());
  // The line keeps to one line and may be cut; the pointer finds the whole failure over it.
  EXPECT_EQ(status->get_tooltip_text(), status->get_text());
  // A screen reader finds the failure in the tree, under the item's button, which keeps its title
  // as its name.
  AtkObject* item = gtk_widget_get_accessible(bar->part("open")->gobj());
  EXPECT_EQ(atk_object_get_role(item), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(item), "\u2068Golden Hour\u2069");
  std::vector<std::string> read;
  // Collects the names of all accessibles below the item. The child getter returns a new
  // reference, which is released once its subtree has been walked, and a node without a name is
  // skipped but still searched.
  std::function<void(AtkObject*)> walk = [&](AtkObject* node) {
    for (int i = 0; i < atk_object_get_n_accessible_children(node); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(node, i);
      if (const char* name = atk_object_get_name(child)) read.push_back(name);
      walk(child);
      g_object_unref(child);
    }
  };
  walk(item);
  EXPECT_NE(std::find(read.begin(), read.end(), status->get_text()), read.end());
  dynamic_cast<Gtk::Button*>(bar->part("retry"))->clicked();
  // The bar's own stop asks for a reset that forgets the queue. There is nothing to restore
  // afterwards, so no snack bar may appear.
  bar->stop();
  corvanta::test::settle();
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"retry", "reset(forget)"}));
  EXPECT_EQ(messenger_->current(), nullptr);
}

TEST_F(MiniPlayerWidgetTest, TheDesktopBarsControlsStayInsideANarrowWindow) {
  // With a player present the bar includes its volume control, which makes it as wide as it gets.
  probe_.player = std::make_shared<test::FakePlayer>();
  auto* h = host(true, false, "u1", 800);
  h->present(miniState());
  corvanta::test::settle();
  Gtk::Widget* bar = h->miniPlayer()->part("root");
  // The band asks for no more than an 800 wide window, its 24 px paddings included, and spans
  // the whole width.
  int minimum = 0, natural = 0;
  // GTK does not make a window narrower than its content's minimum, so a minimum above 800 would
  // push the window wider instead of fitting the controls into it.
  bar->get_preferred_width(minimum, natural);
  EXPECT_LE(minimum, 800);
  EXPECT_EQ(bar->get_allocated_width(), h->get_allocated_width());
}

TEST_F(MiniPlayerWidgetTest, TheVolumeControlComesWithThePlayer) {
  auto* h = host(true);
  h->present(miniState());
  // The probe has no player yet, so there is nothing whose volume could be set, and the part does
  // not exist.
  EXPECT_EQ(h->miniPlayer()->part("volume"), nullptr);
  auto player = std::make_shared<test::FakePlayer>();
  probe_.player = player;
  // The state is the same as before. Presenting it again is enough for the bar to ask for the
  // player and add the control.
  h->present(miniState());
  auto* volume = dynamic_cast<VolumeControl*>(h->miniPlayer()->part("volume"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->value(), 100);
  // Volumes reported by the player are held within 0 to 100: 140 still shows as 100, and -3 ends
  // at 0 with the muted icon.
  player->streams.volume.emit(140);
  EXPECT_EQ(volume->value(), 100);
  player->streams.volume.emit(-3);
  EXPECT_EQ(volume->iconName(), "audio-volume-muted-symbolic");
  volume->setFromUser(37.4);
  // The player receives the exact 37.4 the user chose; rounding to "37%" is only for the spoken
  // text.
  EXPECT_EQ(player->volumes.back(), 37.4);
  EXPECT_EQ(volume->iconName(), "audio-volume-low-symbolic");
  EXPECT_EQ(volume->spokenValue(), "37%");
}

TEST_F(MiniPlayerWidgetTest, PersianKeepsTheControlRowsLeftToRight) {
  scope_.setLocale("fa");
  widgets::provideLocalizationScope(*overlay_, scope_);
  // The whole process is turned to right to left, so a row that stays left to right must have had
  // its direction set explicitly.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_RTL);
  probe_.player = std::make_shared<test::FakePlayer>();
  auto* h = host(true);
  h->present(miniState());
  MiniPlayer* bar = h->miniPlayer();
  for (const char* name : {"seek", "volume"}) EXPECT_EQ(bar->part(name)->get_direction(), Gtk::TEXT_DIR_LTR) << name;
  // The transport buttons are checked through a container two levels above play, as it is the row
  // that must not be mirrored, not just the button.
  EXPECT_EQ(bar->part("play")->get_parent()->get_parent()->get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_EQ(bar->part("position")->get_parent()->get_direction(), Gtk::TEXT_DIR_LTR);
  // The direction stays but the language does not: the number is still spoken with Persian digits.
  EXPECT_EQ(dynamic_cast<VolumeControl*>(bar->part("volume"))->spokenValue(), "۱۰۰%");
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(bar->part("title"))->get_text(), "\u2068Golden Hour\u2069");
}

// The bar lives as long as playback: a theme or a language chosen meanwhile reaches it at once, its
// time labels, icons and fill as well as its texts (in the dark, light colours on a light fill were
// all but invisible).
TEST_F(MiniPlayerWidgetTest, AThemeAndALanguageChosenWhileItShowsReachTheBar) {
  overlay_->get_style_context()->add_class("corvanta-root");
  widgets::provideLocalizationScope(*overlay_, scope_);
  scope_.setLocale("en");
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::lightFor("en"), nullptr);
  auto* h = host(true);
  PlaybackState::Fields f = miniState().fields();
  f.shuffle = true;
  h->present(PlaybackState(f));
  corvanta::test::settle();
  MiniPlayer* bar = h->miniPlayer();
  // Colours are compared as strings made by the same Gdk::RGBA conversion, which avoids comparing
  // floating-point channels directly.
  auto colourOf = [](Gtk::Widget& w) { return w.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL).to_string(); };
  auto token = [](theme::Argb argb) { return Gdk::RGBA(theme::cssColor(argb)).to_string(); };
  // Searches for the image at each call, because a theme change may give the button a new one.
  // Without any image it falls back to the button, and the colour check then runs on that.
  auto shuffleIcon = [&]() -> Gtk::Widget& {
    for (auto* w : corvanta::test::descendants(*bar->part("shuffle")))
      if (dynamic_cast<Gtk::Image*>(w)) return *w;
    return *bar->part("shuffle");
  };
  // The bar starts in the plain light theme, and each step goes to a different one, so an element
  // that kept its old colours shows up. Ending on the plain light theme checks the way back too.
  for (const theme::CorvantaTheme* t : {&theme::CorvantaTheme::darkFor("en"), &theme::CorvantaTheme::lightFor("en", true),
                                        &theme::CorvantaTheme::lightFor("en")}) {
    SCOPED_TRACE(t->key);
    applier.apply(*t, nullptr);
    corvanta::test::settle();
    EXPECT_EQ(colourOf(*bar->part("position")), token(t->tokens.textSecondary));
    EXPECT_EQ(colourOf(*bar->part("duration")), token(t->tokens.textSecondary));
    EXPECT_EQ(colourOf(*bar->part("status")), token(t->tokens.textSecondary));
    // Shuffle is on in this state, so its icon has the accent colour while the inactive favourite
    // keeps the secondary one.
    EXPECT_EQ(colourOf(shuffleIcon()), token(t->tokens.accent));
    EXPECT_EQ(colourOf(*dynamic_cast<Gtk::Bin*>(bar->part("favourite"))->get_child()), token(t->tokens.textSecondary));
    EXPECT_EQ(bar->part("root")->get_style_context()->get_background_color(Gtk::STATE_FLAG_NORMAL).to_string(),
              token(t->tokens.surface2));
  }
  scope_.setLocale("fa");
  corvanta::test::settle();
  const auto fa = l10n::lookupAppLocalizations("fa");
  // The tooltips must follow the language on the existing bar; no new state is presented after the
  // change.
  EXPECT_EQ(bar->part("favourite")->get_tooltip_text(), fa->addToFavorites());
  EXPECT_EQ(bar->part("next")->get_tooltip_text(), fa->nextTrack());
  EXPECT_EQ(bar->part("shuffle")->get_tooltip_text(), fa->shufflePlay());
  // Nor do its icons speak English: the toolkit names an icon after its icon name ("Close" for the
  // stop's), in the system's language; the controls carry the page's names.
  widgets::keepIconNamesOutOfAccessibleNames();
  for (auto* w : corvanta::test::descendants(*bar)) {
    if (!dynamic_cast<Gtk::Image*>(w)) continue;
    const char* name = atk_object_get_name(gtk_widget_get_accessible(w->gobj()));
    // An icon without any name is as good as one with an empty name; the text after it is shown
    // only on failure.
    EXPECT_TRUE(!name || !*name) << name;
  }
  EXPECT_EQ(std::string(atk_object_get_name(gtk_widget_get_accessible(bar->part("next")->gobj()))), fa->nextTrack());
}

// Whatever the state, every control of the pill and the bar stays where it was: the retry that
// stands in for play/pause in a failure takes its 48 × 48 place (the themed play/pause was a text
// button's 96 wide, and its neighbours slid when the retry came).
TEST_F(MiniPlayerWidgetTest, TheTransportKeepsItsPlacesInEveryState) {
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::lightFor("en"), nullptr);
  struct Case {
    const char* what;
    bool playing = false;
    bool buffering = false;
    std::optional<PlaybackFailureKind> failure;
  };
  // The first case sets the reference places and the later ones are measured against it. Ending on
  // "playing again" checks that play/pause returns to its old place after retry has stood there.
  const std::vector<Case> cases = {
      {"paused", false, false, std::nullopt},
      {"playing", true, false, std::nullopt},
      {"buffering", true, true, std::nullopt},
      {"failed", false, false, PlaybackFailureKind::unavailable},
      {"gone", false, false, PlaybackFailureKind::gone},
      {"playing again", true, false, std::nullopt},
  };
  for (bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "bar" : "pill");
    // Each form gets an overlay and a window of its own. The bar and the pill place their controls
    // differently, so they must not share the reference map below.
    auto* themed = Gtk::make_managed<widgets::OverlayHost>();
    themed->get_style_context()->add_class("corvanta-root");
    MiniPlayerInputs inputs;
    inputs.desktop = desktop;
    auto* h = Gtk::make_managed<MiniPlayerHost>(container_, "u1", inputs, probe_.commands());
    themed->add(*h);
    auto window = corvanta::test::showInWindow(*themed, desktop ? 1000 : 420, 200);
    std::map<std::string, Gdk::Rectangle> first;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      PlaybackState::Fields f = miniState().fields();
      f.playing = c.playing;
      f.buffering = c.buffering;
      f.hasError = c.failure.has_value();
      if (c.failure) f.failure = PlaybackFailure({.kind = *c.failure});
      h->present(PlaybackState(f));
      corvanta::test::settle();
      MiniPlayer* player = h->miniPlayer();
      Gtk::Widget* shown = player->part(c.failure ? "retry" : "play");
      ASSERT_TRUE(shown->get_visible());
      EXPECT_FALSE(player->part(c.failure ? "play" : "retry")->get_visible());
      // Play and retry are filed under one key, so the retry of a failure is compared with the
      // place where play stood.
      std::map<std::string, Gtk::Widget*> controls{{"play or retry", shown}, {"next", player->part("next")}};
      if (desktop) {
        for (const char* name : {"shuffle", "previous", "repeat"}) controls[name] = player->part(name);
      }
      for (const auto& [name, widget] : controls) {
        int x = 0, y = 0;
        ASSERT_TRUE(widget->translate_coordinates(*window, 0, 0, x, y)) << name;
        const Gdk::Rectangle place(x, y, widget->get_allocated_width(), widget->get_allocated_height());
        if (name == "play or retry") {
          EXPECT_EQ(place.get_width(), 48);
          EXPECT_EQ(place.get_height(), 48);
        }
        // emplace stores the place only if the name is new. The first case fills the map and moves
        // on, and later cases get the stored place back for the comparison.
        auto [known, added] = first.emplace(name, place);
        if (added) continue;
        EXPECT_EQ(place.get_x(), known->second.get_x()) << name;
        EXPECT_EQ(place.get_y(), known->second.get_y()) << name;
        EXPECT_EQ(place.get_width(), known->second.get_width()) << name;
      }
    }
  }
}

// The shuffle and repeat toggles are toggle buttons to a screen reader, checked while on.
TEST_F(MiniPlayerWidgetTest, TheModeTogglesExposeTheirCheckedState) {
  auto* h = host(true);
  PlaybackState::Fields f = miniState().fields();
  f.shuffle = true;
  f.repeat = PlaybackRepeatMode::off;
  h->present(PlaybackState(f));
  MiniPlayer* bar = h->miniPlayer();
  // Checks role and checkable state on the way and returns only whether the toggle is on. The
  // state set is a new reference, so it is released before returning.
  auto checked = [&](const char* name) {
    AtkObject* accessible = gtk_widget_get_accessible(bar->part(name)->gobj());
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    const bool on = atk_state_set_contains_state(states, ATK_STATE_CHECKED);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_CHECKABLE)) << name;
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TOGGLE_BUTTON) << name;
    g_object_unref(states);
    return on;
  };
  EXPECT_TRUE(checked("shuffle"));
  EXPECT_FALSE(checked("repeat"));
  // Both modes are flipped on the same bar, so the reported state has to follow the presented one
  // and not just the one at creation.
  f.shuffle = false;
  f.repeat = PlaybackRepeatMode::all;
  h->present(PlaybackState(f));
  EXPECT_FALSE(checked("shuffle"));
  EXPECT_TRUE(checked("repeat"));
}

// The item reads as it shows: the bar's button by its title and the line under it, the pill by
// both lines; the line follows a failure. In English and Persian.
TEST_F(MiniPlayerWidgetTest, TheItemIsDescribedByTheLineUnderItsTitle) {
  // Keeps the windows of earlier rounds open until the end, so a window is not torn down between
  // two cases.
  std::vector<std::unique_ptr<Gtk::Window>> windows;
  for (const char* language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    scope_.setLocale(language);
    const auto texts = l10n::lookupAppLocalizations(language);
    const std::string separator(localization::factsSeparator(language));
    for (bool desktop : {true, false}) {
      MiniPlayerInputs inputs;
      inputs.desktop = desktop;
      auto* h = Gtk::make_managed<MiniPlayerHost>(container_, "u1", inputs, probe_.commands());
      auto* root = Gtk::make_managed<widgets::OverlayHost>();
      widgets::provideLocalizationScope(*root, scope_);
      root->add(*h);
      windows.push_back(corvanta::test::showInWindow(*root, desktop ? 1000 : 420, 200));
      h->present(miniState());
      MiniPlayer* player = h->miniPlayer();
      AtkObject* item = gtk_widget_get_accessible((desktop ? player->part("open") : player->part("root"))->gobj());
      // ATK may give a null description, which is read as an empty string here. It is asked anew
      // at each call, because the failure below has to change it.
      auto description = [&] { return std::string(atk_object_get_description(item) ? atk_object_get_description(item) : ""); };
      EXPECT_STREQ(atk_object_get_name(item), desktop ? "\u2068Golden Hour\u2069" : texts->nowPlaying().c_str());
      // The bar's button already has the title as its name, so its description is the artist
      // alone. The pill is named "Now playing" in the language in use and has to carry both title
      // and artist, joined by that language's separator.
      EXPECT_EQ(description(), desktop ? "\u2068Ava\u2069" : "\u2068Golden Hour\u2069" + separator + "\u2068Ava\u2069");
      PlaybackState::Fields f = miniState().fields();
      f.hasError = true;
      f.failure = PlaybackFailure({.kind = PlaybackFailureKind::offline});
      h->present(PlaybackState(f));
      const std::string failure = dynamic_cast<Gtk::Label*>(player->part("status"))->get_text();
      EXPECT_EQ(failure, playbackFailureMessage(*player, f.failure));
      EXPECT_EQ(description(), desktop ? failure : "\u2068Golden Hour\u2069" + separator + failure);
    }
  }
}

// The bar's position is a slider's value to a screen reader: the position in seconds within the
// item's length, read as the time texts, and a value set through it seeks through the bar's command.
TEST_F(MiniPlayerWidgetTest, ThePositionIsAValueThatSeeks) {
  widgets::provideLocalizationScope(*overlay_, scope_);
  scope_.setLocale("fa");
  auto* h = host(true);
  h->present(miniState(MediaKind::audio, 65s, 200s));
  AtkObject* accessible = gtk_widget_get_accessible(h->miniPlayer()->part("seek")->gobj());
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_SLIDER);
  ASSERT_TRUE(ATK_IS_VALUE(accessible));
  AtkValue* value = ATK_VALUE(accessible);
  const auto fa = l10n::lookupAppLocalizations("fa");
  EXPECT_EQ(atk_object_get_name(accessible), fa->playbackPosition());
  gdouble now = 0;
  gchar* text = nullptr;
  // The text is allocated for the caller and freed below, as is the range after it.
  atk_value_get_value_and_text(value, &now, &text);
  EXPECT_EQ(now, 65);
  EXPECT_EQ(std::string(text ? text : ""), fa->playbackPositionValue(playbackTimeText(65s, "fa"), playbackTimeText(200s, "fa")));
  g_free(text);
  AtkRange* range = atk_value_get_range(value);
  // The value runs in seconds from 0 to the item's length, so a step of 5 is five seconds.
  EXPECT_EQ(atk_range_get_lower_limit(range), 0);
  EXPECT_EQ(atk_range_get_upper_limit(range), 200);
  atk_range_free(range);
  EXPECT_EQ(atk_value_get_increment(value), 5);

  // Fractions of a second are kept, giving 90500 ms. The next two values fall outside the range
  // and are held at its ends, 200 s and 0.
  atk_value_set_value(value, 90.5);
  atk_value_set_value(value, 900);  // past the end: the end
  atk_value_set_value(value, -3);
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"seek 90500", "seek 200000", "seek 0"}));

  // A new second is the new value, and a reader is told. The accessible outlives the test (the
  // bar is told again when the window's language watch lets go), so the handler goes with it.
  int told = 0;
  const auto listening =
      glib::SignalConnection::connect(accessible, "property-change::accessible-value", [&told] { ++told; });
  h->present(miniState(MediaKind::audio, 66s, 200s));
  atk_value_get_value_and_text(value, &now, nullptr);
  EXPECT_EQ(now, 66);
  // One new second means one notice; more would have a screen reader speak the same position
  // repeatedly.
  EXPECT_EQ(told, 1);
}

TEST_F(MiniPlayerWidgetTest, PositionOnlyStatesRebuildNothing) {
  auto* h = host(true);
  h->present(miniState());
  MiniPlayer* bar = h->miniPlayer();
  // Taken after the first state, so the widgets the bar needs to begin with are not counted as
  // rebuilt.
  const int made = bar->widgetsMade();
  for (int i = 0; i < 100; ++i) h->present(miniState(MediaKind::audio, std::chrono::seconds(i)));
  EXPECT_EQ(h->builds(), 1);
  EXPECT_EQ(h->miniPlayer(), bar);
  EXPECT_EQ(bar->widgetsMade(), made);
  // The last of the hundred positions is 99 s, or 1:39. The text starts with a left-to-right mark,
  // which keeps its order inside a right-to-left line.
  EXPECT_EQ(dynamic_cast<TimeTextView*>(bar->part("position"))->text(), "\u200E1:39");
}

TEST_F(MiniPlayerWidgetTest, ASecondRepaintsTheTimeAndTheSeekBarAloneAndLaysNothingOut) {
  // Counts paints: on a shared display another test's window would expose this one.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto* h = host(true);
  // Starts at 1:09 and lets the layout come to rest, so that what is counted later comes from the
  // change of one second.
  h->present(miniState(MediaKind::audio, 69s));
  corvanta::test::settle();
  MiniPlayer* bar = h->miniPlayer();
  Gtk::Widget* position = bar->part("position");
  Gtk::Allocation box = position->get_allocation();
  int x = 0, y = 0;
  ASSERT_TRUE(position->translate_coordinates(*window_, 0, 0, x, y));

  // From 1:09 to 1:10: a new digit, the same width; nothing is laid out again.
  int allocations = 0;
  const guint allocated = g_signal_lookup("size-allocate", GTK_TYPE_WIDGET);
  // An emission hook sees the signal from every widget in the process, so an allocation anywhere
  // would be counted. Returning TRUE keeps the hook installed after its first call.
  const gulong hook = g_signal_add_emission_hook(
      allocated, 0,
      [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return TRUE;
      },
      &allocations, nullptr);
  std::vector<Gdk::Rectangle> paints;
  // Connected to run before the default handler and returning false, so the window still draws as
  // usual and the handler only takes notes.
  auto drawn = window_->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Each piece of the frame's clip: one frame may repaint the time and strips of the seek bar.
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr->cobj());
        // The status is tested each time round because Cairo cannot express every clip as
        // rectangles; in that case the list has nothing to read, though it must still be
        // destroyed.
        for (int i = 0; list->status == CAIRO_STATUS_SUCCESS && i < list->num_rectangles; ++i) {
          const cairo_rectangle_t& r = list->rectangles[i];
          paints.emplace_back(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
        }
        cairo_rectangle_list_destroy(list);
        return false;
      },
      false);
  h->present(miniState(MediaKind::audio, 70s));
  // Painting waits for the next frame, so the loop has to run until at least one piece has
  // arrived.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.empty(); }));
  corvanta::test::settle();
  drawn.disconnect();
  // The hook and the draw handler write to locals of this test, so both are taken off before the
  // results are read and before those locals go.
  g_signal_remove_emission_hook(allocated, hook);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(dynamic_cast<TimeTextView*>(position)->text(), "\u200E1:10");
  // The time's own box, and the seek bar's once its picture moved: nothing of the bar around them.
  const Gdk::Rectangle time(x, y, box.get_width(), box.get_height());
  // Stays empty when the bar has no seek part, and then only the time's box can hold a painted
  // piece.
  Gdk::Rectangle seekBar;
  if (auto* seek = bar->part("seek")) {
    int sx = 0, sy = 0;
    seek->translate_coordinates(*window_, 0, 0, sx, sy);
    seekBar = Gdk::Rectangle(sx, sy, seek->get_allocated_width(), seek->get_allocated_height());
  }
  for (const auto& paint : paints) {
    bool inside = false;
    // A piece must lie wholly within one of the two boxes. One that covered both and the gap
    // between them would mean that the bar around them was painted as well.
    for (const auto& allowed : {time, seekBar}) {
      inside |= paint.get_x() >= allowed.get_x() && paint.get_y() >= allowed.get_y() &&
                paint.get_x() + paint.get_width() <= allowed.get_x() + allowed.get_width() &&
                paint.get_y() + paint.get_height() <= allowed.get_y() + allowed.get_height();
    }
    EXPECT_TRUE(inside) << paint.get_x() << "," << paint.get_y() << " " << paint.get_width() << "x" << paint.get_height();
  }
}

}  // namespace
}  // namespace corvanta::playback
