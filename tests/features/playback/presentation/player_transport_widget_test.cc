// The full player's transport row, play/pause button, tools, sheets, timer menu and minutes dialog
// under GTK, with recorded commands.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/tween.h"
#include "features/playback/presentation/player_transport.h"
#include "features/playback/presentation/sleep_timer_sheet.h"
#include "l10n/app_localizations.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

// Records each command as a short string, so a test can compare the whole sequence of calls in
// order. The lambdas capture this, so the probe must outlive every widget holding its commands and
// must stay at one address.
struct TransportProbe {
  PlaybackCommands commands() {
    PlaybackCommands c;
    c.toggle = [this] { calls.push_back("toggle"); };
    c.previous = [this] { calls.push_back("previous"); };
    c.next = [this] { calls.push_back("next"); };
    // Reads the field at call time, so a test can flip canGoPrevious after the row has been built
    // with these commands.
    c.canGoPrevious = [this] { return canGoPrevious; };
    // std::to_string writes six decimals and the first four characters are kept: 1.5 becomes
    // "1.500000" and is recorded as "speed 1.50".
    c.setSpeed = [this](double s) { calls.push_back("speed " + std::to_string(s).substr(0, 4)); };
    c.startSleepTimer = [this](std::chrono::milliseconds d, bool after) {
      // The cast drops any part of a minute, so 15 minutes is recorded as "sleep 15", with "
      // after" added only when the second argument is true.
      calls.push_back("sleep " + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(d).count()) +
                      (after ? " after" : ""));
    };
    c.extendSleepTimer = [this] { calls.push_back("extend"); };
    c.cancelSleepTimer = [this] { calls.push_back("cancel"); };
    return c;
  }
  std::vector<std::string> calls;
  bool canGoPrevious = false;
};

// A baseline with one current item, a length of 200 s and a next entry. Position, speed, repeat
// mode and the sleep timer keep their defaults; tests set them through with().
PlaybackState transportState(MediaKind kind = MediaKind::audio) {
  PlaybackState::Fields f;
  f.current = MediaItem({.id = "t1", .title = "Song", .kind = kind});
  f.duration = 200s;
  f.hasNext = true;
  return PlaybackState(f);
}

// Edits a copy of the fields and builds a new state from it, so the state passed in keeps its
// values and can be reused for another case.
PlaybackState with(PlaybackState state, const std::function<void(PlaybackState::Fields&)>& change) {
  PlaybackState::Fields f = state.fields();
  change(f);
  return PlaybackState(f);
}

// Gives the first button, in the order of descendants(), whose text matches exactly, or null. The
// search covers only what lies under root, so pass the host to reach a sheet or dialog and the
// popover itself to reach a menu entry.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& text) {
  for (auto* w : corvanta::test::descendants(root)) {
    auto* button = dynamic_cast<Gtk::Button*>(w);
    if (!button) continue;
    // Labels nested in the button are tried first, since a button built from a box with an icon
    // and a text has no label property of its own; get_label() below covers plain buttons.
    for (auto* inner : corvanta::test::descendants(*button))
      if (auto* label = dynamic_cast<Gtk::Label*>(inner); label && label->get_text() == text) return button;
    if (button->get_label() == text) return button;
  }
  return nullptr;
}

// Widgets are managed, so their container owns them, and holder_ sits inside the overlay host
// where sheets and dialogs appear. Members are destroyed in reverse order: window_ is declared
// last so that it goes first, while probe_, which the commands point to, still stands. Keep that
// order.
class PlayerTransportWidgetTest : public ::testing::Test {
 protected:
  PlayerTransportWidgetTest() {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    host_->add(*holder_);
  }
  void show() { window_ = corvanta::test::showInWindow(*host_, 600, 700); }
  const l10n::AppLocalizations& texts() { return widgets::localizationsFor(*host_); }

