// The seek bar, the now-playing bars and the now-playing marker as real GTK widgets.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/localizations.h"
#include "core/async/fake_clock.h"
#include "features/library/domain/media_item.h"
#include "features/playback/domain/playback_state.h"
#include "features/playback/presentation/mini_player.h"
#include "core/state/provider.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "features/playback/presentation/playback_time_text.h"
#include "features/playback/presentation/player_transport.h"
#include "features/playback/presentation/time_text_view.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

struct SeekBarProbe {
  explicit SeekBarProbe(WaveformSeekBar& bar) {
    bar.setOnSeek([this](microseconds at) { seeks.push_back(at); });
    bar.setOnScrub([this](std::optional<microseconds> at) { scrubs.push_back(at); });
  }
  std::vector<microseconds> seeks;
  std::vector<std::optional<microseconds>> scrubs;
};

TEST(WaveformSeekBarWidgetTest, PointerPreviewsAndSeeksOnRelease) {
  // A 216 px box: the painted area is 208 px from x = 4.
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  Gtk::Box box;
  box.pack_start(*bar, false, false);
  bar->set_size_request(216, 48);
  auto window = corvanta::test::showInWindow(box, 216, 48);
  SeekBarProbe probe(*bar);
  bar->setTimes(20s, 30s, 60s);

  corvanta::test::clickAt(*bar, 0, 24);  // the very left edge
  corvanta::test::clickAt(*bar, 214, 24);  // inside the last 4 px
  EXPECT_EQ(probe.seeks, (std::vector<microseconds>{0us, 60s}));
  // Each tap previewed, then ended its preview.
  EXPECT_EQ(probe.scrubs, (std::vector<std::optional<microseconds>>{0us, std::nullopt, 60s, std::nullopt}));
  EXPECT_FALSE(bar->preview());

  // Dragging outside keeps the preview within the bar; a cancel seeks nothing.
  bar->previewAt(-80);
  EXPECT_EQ(bar->preview(), 0.0);
  bar->previewAt(900);
  EXPECT_EQ(bar->preview(), 1.0);
  EXPECT_EQ(bar->playedBars(), 56);
  bar->cancel();
  EXPECT_EQ(probe.seeks.size(), 2u);
  EXPECT_EQ(probe.scrubs.back(), std::nullopt);

  bar->setTimes(30s, 45s, 60s);
  EXPECT_EQ(bar->playedBars(), 28);
  EXPECT_EQ(bar->bufferedBars(), 42);
}

