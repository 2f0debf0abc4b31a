// The now-playing bars while music plays, under a real X display (run under xvfb-run): a list page
// of 40 rows, each a thumbnail under a now-playing marker with a title and a subtitle, above a
// desktop-style seek row (the waveform and its two time labels, told the position once a second as
// the playback controller tells it). libmpv plays a stereo Ogg Vorbis tone (as music is compressed)
// to its null output all along, so the process's CPU is that of playing.
//
//   BM_NowPlayingWhilePlaying  counters:
//     frames_per_s            frames the window painted a second, the current row visible
//     drawn_px                pixels those frames repainted, on average (the bars are 18 × 18)
//     offscreen_frames_per_s  frame-clock frames a second, the current row scrolled out of view
//     cpu_ratio               process CPU playing with the current row visible over playing with
//                             no marker on screen, 9 s of each taken in turns of 3 s
//     cpu_marker_pct, cpu_none_pct  those two, in % of one core
// Goals: frames_per_s at most 15, drawn_px a few hundred, offscreen_frames_per_s 0, cpu_ratio at
// most 2.

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/cairo_paint.h"
#include "bench/gtk_frames.h"
#include "core/state/provider.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "features/playback/presentation/playback_time_text.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "tests/features/playback/data/media_fixtures.h"

namespace {

using namespace corvanta;
using NowPlayingClock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kNowPlayingRows = 40;
constexpr int kNowPlayingCurrentRow = 2;

double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the main loop for `seconds` of wall time.
void runFor(double seconds) {
  const auto end = NowPlayingClock::now() + std::chrono::duration<double>(seconds);
  bool due = false;
  const guint wake = g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &due);
  while (!due && NowPlayingClock::now() < end) g_main_context_iteration(nullptr, TRUE);
  if (!due) g_source_remove(wake);
}

// A thumbnail: a gradient square, as a cover would paint every pixel.
Gtk::Widget* nowPlayingThumbnail() {
  auto* thumb = Gtk::make_managed<Gtk::DrawingArea>();
  thumb->set_size_request(48, 48);
  thumb->signal_draw().connect([thumb](const Cairo::RefPtr<Cairo::Context>& cr) {
    auto gradient = Cairo::LinearGradient::create(0, 0, thumb->get_allocated_width(), thumb->get_allocated_height());
    gradient->add_color_stop_rgb(0, 0.8, 0.3, 0.2);
    gradient->add_color_stop_rgb(1, 0.2, 0.3, 0.8);
    widgets::roundedRectangle(cr, 0, 0, thumb->get_allocated_width(), thumb->get_allocated_height(), 8);
    cr->set_source(gradient);
    cr->fill();
    return true;
  });
  return thumb;
}

struct NowPlayingPage {
  std::shared_ptr<playback::NowPlayingIndex> index = playback::NowPlayingIndex::create();
  state::ProviderContainer container{{playback::nowPlayingIndexProvider.overrideWithValue(index)}};
  Gtk::Window window;
  Gtk::ScrolledWindow* scroller = nullptr;
  playback::WaveformSeekBar* seekBar = nullptr;
  Gtk::Label* positionText = nullptr;
  Gtk::Label* durationText = nullptr;
  std::shared_ptr<playback::MpvPlayer> player;
  std::vector<playback::Subscription> subscriptions;
  bool feedSeekRow = false;
  NowPlayingClock::time_point lastPosition{};
  std::int64_t shownSecond = -1;

  NowPlayingPage() {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Xvfb's pointer rests over the window, and an overlay scrollbar's indicator under a pointer ticks
    // the frame clock on its own: the figures would count it.
    scroller->set_overlay_scrolling(false);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    for (int i = 0; i < kNowPlayingRows; ++i) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_border_width(4);
      auto* marker =
          Gtk::make_managed<playback::NowPlayingMarker>(container, "m" + std::to_string(i), 8, *nowPlayingThumbnail());
      marker->set_size_request(48, 48);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->pack_start(*Gtk::make_managed<Gtk::Label>("Track title number " + std::to_string(i), Gtk::ALIGN_START));
      texts->pack_start(*Gtk::make_managed<Gtk::Label>("Artist " + std::to_string(i), Gtk::ALIGN_START));
      row->pack_start(*marker, false, false);
      row->pack_start(*texts, true, true);
      list->pack_start(*row, false, false);
    }
    scroller->add(*list);
    page->pack_start(*scroller, true, true);

    auto* seek = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    seek->set_border_width(12);
    positionText = Gtk::make_managed<Gtk::Label>("0:00");
    durationText = Gtk::make_managed<Gtk::Label>("0:00");
    seekBar = Gtk::make_managed<playback::WaveformSeekBar>("m" + std::to_string(kNowPlayingCurrentRow), 24);
    seek->pack_start(*positionText, false, false);
    seek->pack_start(*seekBar, true, true);
    seek->pack_start(*durationText, false, false);
    page->pack_start(*seek, false, false);

