// What playing costs the whole program, against libmpv playing the same file alone (run under
// xvfb-run and dbus-run-session, with pulseaudio installed).
//
//   BM_PlayingAgainstLibmpvAlone  the bench's bundle (bench-bundle/corvanta_desktop), signed in to the
//       stand-in's demo account with a saved queue of one of its songs, told to play over MPRIS: the
//       song comes through the real player and the program's loopback stream proxy into a null sink
//       of a sound server of the bench's own. Its process CPU (every thread) in three states, each
//       over the CPU of corvanta_bench_bare_window --play, libmpv alone in a program without a window
//       playing the same file into the same sink, measured in the same run:
//         minimised_ratio  the window minimised (unmapped, as a window manager minimises it)
//         shown_ratio      shown 900 px wide: Home, with no queue column and nothing animated
//         marker_ratio     shown 1280 px wide: the queue column shows the current row's moving bars
//         wakeups_per_s    the program's main thread's wake-ups a second while minimised (its
//                          voluntary context switches: each wait of the main loop that ends)
//       Goals: minimised_ratio at most 1.2, shown_ratio at most 1.3, marker_ratio at most 1.6,
//       wakeups_per_s at most 10. The states are measured once the song has played for 32 s, past
//       the moment it counts as played, and so is the reference.
//   BM_LoadingAndTimeRepaints  in this process:
//         shimmer_redraws_per_s  frames a second the window paints while a page of loading
//                                placeholders (three shelves' worth) pulses; goal at most 30
//         shimmer_placeholder_steps_per_s  repaints the placeholders ask for a second, together
//         time_label_px          pixels one new second of the desktop mini player repaints, the
//                                seek bar's picture unmoved; goal at most time_label_box_px, the
//                                time's own box
//
// CPU on a shared machine is noisy: the ratios take the reference before and after the program, and
// each state is measured in two turns. libmpv alone varies by about a tenth from one 4 s window to the
// next (1.5 % to 1.8 % of a core here): each state is measured over 16 s, and the reference over the
// same stretch of the song as the three states together (over 8 s of each, the marker's ratio moved
// by 0.3 from run to run).

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libsoup/soup.h>

#include "bench/program_runs.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/widgets/small_views.h"
#include "app/widgets/artwork_tint_provider.h"
#include "bench/gtk_frames.h"
#include "core/artwork/artwork_providers.h"
#include "core/state/provider.h"
#include "features/playback/presentation/mini_player.h"
#include "l10n/localization_scope.h"