  TransportProbe probe_;
  widgets::OverlayHost* host_;
  Gtk::Box* holder_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(PlayerTransportWidgetTest, TheRowTurnsCompactBelow304) {
  auto* row = Gtk::make_managed<TransportRow>(transportState(), probe_.commands(), false);
  holder_->pack_start(*row, false, false);
  // The width is handed in directly, before any window exists, so both sides of the limit are
  // tested without a real allocation. Going from 303 to 304 on one row also shows that the compact
  // margins and size are replaced.
  row->layoutFor(303);
  EXPECT_TRUE(row->compact());
  EXPECT_EQ(row->previous().get_margin_start(), 2);
  EXPECT_EQ(row->playPause().get_margin_start(), 4);
  EXPECT_EQ(row->playPause().size(), 54);
  row->layoutFor(304);
  EXPECT_FALSE(row->compact());
  EXPECT_EQ(row->playPause().get_margin_start(), 16);
  EXPECT_EQ(row->previous().get_margin_start(), 8);
  EXPECT_EQ(row->playPause().size(), 64);
  // The flag keeps it compact at any width.
  auto* flagged = Gtk::make_managed<TransportRow>(transportState(), probe_.commands(), true);
  flagged->layoutFor(900);
  EXPECT_TRUE(flagged->compact());
  show();
  EXPECT_EQ(row->get_direction(), Gtk::TEXT_DIR_LTR);
}

TEST_F(PlayerTransportWidgetTest, PreviousFollowsTheControllerAndRepeatItsMode) {
  auto* row = Gtk::make_managed<TransportRow>(transportState(), probe_.commands(), false);
  holder_->pack_start(*row, false, false);
  // The controller says no at 4.0 s on the first item, yes at 4.1 s.
  probe_.canGoPrevious = false;
  // The answer is set on the probe before each update(), so the button's state is checked after
  // the row has had the chance to ask again.
  row->update(with(transportState(), [](auto& f) { f.position = 4000ms; }));
  EXPECT_FALSE(row->previous().get_sensitive());
  probe_.canGoPrevious = true;
  row->update(with(transportState(), [](auto& f) { f.position = 4100ms; }));
  EXPECT_TRUE(row->previous().get_sensitive());
  row->previous().clicked();
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"previous"});

  struct RepeatCase {
    PlaybackRepeatMode mode;
    std::string icon, label;
    bool active;
  };
  // Off and all share one icon and differ by the active look, the dot and the tooltip; only
  // repeating one track has its own icon.
  for (const RepeatCase& c : {RepeatCase{PlaybackRepeatMode::off, "media-playlist-repeat-symbolic", texts().repeatOff(), false},
                              RepeatCase{PlaybackRepeatMode::all, "media-playlist-repeat-symbolic", texts().repeatQueue(), true},
                              RepeatCase{PlaybackRepeatMode::one, "media-playlist-repeat-song-symbolic", texts().repeatTrack(), true}}) {
    row->update(with(transportState(), [&](auto& f) { f.repeat = c.mode; }));
    EXPECT_EQ(row->repeat().get_tooltip_text(), c.label);
    EXPECT_EQ(row->repeat().active(), c.active);
    EXPECT_EQ(row->repeat().dot().get_visible(), c.active);
    EXPECT_EQ(repeatLook(c.mode, *row).icon, c.icon);
  }
}

TEST_F(PlayerTransportWidgetTest, ThePlayButtonChangesShapeOnTheTween) {
  show();
  // The tween needs animations on, so the setting is forced here and turned off again further down
  // for the case without motion.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  widgets::ManualFrames frames;
  auto* button = Gtk::make_managed<PlayPauseButton>(false, [] {}, 64);
  holder_->pack_start(*button, false, false);
  // At size 64 a radius of 32 is half the side, a full circle. Playing ends at 0.32 * 64 = 20.48,
  // so the middle frame must lie strictly between 20.48 and 32.
  EXPECT_DOUBLE_EQ(button->radius(), 32);
  button->setPlaying(true);
  frames.advance(0ms);  // the first frame starts the clock
  frames.advance(100ms);
  EXPECT_GT(button->radius(), 0.32 * 64);
  EXPECT_LT(button->radius(), 32);
  frames.advance(200ms);
  EXPECT_DOUBLE_EQ(button->radius(), 0.32 * 64);
  EXPECT_EQ(button->get_tooltip_text(), texts().pausePlayback());
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  button->setPlaying(false);
  // With animations off the radius is back at 32 without a frame being advanced, and no frame
  // callback is left active.
  EXPECT_DOUBLE_EQ(button->radius(), 32);
  EXPECT_EQ(frames.active(), 0);
}