TEST(WaveformSeekBarWidgetTest, ArrowKeysStepFiveSecondsWithinTheItem) {
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  auto window = corvanta::test::showInWindow(*bar, 216, 48);
  bar->grab_focus();
  SeekBarProbe probe(*bar);
  bar->setTimes(3s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Left);
  bar->setTimes(58s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_EQ(probe.seeks, (std::vector<microseconds>{0us, 60s}));

  // Right-to-left changes nothing: the row stays left to right.
  window->set_direction(Gtk::TEXT_DIR_RTL);
  bar->set_direction(Gtk::TEXT_DIR_RTL);
  bar->setTimes(10s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_EQ(probe.seeks.back(), 15s);
}

TEST(WaveformSeekBarWidgetTest, WithoutADurationNothingSeeks) {
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  auto window = corvanta::test::showInWindow(*bar, 216, 48);
  bar->grab_focus();
  SeekBarProbe probe(*bar);
  bar->setTimes(5s, 0us, 0us);
  EXPECT_EQ(bar->playedBars(), 0);
  corvanta::test::clickAt(*bar, 100, 24);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_TRUE(probe.seeks.empty());
  EXPECT_FALSE(bar->preview());
  EXPECT_EQ(probe.scrubs.back(), std::nullopt);

  // A new media id reshapes the bar at once.
  const auto before = bar->bars();
  bar->setMediaId("b");
  EXPECT_NE(bar->bars(), before);
}

// The player page's position, audio's bar and video's slider alike, is a named slider's value to a
// screen reader: seconds within the item, read as the time texts, and a value set through it seeks
// there through the page's command, clamped to the item.
TEST(PlayerScrubberWidgetTest, ThePositionIsAValueThatSeeks) {
  std::vector<std::string> seeks;
  PlaybackCommands commands;
  commands.seek = [&](microseconds at) {
    seeks.push_back(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at).count()));
  };
  PlaybackState::Fields f;
  f.current = library::MediaItem({.id = "m1", .title = "Song"});
  f.position = 65s;
  f.buffered = 30s;  // behind the position
  f.duration = 200s;
  const PlaybackState state(f);
  auto* audio = Gtk::make_managed<AudioScrubber>("m1", state, commands);
  auto* video = Gtk::make_managed<VideoScrubber>(state, commands);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
  column.pack_start(*audio, false, false);
  column.pack_start(*video, false, false);
  auto window = corvanta::test::showInWindow(column, 600, 300);
  const auto en = l10n::lookupAppLocalizations("en");
  for (Gtk::Widget* slider : {static_cast<Gtk::Widget*>(&audio->bar()), static_cast<Gtk::Widget*>(&video->slider())}) {
    SCOPED_TRACE(slider->get_name());
    seeks.clear();
    AtkObject* accessible = gtk_widget_get_accessible(slider->gobj());
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_SLIDER);
    EXPECT_EQ(atk_object_get_name(accessible), en->playbackPosition());
    ASSERT_TRUE(ATK_IS_VALUE(accessible));
    AtkValue* value = ATK_VALUE(accessible);
    gdouble now = 0;
    gchar* text = nullptr;
    atk_value_get_value_and_text(value, &now, &text);
    EXPECT_EQ(std::string(text ? text : ""), en->playbackPositionValue(playbackTimeText(65s, "en"), playbackTimeText(200s, "en")));
    g_free(text);
    EXPECT_EQ(now, 65);
    AtkRange* range = atk_value_get_range(value);
    EXPECT_EQ(atk_range_get_lower_limit(range), 0);
    EXPECT_EQ(atk_range_get_upper_limit(range), 200);
    atk_range_free(range);
    EXPECT_EQ(atk_value_get_increment(value), 5);
    atk_value_set_value(value, 60);
    atk_value_set_value(value, 90.5);  // past the buffer
    atk_value_set_value(value, 900);   // past the end: the end
    EXPECT_EQ(seeks, (std::vector<std::string>{"60000", "90500", "200000"}));
  }

  // A reader may still hold the sliders' accessibles once the scrubbers are gone: they read nothing
  // and seek nowhere.
  std::vector<AtkObject*> held;
  for (Gtk::Widget* slider : {static_cast<Gtk::Widget*>(&audio->bar()), static_cast<Gtk::Widget*>(&video->slider())})
    held.push_back(ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(slider->gobj()))));
  delete audio;
  delete video;
  seeks.clear();
  for (AtkObject* accessible : held) {
    gdouble now = -1;
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(accessible), &now, &text);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(text, nullptr);
    atk_value_set_value(ATK_VALUE(accessible), 30);
    g_object_unref(accessible);
  }
  EXPECT_TRUE(seeks.empty());
}

// What the window system tells a window that is minimised or brought back.
void setMinimised(Gtk::Window& window, bool minimised) {
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  event->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->window_state.send_event = TRUE;
  event->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  event->window_state.new_window_state = minimised ? GDK_WINDOW_STATE_ICONIFIED : static_cast<GdkWindowState>(0);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The area of each paint of `window`, in its coordinates.
struct PaintProbe {
  explicit PaintProbe(Gtk::Window& window) {
    connection = window.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
          double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
          cr->get_clip_extents(x1, y1, x2, y2);
          areas.push_back({x2 - x1, y2 - y1});
          origins.push_back({x1, y1});
          return false;
        },
        false);
  }
  ~PaintProbe() { connection.disconnect(); }
  std::vector<std::pair<double, double>> areas;
  std::vector<std::pair<double, double>> origins;
  sigc::connection connection;
};

class NowPlayingBarsWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { Gtk::Settings::get_default()->property_gtk_enable_animations() = true; }
  void TearDown() override { Gtk::Settings::get_default()->property_gtk_enable_animations() = false; }
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
};