namespace playback_cpu_bench {

using namespace corvanta;
using namespace bench_program;

// CPU time of every thread of `pid`, in seconds, to the nanosecond (the scheduler's own account:
// /proc's clock ticks would be a tenth of the figure over a few seconds).
double processCpu(GPid pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

// Voluntary context switches of the main thread of `pid`.
long mainThreadSwitches(GPid pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return 0;
}

std::string mprisStatus(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.mpris.MediaPlayer2.corvanta", "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (!reply) return {};
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::string status = g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING) ? g_variant_get_string(boxed, nullptr) : "";
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return status;
}

struct Turn {
  double cpu = 0;
  double seconds = 0;
  long switches = 0;
};

Turn measure(GPid pid, double seconds) {
  const double cpu = processCpu(pid);
  const long switches = mainThreadSwitches(pid);
  const auto start = Clock::now();
  pause(seconds);
  return {processCpu(pid) - cpu, std::chrono::duration<double>(Clock::now() - start).count(),
          mainThreadSwitches(pid) - switches};
}

void BM_PlayingAgainstLibmpvAlone(benchmark::State& state) {
  const std::string desktop = inBuildTree("bench-bundle/corvanta_desktop");
  const std::string service = inBuildTree("bin/corvanta_dev_service");
  const std::string bare = selfDir() + "/corvanta_bench_bare_window";
  gchar* pulseaudio = g_find_program_in_path("pulseaudio");
  const std::string pulse = pulseaudio ? pulseaudio : "";
  g_free(pulseaudio);
  Display* display = XOpenDisplay(nullptr);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (desktop.empty() || service.empty() || pulse.empty() || !display || !bus) {
    state.SkipWithError("needs the bench's bundle, the stand-in, pulseaudio, a display and a session bus");
    if (display) XCloseDisplay(display);
    if (bus) g_object_unref(bus);
    return;
  }
  gchar* made = g_dir_make_tmp("corvanta-bench-playback-XXXXXX", nullptr);
  const std::string root = made ? made : "";
  g_free(made);
  NullSink nullSink = startNullSink(pulse, root);
  const std::string& socket = nullSink.socket;
  const std::vector<std::string>& soundEnv = nullSink.env;
  auto stand = startStandIn(service);
  const int port = CORVANTA_BENCH_SERVICE_PORT;
  const std::string baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v1";
  const std::string song = root + "/song";
  bool seeded = false;
  waitFor(10, [&] { return (seeded = seedProfile(baseUrl, root + "/profile", song).has_value()) || !stand->alive(); });
  if (!waitFor(10, [&] { return std::filesystem::exists(socket); }) || !seeded) {
    state.SkipWithError("the sound server or the stand-in did not start (is the bench's port taken?)");
  }
  constexpr double kSeconds = 16;
  // From the first state's measurement to the last: two turns of three, each after its pause.
  constexpr double kStatesSpan = 2 * (2 + 2 + 1) + 3 * kSeconds;
  constexpr double kCountedAsPlayed = 32;
  for (auto _ : state) {
    if (state.error_occurred()) break;
    auto reference = [&] {
      Child alone({bare, "--play", song}, soundEnv);
      // As far into the song as the program is when its states are measured.
      pause(kCountedAsPlayed);
      return measure(alone.pid(), kStatesSpan);
    };
    Turn ref = reference();

    const std::string profile = root + "/profile";
    std::vector<std::string> appEnv = soundEnv;
    for (const char* e : {"XDG_DATA_HOME=/data", "XDG_CACHE_HOME=/cache", "XDG_CONFIG_HOME=/config"}) {
      std::string text = e;
      appEnv.push_back(text.substr(0, text.find('=') + 1) + profile + text.substr(text.find('=') + 1));
    }
    // Core input events, so that the key the bench sends reaches the window.
    for (const char* e : {"GDK_CORE_DEVICE_EVENTS=1", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "LANG=en_US.UTF-8", "LANGUAGE=en"})
      appEnv.push_back(e);
    Turn minimised, shown, marker;
    {
      Child app({desktop}, appEnv);
      Window window = 0;
      if (!waitFor(30, [&] { return (window = windowOf(display, app.pid())) != 0; })) {
        state.SkipWithError("the program showed no window");
        break;
      }
      // The saved queue comes back paused; the shortcut Ctrl+Space plays it, as from the keyboard.
      pause(3);
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      auto ctrlSpace = [&] {
        XKeyEvent key{};
        key.display = display;
        key.window = window;
        key.root = DefaultRootWindow(display);
        key.time = CurrentTime;
        key.same_screen = True;
        key.state = ControlMask;
        key.keycode = XKeysymToKeycode(display, XK_space);
        key.type = KeyPress;
        XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
        key.type = KeyRelease;
        XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
        XSync(display, False);
        return true;
      };
      if (!waitFor(30, [&] {
            if (mprisStatus(bus) == "Playing") return true;
            ctrlSpace();
            return waitFor(3, [&] { return mprisStatus(bus) == "Playing"; });
          })) {
        state.SkipWithError(("the program did not play the saved queue (MPRIS: " + mprisStatus(bus) + ")").c_str());
        break;
      }
      // The first 30 s of listening count the song as played, once: the program records it and
      // rebuilds Home's recent shelves, a quarter of a second of work that would land in whichever
      // state is measured then. The states are measured after it.
      pause(kCountedAsPlayed);
      auto resize = [&](int width) {
        XResizeWindow(display, window, width, 720);
        XSync(display, False);
        pause(2);
      };
      for (int turn = 0; turn < 2; ++turn) {
        resize(1280);
        Turn t = measure(app.pid(), kSeconds / 2);
        marker.cpu += t.cpu, marker.seconds += t.seconds;
        resize(900);
        t = measure(app.pid(), kSeconds / 2);
        shown.cpu += t.cpu, shown.seconds += t.seconds;
        XUnmapWindow(display, window);
        XSync(display, False);
        pause(1);
        t = measure(app.pid(), kSeconds / 2);
        minimised.cpu += t.cpu, minimised.seconds += t.seconds, minimised.switches += t.switches;
        XMapWindow(display, window);
        XSync(display, False);
      }
    }
    const Turn after = reference();
    ref.cpu += after.cpu, ref.seconds += after.seconds;
    const double refRate = ref.cpu / ref.seconds;
    auto ratio = [&](const Turn& t) { return refRate > 0 ? (t.cpu / t.seconds) / refRate : 0; };
    state.SetIterationTime(2 * kStatesSpan + 3 * kSeconds);
    state.counters["reference_pct"] = 100 * refRate;
    state.counters["minimised_ratio"] = ratio(minimised);
    state.counters["shown_ratio"] = ratio(shown);
    state.counters["marker_ratio"] = ratio(marker);
    state.counters["wakeups_per_s"] = static_cast<double>(minimised.switches) / minimised.seconds;
  }
  stand.reset();
  nullSink.daemon.reset();
  XCloseDisplay(display);
  g_object_unref(bus);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PlayingAgainstLibmpvAlone)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// ---- in this process ----

async::Task<artwork::ArtworkFile> noArtwork() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> noTint() { co_return std::nullopt; }

// Frames painted and the area they painted while `seconds` pass on the main loop.
std::pair<int, double> paintsOver(Gtk::Window& window, double seconds, const std::function<void()>& during = {}) {
  int frames = 0;
  double pixels = 0;
  auto drawn = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>& cr) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cr->get_clip_extents(x1, y1, x2, y2);
        ++frames;
        pixels += (x2 - x1) * (y2 - y1);
        return false;
      },
      false);
  if (during) during();
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    bench::drainMainLoop();
    g_usleep(2000);
  }
  drawn.disconnect();
  return {frames, pixels};
}