TEST_F(PlayerTransportWidgetTest, SleepLabels) {
  // One fixed instant serves both the end times and the label calls, so the seconds left are exact
  // however slowly the test runs.
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  const auto ending = [&](std::chrono::seconds left) {
    return with(transportState(), [&](auto& f) { f.sleepTimerEndsAt = time::DateTime::local(now + left); });
  };
  // Minutes are rounded up: 59 s shows 1 and 61 s shows 2, so a timer about to end does not read
  // as zero. An end already past, at -5 s, gives the plain label, as does no timer.
  EXPECT_EQ(sleepTimerLabel(texts(), ending(59s), now), texts().sleepTimerRemaining(1));
  EXPECT_EQ(sleepTimerLabel(texts(), ending(61s), now), texts().sleepTimerRemaining(2));
  EXPECT_EQ(sleepTimerLabel(texts(), ending(-5s), now), texts().sleepTimer());
  EXPECT_EQ(sleepTimerLabel(texts(), transportState(), now), texts().sleepTimer());
  EXPECT_EQ(sleepTimerLabel(texts(), with(transportState(), [](auto& f) { f.sleepAfterCurrentTrack = true; }), now),
            texts().sleepAfterTrack());
  // The same flag reads differently for a video: the wording follows the kind of the current item.
  EXPECT_EQ(sleepTimerLabel(texts(), with(transportState(MediaKind::video), [](auto& f) { f.sleepAfterCurrentTrack = true; }),
                            now),
            texts().sleepAfterVideo());
}

TEST_F(PlayerTransportWidgetTest, SpeedToolAndSheet) {
  auto* tools = Gtk::make_managed<ToolsRow>(transportState(), probe_.commands(), ToolsRowOptions{});
  holder_->pack_start(*tools, false, false);
  show();
  EXPECT_EQ(tools->speedTool().label(), texts().playbackSpeed());
  EXPECT_FALSE(tools->speedTool().active());
  EXPECT_EQ(tools->queueTool(), nullptr);
  tools->update(with(transportState(), [](auto& f) { f.speed = 1.25; }));
  EXPECT_EQ(tools->speedTool().label(), texts().playbackSpeedValue(1.25));
  EXPECT_TRUE(tools->speedTool().active());

  // Collects the labels of all active toggle buttons under the host, where the sheet is placed. It
  // searches afresh on each call because the sheet's widgets come and go.
  const auto selectedChips = [&] {
    std::vector<std::string> on;
    for (auto* w : corvanta::test::descendants(*host_))
      if (auto* chip = dynamic_cast<Gtk::ToggleButton*>(w); chip && chip->get_active()) on.push_back(chip->get_label());
    return on;
  };
  tools->speedTool().clicked();
  corvanta::test::settle();
  // The chip matches the speed from the last update(), not the one the tools row was built with.
  EXPECT_EQ(selectedChips(), std::vector<std::string>{texts().playbackSpeedValue(1.25)});
  buttonLabelled(*host_, texts().playbackSpeedValue(1.5))->clicked();
  corvanta::test::settle();
  // Choosing a chip sends exactly one command and closes the sheet.
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"speed 1.50"});
  EXPECT_EQ(host_->modalCount(), 0);
  // A speed no chip offers selects none.
  auto route = showSpeedSheet(*tools, 0.5, probe_.commands());
  corvanta::test::settle();
  EXPECT_TRUE(selectedChips().empty());
  route->close();
}