TEST_F(NowPlayingBarsWidgetTest, MoveOnlyWhileAnimatingAndShown) {
  // Counts paints: on a shared display another test's window would expose this one.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // Windowless, as over a thumbnail, 20 px in from the window's corner.
  auto* bars = Gtk::make_managed<NowPlayingBars>();
  gtk_widget_set_has_window(GTK_WIDGET(bars->gobj()), FALSE);
  bars->property_margin() = 20;
  Gtk::Box box;
  box.pack_start(*bars, false, false);
  auto window = corvanta::test::showInWindow(box, 58, 58);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  bars->setAnimate(true);
  EXPECT_TRUE(bars->ticking());
  // Eight to twelve and a half steps a second, each repainting the bars' square alone.
  corvanta::test::settle();
  PaintProbe paints(*window);
  clock_.advance(225ms);
  EXPECT_NE(bars->phase(), 0.5);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  EXPECT_EQ(paints.areas.front(), (std::pair<double, double>{18, 18}));
  EXPECT_EQ(paints.origins.front(), (std::pair<double, double>{20, 20}));
  const int asked = bars->framesAsked();
  clock_.advance(1s);
  EXPECT_GE(bars->framesAsked() - asked, 8);
  EXPECT_LE(bars->framesAsked() - asked, 13);
  bars->setAnimate(false);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(bars->phase(), 0.5);

  // Hidden or minimised bars stop; reduced motion keeps them still.
  bars->setAnimate(true);
  bars->hide();
  EXPECT_FALSE(bars->ticking());
  bars->show();
  EXPECT_TRUE(bars->ticking());
  setMinimised(*window, true);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(bars->phase(), 0.5);
  setMinimised(*window, false);
  EXPECT_TRUE(bars->ticking());
  window->hide();
  EXPECT_FALSE(bars->ticking());
  window->show();
  EXPECT_TRUE(bars->ticking());
  bars->setAnimate(false);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  bars->setAnimate(true);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(bars->phase(), 0.5);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(NowPlayingBarsWidgetTest, ANewSecondWhileTheyMoveWaitsForTheirStepAndSharesItsFrame) {
  // Counts paints: on a shared display another test's window would expose this one.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto* bars = Gtk::make_managed<NowPlayingBars>();
  gtk_widget_set_has_window(GTK_WIDGET(bars->gobj()), FALSE);
  auto* time = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL, 40);
  box.pack_start(*bars, false, false);
  box.pack_start(*time, false, false);
  auto window = corvanta::test::showInWindow(box, 200, 40);
  time->setText("0:01");
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  bars->setAnimate(true);
  corvanta::test::settle();
  ASSERT_TRUE(bars->ticking());
  clock_.advance(NowPlayingBars::kStep);
  corvanta::test::settle();

  // The new second waits for the next step, and both are painted in one frame.
  PaintProbe paints(*window);
  time->setText("0:02");
  corvanta::test::settle();
  EXPECT_TRUE(paints.areas.empty());
  clock_.advance(NowPlayingBars::kStep);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  corvanta::test::settle();
  ASSERT_EQ(paints.areas.size(), 1u);
  int x = 0, y = 0;
  ASSERT_TRUE(time->translate_coordinates(*window, 0, 0, x, y));
  EXPECT_GE(paints.origins.front().first + paints.areas.front().first, x + time->get_allocated_width());
  EXPECT_LE(paints.origins.front().first, bars->get_allocation().get_x());

  // Still bars: the time paints at once.
  bars->setAnimate(false);
  corvanta::test::settle();
  paints.areas.clear();
  time->setText("0:03");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  EXPECT_EQ(time->text(), "0:03");
}