void BM_LoadingAndTimeRepaints(benchmark::State& state) {
  if (!bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  l10n::LocalizationScope scope;
  for (auto _ : state) {
    // Three shelves loading: a title bar and four tiles of artwork and caption each.
    double shimmerFrames = 0, shimmerSteps = 0;
    constexpr double kShimmerSeconds = 2;
    {
      Gtk::Window window;
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
      std::vector<widgets::PulsePlaceholder*> placeholders;
      for (int shelf = 0; shelf < 3; ++shelf) {
        placeholders.push_back(Gtk::make_managed<widgets::PulsePlaceholder>(160, 20, 8));
        page->pack_start(*placeholders.back(), false, false);
        auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        for (int tile = 0; tile < 4; ++tile) {
          auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
          placeholders.push_back(Gtk::make_managed<widgets::PulsePlaceholder>(104, 104, 12));
          column->pack_start(*placeholders.back(), false, false);
          placeholders.push_back(Gtk::make_managed<widgets::PulsePlaceholder>(80, 12, 8));
          column->pack_start(*placeholders.back(), false, false);
          tiles->pack_start(*column, false, false);
        }
        page->pack_start(*tiles, false, false);
      }
      window.set_default_size(800, 600);
      window.add(*page);
      window.show_all();
      bench::waitForPaint(window);
      int stepsBefore = 0;
      for (auto* p : placeholders) stepsBefore += p->stepsAsked();
      const auto [frames, pixels] = paintsOver(window, kShimmerSeconds);
      int steps = -stepsBefore;
      for (auto* p : placeholders) steps += p->stepsAsked();
      shimmerFrames = frames / kShimmerSeconds;
      shimmerSteps = steps / kShimmerSeconds;
    }

    // One new second of the desktop mini player, on an hour-long item: the seek bar's picture stays.
    double timePixels = 0, timeBox = 0;
    {
      state::ProviderContainer container(
          {artwork::mediaArtworkFileProvider.overrideWith([](state::Ref&, const artwork::MediaArtworkKey&) { return noArtwork(); }),
           widgets::mediaArtworkTintProvider.overrideWith([](state::Ref&, const widgets::ArtworkTintKey&) { return noTint(); })});
      playback::MiniPlayerInputs inputs;
      inputs.desktop = true;
      auto* host = Gtk::make_managed<playback::MiniPlayerHost>(container, std::string("u1"), inputs, playback::PlaybackCommands{});
      auto at = [](std::chrono::seconds position) {
        playback::PlaybackState::Fields f;
        f.current = library::MediaItem({.id = "m1", .title = "Golden Hour", .artist = "Ava", .kind = library::MediaKind::audio});
        f.position = position;
        f.duration = std::chrono::seconds(3600);
        return playback::PlaybackState(f);
      };
      Gtk::Window window;
      window.set_default_size(1000, 120);
      window.add(*host);
      window.show_all();
      host->present(at(std::chrono::seconds(69)));
      bench::waitForPaint(window);
      bench::settleFrames(window);
      paintsOver(window, 1.2);  // the seek bar's first paints are behind it
      Gtk::Widget* position = host->miniPlayer()->part("position");
      timeBox = position->get_allocated_width() * position->get_allocated_height();
      timePixels = paintsOver(window, 0.3, [&] { host->present(at(std::chrono::seconds(70))); }).second;
    }
    state.SetIterationTime(kShimmerSeconds + 1.5);
    state.counters["shimmer_redraws_per_s"] = shimmerFrames;
    state.counters["shimmer_placeholder_steps_per_s"] = shimmerSteps;
    state.counters["time_label_px"] = timePixels;
    state.counters["time_label_box_px"] = timeBox;
  }
}
BENCHMARK(BM_LoadingAndTimeRepaints)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace playback_cpu_bench