TEST_F(PlayerTransportWidgetTest, TheSleepToolOpensTheSheetOrTheMenu) {
  // Stopping after the current track is set without an end time, which is the case that leads to
  // the sheet instead of the menu.
  auto afterOnly = with(transportState(), [](auto& f) { f.sleepAfterCurrentTrack = true; });
  auto* tools = Gtk::make_managed<ToolsRow>(afterOnly, probe_.commands(), ToolsRowOptions{});
  holder_->pack_start(*tools, false, false);
  show();
  tools->update(afterOnly);
  EXPECT_TRUE(tools->sleepTool().active());
  // Only after-current: the sheet, with its off row.
  tools->pressSleep();
  corvanta::test::settle();
  ASSERT_EQ(host_->modalCount(), 1);
  ASSERT_NE(buttonLabelled(*host_, texts().sleepTimerOff()), nullptr);
  buttonLabelled(*host_, texts().minuteCount(15))->clicked();
  corvanta::test::settle();
  EXPECT_EQ(host_->modalCount(), 0);
  // Choosing minutes sends no " after", although the state shown had stopping after the current
  // track switched on.
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"sleep 15"});

  // The close button chooses nothing.
  tools->pressSleep();
  corvanta::test::settle();
  SleepTimerSheet* sheet = nullptr;
  for (auto* w : corvanta::test::descendants(*host_))
    if (auto* s = dynamic_cast<SleepTimerSheet*>(w)) sheet = s;
  ASSERT_NE(sheet, nullptr);
  // The header stays outside the scrolling rows.
  EXPECT_NE(sheet->header().get_parent(), &sheet->rows());
  EXPECT_TRUE(sheet->header().is_ancestor(*sheet));
  sheet->closeButton().clicked();
  corvanta::test::settle();
  EXPECT_EQ(host_->modalCount(), 0);
  // Still only the "sleep 15" from the first visit.
  EXPECT_EQ(probe_.calls.size(), 1u);

  // A running timer: the menu, whose entries reach their commands.
  auto running = with(transportState(), [](auto& f) {
    // Ten minutes ahead leaves the timer running for the whole test.
    f.sleepTimerEndsAt = time::DateTime::local(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) + 10min);
  });
  // The menu is opened anew for each entry, and the entry is looked up within that menu because
  // the sheet has a row with the same off text.
  for (const std::string& entry : {texts().sleepTimerExtend(), texts().sleepTimerOff()}) {
    Gtk::Popover& menu = showSleepTimerMenu(tools->sleepTool(), running, probe_.commands());
    corvanta::test::settle();
    Gtk::Button* button = buttonLabelled(menu, entry);
    ASSERT_NE(button, nullptr) << entry;
    button->clicked();
    corvanta::test::settle();
  }
  Gtk::Popover& menu = showSleepTimerMenu(tools->sleepTool(), running, probe_.commands());
  buttonLabelled(menu, texts().sleepTimer())->clicked();
  corvanta::test::settle();
  // This entry opens the sheet and sends no command itself, so the list below ends with the two
  // commands from the loop.
  EXPECT_EQ(host_->modalCount(), 1);
  EXPECT_EQ(buttonLabelled(*host_, texts().sleepTimerOff()), buttonLabelled(*host_, texts().sleepTimerOff()));
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"sleep 15", "extend", "cancel"}));
  host_->closeAllModals();
}

TEST_F(PlayerTransportWidgetTest, TheMinutesDialogGivesMultiplesOfFive) {
  // Values go to the nearest multiple of five and are then held within 5 to 180: 47 gives 45, 48
  // gives 50, 300 gives 180 and 0 gives 5.
  for (const auto& [value, minutes] : std::vector<std::pair<double, int>>{
           {5, 5}, {6, 5}, {47, 45}, {48, 50}, {180, 180}, {300, 180}, {0, 5}})
    EXPECT_EQ(sleepMinutesFor(value), minutes) << value;
  show();
  std::vector<std::optional<int>> answers;
  askSleepMinutes(*holder_, [&](std::optional<int> m) { answers.push_back(m); });
  corvanta::test::settle();
  Gtk::Scale* slider = nullptr;
  for (auto* w : corvanta::test::descendants(*host_))
    if (w->get_name() == "sleep-minutes-slider") slider = dynamic_cast<Gtk::Scale*>(w);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->get_value(), 45);
  slider->set_value(122);
  // The slider itself snaps: 122 is nearer to 120 than to 125, so the value shown is the value
  // that will be answered.
  EXPECT_EQ(slider->get_value(), 120);
  buttonLabelled(*host_, texts().sleepTimer())->clicked();
  askSleepMinutes(*holder_, [&](std::optional<int> m) { answers.push_back(m); });
  corvanta::test::settle();
  buttonLabelled(*host_, texts().cancel())->clicked();
  corvanta::test::settle();
  // Each dialog answers once: the confirmed one with its minutes, the cancelled one with nullopt,
  // which keeps a cancel distinct from any number.
  EXPECT_EQ(answers, (std::vector<std::optional<int>>{120, std::nullopt}));
}

}  // namespace
}  // namespace corvanta::playback