TEST_F(NowPlayingBarsWidgetTest, AfterTheirStepsTheWindowShowsWhatAFullRepaintDraws) {
  // Reads the display's pixels: on a shared display another test's window could lie over this one.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // What repaints: the moving bars, with a new second of the time and a moved seek bar riding
  // their steps; or, with the bars still, a ticking time alone.
  struct Case {
    const char* what;
    bool barsMove;
    bool newGround = false;  // part of what lies under the marks changes between steps
  };
  const Case cases[] = {
      {"moving bars with a time and a seek bar", true},
      {"moving bars whose ground changes", true, true},
      {"a ticking time and a seek bar, the bars still", false},
  };
  // Once a window holds a GL area, the toolkit paints all of it through GL: the steps must reach
  // the screen there too.
  for (const bool withGl : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withGl ? ", after a GL area was realized" : ""));
      // The marks lie over a gradient, partly over a spot that may change colour, and partly under
      // a translucent box.
      auto css = Gtk::CssProvider::create();
      css->load_from_data(
          "box.ground { background-image: linear-gradient(to right, #204080, #80c040); }"
          "box.spot-a { background-color: #e0c020; } box.spot-b { background-color: #20c0e0; }"
          "box.cover { background-color: rgba(255, 0, 0, 0.5); }");
      const auto styled = [&](Gtk::Widget& widget, const char* name) {
        widget.get_style_context()->add_class(name);
        widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      };
      Gtk::Overlay overlay;
      Gtk::Box ground;
      styled(ground, "ground");
      Gtk::Box spot;
      styled(spot, "spot-a");
      spot.set_size_request(24, 10);
      spot.set_valign(Gtk::ALIGN_START);
      spot.property_margin_start() = 8;
      spot.property_margin_top() = 24;
      ground.pack_start(spot, false, false);
      overlay.add(ground);
      Gtk::Box marks(Gtk::ORIENTATION_VERTICAL, 4);
      marks.set_valign(Gtk::ALIGN_START);
      Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto* bars = Gtk::make_managed<NowPlayingBars>();
      gtk_widget_set_has_window(GTK_WIDGET(bars->gobj()), FALSE);
      bars->property_margin() = 20;
      auto* time = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
      time->setRoomFor("0:00");
      time->setText("0:00");
      row.pack_start(*bars, false, false);
      row.pack_start(*time, false, false);
      auto* seekBar = Gtk::make_managed<WaveformSeekBar>("a", 24);
      seekBar->setTimes(0s, 0s, 10s);
      marks.pack_start(row, false, false);
      marks.pack_start(*seekBar, false, false);
      overlay.add_overlay(marks);
      Gtk::Box cover;
      styled(cover, "cover");
      cover.set_size_request(200, 8);
      cover.set_halign(Gtk::ALIGN_START);
      cover.set_valign(Gtk::ALIGN_START);
      cover.property_margin_top() = 30;
      overlay.add_overlay(cover);
      Gtk::Box content;
      content.pack_start(overlay, true, true);
      Gtk::GLArea gl;
      if (withGl) {
        gl.set_size_request(16, 16);
        content.pack_start(gl, false, false);
      }
      auto window = corvanta::test::showInWindow(content, 180, 120);
      if (withGl) {
        ASSERT_TRUE(corvanta::test::runUntil([&] { return gl.get_realized(); }));
        ASSERT_TRUE(gl.get_context()) << "no GL under this display";
      }
      bars->setAnimate(c.barsMove);
      corvanta::test::settle();
      PaintProbe paints(*window);
      int second = 0;
      // The seek bar paints a new time at most once a second, with the bars' next step if they
      // move: a step of a second lets it catch up.
      const auto step = [&](std::chrono::milliseconds by) {
        ++second;
        paints.areas.clear();
        time->setText("0:0" + std::to_string(second % 10));
        seekBar->setTimes(std::chrono::seconds(second), 0s, 10s);
        clock_.advance(by);
        ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
        corvanta::test::settle();
      };
      const std::chrono::milliseconds by = c.barsMove ? NowPlayingBars::kStep : std::chrono::milliseconds(1s);
      for (int i = 0; i < 4; ++i) step(by);
      if (c.newGround) {
        // Repaints the spot alone, which takes in part of the bars' square.
        spot.get_style_context()->remove_class("spot-a");
        spot.get_style_context()->add_class("spot-b");
        corvanta::test::settle();
        for (int i = 0; i < 4; ++i) step(by);
      }
      step(1s + NowPlayingBars::kStep);
      ASSERT_FALSE(HasFatalFailure());

      // The same picture as a full repaint of the window at the same moment.
      EXPECT_TRUE(corvanta::test::windowShowsWhatARepaintDraws(*window));
      bars->setAnimate(false);
      window->remove();
    }
  }
}