    window.set_default_size(800, 600);
    window.add(*page);
    window.show_all();
    bench::waitForPaint(window);
  }

  // Plays a tone of a few minutes to libmpv's null output; the seek row hears the position once a
  // second while `feedSeekRow` is on.
  bool play(const std::string& tone) {
    std::string error;
    player = playback::MpvPlayer::create(playback::test::testPlayerLibrary(), {"null", "null"}, &error);
    if (!player) return false;
    subscriptions.push_back(player->streams.position.listen([this](microseconds position) {
      if (!feedSeekRow) return;
      const auto now = NowPlayingClock::now();
      if (now - lastPosition < std::chrono::seconds(1)) return;
      lastPosition = now;
      seekBar->setTimes(position, player->state().buffered, player->state().duration);
      const auto second = std::chrono::duration_cast<std::chrono::seconds>(position).count();
      if (second != shownSecond) {
        shownSecond = second;
        positionText->set_text(playback::playbackTimeText(position, "en"));
        durationText->set_text(playback::playbackTimeText(player->state().duration, "en"));
      }
    }));
    player->open(tone, std::nullopt, {});
    const auto deadline = NowPlayingClock::now() + std::chrono::seconds(10);
    while (!(player->state().playing && player->state().position > microseconds(0)) &&
           NowPlayingClock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    return player->state().playing;
  }

  void scrollTo(double value) {
    scroller->get_vadjustment()->set_value(value);
    bench::settleFrames(window);
  }
};

// Frames the window paints and the frame clock runs over `seconds`, and the pixels painted.
struct FrameCount {
  double painted = 0;
  double clockFrames = 0;
  double pixels = 0;
};

FrameCount countFrames(Gtk::Window& window, double seconds) {
  FrameCount count;
  auto drawn = window.signal_draw().connect(
      [&count](const Cairo::RefPtr<Cairo::Context>& cr) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cr->get_clip_extents(x1, y1, x2, y2);
        ++count.painted;
        count.pixels += (x2 - x1) * (y2 - y1);
        return false;
      },
      false);
  auto clock = window.get_frame_clock();
  const gulong cycles = g_signal_connect_swapped(clock->gobj(), "after-paint", G_CALLBACK(+[](double* frames) { ++*frames; }),
                                                 &count.clockFrames);
  runFor(seconds);
  g_signal_handler_disconnect(clock->gobj(), cycles);
  drawn.disconnect();
  return count;
}

void BM_NowPlayingWhilePlaying(benchmark::State& state) {
  if (!bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  const std::string tone = std::string(g_get_tmp_dir()) + "/corvanta-bench-now-playing-tone.ogg";
  if (!g_file_test(tone.c_str(), G_FILE_TEST_EXISTS) &&
      !playback::test::makeMedia("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 -ac 2 -c:a libvorbis", tone)) {
    state.SkipWithError("ffmpeg could not make the tone");
    return;
  }
  NowPlayingPage page;
  if (!page.play(tone)) {
    state.SkipWithError("libmpv did not play");
    return;
  }
  const std::string current = "m" + std::to_string(kNowPlayingCurrentRow);
  constexpr double kSeconds = 3;
  constexpr int kCpuTurns = 3;
  for (auto _ : state) {
    // The current row visible: the bars alone move.
    page.index->update(playback::NowPlayingReading{current, true});
    page.scrollTo(0);
    runFor(0.3);
    const FrameCount visible = countFrames(page.window, kSeconds);

    // The current row scrolled out of view.
    auto adjustment = page.scroller->get_vadjustment();
    page.scrollTo(adjustment->get_upper() - adjustment->get_page_size());
    runFor(0.3);
    const FrameCount offscreen = countFrames(page.window, kSeconds);

    // Playing, the seek row told the position: with the current row on screen, then with none, in
    // turns, so that the machine's other load weighs on both alike.
    page.feedSeekRow = true;
    page.scrollTo(0);
    double cpuMarker = 0;
    double cpuNone = 0;
    for (int turn = 0; turn < kCpuTurns; ++turn) {
      page.index->update(playback::NowPlayingReading{current, true});
      bench::settleFrames(page.window);
      runFor(0.3);
      double cpu = processCpuMs();
      runFor(kSeconds);
      cpuMarker += processCpuMs() - cpu;
      page.index->update(playback::NowPlayingReading{"elsewhere", true});
      bench::settleFrames(page.window);
      runFor(0.3);
      cpu = processCpuMs();
      runFor(kSeconds);
      cpuNone += processCpuMs() - cpu;
    }
    page.feedSeekRow = false;

    state.SetIterationTime((2 + 2 * kCpuTurns) * kSeconds);
    state.counters["frames_per_s"] = visible.painted / kSeconds;
    state.counters["drawn_px"] = visible.painted > 0 ? visible.pixels / visible.painted : 0;
    state.counters["offscreen_frames_per_s"] = offscreen.clockFrames / kSeconds;
    state.counters["cpu_marker_pct"] = cpuMarker / (kCpuTurns * kSeconds * 10);
    state.counters["cpu_none_pct"] = cpuNone / (kCpuTurns * kSeconds * 10);
    state.counters["cpu_ratio"] = cpuNone > 0 ? cpuMarker / cpuNone : 0;
  }
}
BENCHMARK(BM_NowPlayingWhilePlaying)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