TEST_F(NowPlayingBarsWidgetTest, OutOfViewOrOnAnotherPageTheyAskForNothing) {
  // A 60 px viewport over a column: the bars at its top, then 600 px of rows.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* bars = Gtk::make_managed<NowPlayingBars>();
  bars->set_halign(Gtk::ALIGN_START);
  auto* rows = Gtk::make_managed<Gtk::Label>("rows");
  rows->set_size_request(-1, 600);
  column->pack_start(*bars, false, false);
  column->pack_start(*rows, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*column);
  auto* stack = Gtk::make_managed<Gtk::Stack>();
  auto* other = Gtk::make_managed<Gtk::Label>("another page");
  stack->add(*scroller, "list");
  stack->add(*other, "other");
  auto window = corvanta::test::showInWindow(*stack, 200, 60);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  bars->setAnimate(true);
  ASSERT_TRUE(bars->ticking());
  clock_.advance(1s);
  EXPECT_GT(bars->framesAsked(), 0);

  // Scrolled out, the bars stay mapped but neither move, nor ask for a frame, nor keep the pulse's
  // timer running.
  scroller->get_vadjustment()->set_value(300);
  corvanta::test::settle();
  const int asked = bars->framesAsked();
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  clock_.advance(1s);
  EXPECT_EQ(bars->framesAsked(), asked);
  EXPECT_EQ(bars->phase(), 0.5);
  // Partly in view is in view.
  scroller->get_vadjustment()->set_value(10);
  corvanta::test::settle();
  EXPECT_TRUE(bars->ticking());
  scroller->get_vadjustment()->set_value(300);
  corvanta::test::settle();
  ASSERT_FALSE(bars->ticking());
  // Back in view, they move again.
  scroller->get_vadjustment()->set_value(0);
  corvanta::test::settle();
  clock_.advance(200ms);
  EXPECT_GT(bars->framesAsked(), asked);

  // Another page shown over them: they leave the pulse.
  stack->set_visible_child(*other);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  stack->set_visible_child(*scroller);
  EXPECT_TRUE(bars->ticking());
}

TEST(WaveformSeekBarRedrawTest, RepaintsWhenItsPictureMovesAtMostOnceASecondAndNeverWhileMinimised) {
  // Counts paints: on a shared display another test's window would expose this one.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  async::FakeClock clock;
  async::ScopedClockOverride clockOverride(clock);
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  auto window = corvanta::test::showInWindow(*bar, 216, 48);
  bar->setTimes(20s, 30s, 600s);
  corvanta::test::settle();
  PaintProbe paints(*window);
  // 1 s of a ten-minute item moves nothing by a pixel on a 208 px bar.
  bar->setTimes(21s, 30s, 600s);
  bar->setTimes(21s, 31s, 600s);
  corvanta::test::settle();
  EXPECT_TRUE(paints.areas.empty());
  // A move within a second of the last paint waits for the second to end.
  bar->setTimes(60s, 90s, 600s);
  bar->setTimes(61s, 120s, 600s);
  corvanta::test::settle();
  EXPECT_TRUE(paints.areas.empty());
  clock.advance(1s);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  // What the user does paints at once.
  corvanta::test::settle();
  paints.areas.clear();
  bar->previewAt(100);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  bar->cancel();

  // Minimised, it paints nothing however far the times move, and catches up when brought back.
  corvanta::test::settle();
  setMinimised(*window, true);
  paints.areas.clear();
  for (int s = 62; s < 200; ++s) {
    bar->setTimes(std::chrono::seconds(s), 300s, 600s);
    clock.advance(1s);
  }
  corvanta::test::settle();
  EXPECT_TRUE(paints.areas.empty());
  setMinimised(*window, false);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !paints.areas.empty(); }));
  EXPECT_EQ(bar->playedBars(), 19);
}

TEST(TimeLabelsWidgetTest, HiddenTheyWaitAndShownTheyCatchUp) {
  auto* labels = Gtk::make_managed<TimeLabels>();
  auto window = corvanta::test::showInWindow(*labels, 216, 20);
  const std::string locale = widgets::localizationsFor(*labels).localeName();
  auto text = [&](std::chrono::seconds at) { return playbackTimeText(at, locale); };
  labels->show(5s, 60s, std::nullopt);
  EXPECT_EQ(labels->positionText(), text(5s));
  setMinimised(*window, true);
  labels->show(7s, 60s, std::nullopt);
  EXPECT_EQ(labels->positionText(), text(5s));
  setMinimised(*window, false);
  EXPECT_EQ(labels->positionText(), text(7s));
  window->hide();
  labels->show(9s, 61s, std::nullopt);
  EXPECT_EQ(labels->durationText(), text(60s));
  window->show();
  EXPECT_EQ(labels->positionText(), text(9s));
  EXPECT_EQ(labels->durationText(), text(61s));
}

TEST(TimeLabelsWidgetTest, ANewSecondLaysNothingOut) {
  auto* labels = Gtk::make_managed<TimeLabels>();
  auto window = corvanta::test::showInWindow(*labels, 216, 20);
  const std::string locale = widgets::localizationsFor(*labels).localeName();
  labels->show(69s, 3600s, std::nullopt);
  corvanta::test::settle();
  // Counts the allocations of this window's widgets only.
  struct Count {
    Gtk::Window* window;
    int allocations = 0;
  } count{window.get()};
  const guint allocated = g_signal_lookup("size-allocate", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      allocated, 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* c = static_cast<Count*>(data);
        auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
        if (gtk_widget_get_toplevel(widget) == GTK_WIDGET(c->window->gobj())) ++c->allocations;
        return TRUE;
      },
      &count, nullptr);
  // 1:09, 1:10 and 10:00 of an hour: the position keeps the length's room.
  for (auto at : {70s, 600s}) {
    labels->show(at, 3600s, std::nullopt);
    corvanta::test::settle();
    EXPECT_EQ(labels->positionText(), playbackTimeText(at, locale));
  }
  g_signal_remove_emission_hook(allocated, hook);
  EXPECT_EQ(count.allocations, 0);
}

class NowPlayingMarkerWidgetTest : public ::testing::Test {
 protected:
  std::shared_ptr<NowPlayingIndex> index_ = NowPlayingIndex::create();
  state::ProviderContainer container_{{nowPlayingIndexProvider.overrideWithValue(index_)}};
};

TEST_F(NowPlayingMarkerWidgetTest, ATrackChangeTellsTwoOfAThousandRows) {
  Gtk::Box list(Gtk::ORIENTATION_VERTICAL);
  std::vector<int> told(1000, 0);
  for (int i = 0; i < 1000; ++i) {
    auto* row = Gtk::make_managed<Gtk::Label>("row");
    list.pack_start(*row);
    watchNowPlaying(*row, container_, "m" + std::to_string(i), [&told, i](bool) { ++told[i]; });
  }
  EXPECT_EQ(index_->watchCount(), 1000u);
  std::fill(told.begin(), told.end(), 0);  // each was told its first answer

  index_->update(NowPlayingReading{"m10", true});
  index_->update(NowPlayingReading{"m20", true});
  EXPECT_EQ(told[10], 2);
  EXPECT_EQ(told[20], 1);
  EXPECT_EQ(std::count(told.begin(), told.end(), 0), 998);
  // A pause changes no title.
  index_->update(NowPlayingReading{"m20", false});
  EXPECT_EQ(told[20], 1);
  EXPECT_TRUE(isNowPlaying(container_, "m20"));
  EXPECT_FALSE(isNowPlaying(container_, "m10"));

  // Destroyed rows stop listening.
  for (auto* child : list.get_children()) delete child;
  EXPECT_EQ(index_->watchCount(), 0u);
}

TEST_F(NowPlayingMarkerWidgetTest, OverlayFollowsTheCurrentItemAndARecycledRow) {
  auto* thumb = Gtk::make_managed<Gtk::Label>("cover");
  auto* marker = Gtk::make_managed<NowPlayingMarker>(container_, "a", 8, *thumb);
  auto window = corvanta::test::showInWindow(*marker, 56, 56);
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(marker->bars(), nullptr);

  index_->update(NowPlayingReading{"a", true});
  ASSERT_NE(marker->bars(), nullptr);
  EXPECT_TRUE(marker->bars()->animate());
  // Paused keeps the veil, with still bars.
  index_->update(NowPlayingReading{"a", false});
  ASSERT_NE(marker->bars(), nullptr);
  EXPECT_FALSE(marker->bars()->animate());
  EXPECT_EQ(marker->bars()->phase(), 0.5);
  EXPECT_NE(corvanta::test::findByName(*marker, "now-playing-veil"), nullptr);

  // The row is recycled for another item, then for the current one again.
  marker->setMediaId("b");
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(corvanta::test::findByName(*marker, "now-playing-veil"), nullptr);
  index_->update(NowPlayingReading{"b", true});
  EXPECT_EQ(marker->mark(), NowPlayingMark::playing);
  marker->setMediaId("a");
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(index_->watchCount(), 1u);
}

}  // namespace
}  // namespace corvanta::playback
