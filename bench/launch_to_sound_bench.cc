// Launch to sound, as a returning user hears it (run under xvfb-run and dbus-run-session, with
// pulseaudio installed):
//
//   BM_LaunchToSound  the bench's bundle (bench-bundle/corvanta_desktop), signed in to the stand-in's
//       demo account with a saved queue of one of its songs, that song in the offline cache and Home's
//       snapshot stored by an earlier start: from spawning the process to the first sample above
//       silence at the monitor of a null sink of a sound server of the bench's own. The bench presses
//       Play on the mini player as the user would, with a pointer click through the X test extension
//       at the button's place, as soon as the button shows (its accent circle and glyph painted there).
//       Beside it, alternated start for start in the same run, the engine's floor: libmpv alone
//       playing the same file from a fresh process of corvanta_bench_bare_window --play (no mpv
//       program is installed here, so the floor is a minimal program on libmpv, which does not read
//       mpv's configuration either).
//         median_ms           the program's launch to sound (median)
//         floor_ms            libmpv alone, spawn to sound (median)
//         ratio               median_ms / floor_ms; goal at most 2.0
//         pressable_ms        spawn to the moment the bench pressed Play (median)
//         press_to_sound_ms   the press to sound (median)
//
// The button's place is found once, in the first start (not timed): the mini player's accent disk,
// the lowest one in the window. The sound is read in fragments of 5 ms; both sides pay the same
// delay of the monitor.
//
// Measured on the machine shared with seven other builds (load 15 to 27 on 8 cores), two runs each:
// before the splash came ahead of the player library, ratio 3.35 and 2.72 (floor 622 and 621 ms,
// pressable at 1626 and 1378 ms); after, 3.55 and 2.13 (floor 461 and 889 ms, pressable at 1346 and
// 1618 ms). The press is the later half: Home's first paint waits for libmpv's load, the media
// session and the session read (the cold start's table). With the application's first page ahead of
// libmpv's load (which now starts once that page has painted), at loads of 6 to 10 in three runs:
// ratio 2.76, 2.76 and 2.65 (floor 274, 326 and 515 ms, pressable at 573, 637 and 963 ms), against
// 2.57 and 2.91 of the build before in the same hour; the press comes sooner, then waits for the
// library and the media session (press to sound 173 to 412 ms).
// On six quiet cores (load 2): ratio 2.64, 2.64 and 2.57 (floor 236 to 239 ms, pressable at 471 to
// 486 ms, press to sound 136 to 158 ms).
// With the application library loaded beside the toolkit's theme (the cold start's table), alternated
// with the build before on four quiet cores, before | after: 708 and 692 ms | 685 and 637 ms (ratio
// 2.58 and 2.73 | 2.53 and 2.61; pressable at 553 and 530 | 518 and 482 ms). libmpv loaded beside the
// first page instead (from the splash's first frame) was tried again: press to sound fell to 70 ms,
// but the signed-in frame came 200 ms later (the page's thread starts and module openings wait for
// that load), and launch to sound rose to 741 and 783 ms.
// With libmpv's built-in scripts (statistics, console, conditional profiles) no longer started either,
// before both changes | after: 686 and 650 ms | 634 and 608 ms (ratio 2.37 and 2.57 | 2.40 and 2.52,
// floor 241 to 290 ms; pressable at 534 | 488 and 463 ms).

#include <benchmark/benchmark.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <pulse/simple.h>

#include "bench/program_runs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace launch_to_sound_bench {

using namespace bench_program;

// The monitor of the bench's null sink, read on a thread of its own: when each fragment with a
// sample above silence arrived.
class SinkListener {
 public:
  explicit SinkListener(std::string server) : server_(std::move(server)) {
    thread_ = std::thread([this] { run(); });
  }
  ~SinkListener() {
    stop_ = true;
    thread_.join();
  }
  bool listening() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return started_ || failed_; });
    return started_;
  }
  // The arrival of the first loud fragment after `since`, or nothing within `seconds`.
  std::optional<Clock::time_point> soundAfter(Clock::time_point since, double seconds) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> found;
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      for (auto t : loud_)
        if (t > since) return (found = t).has_value();
      return false;
    });
    return found;
  }
  // Waits until no fragment was loud for `quiet` seconds (at most `seconds`).
  bool silent(double quiet, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      {
        std::lock_guard lock(mutex_);
        if (loud_.empty() || Clock::now() - loud_.back() > std::chrono::duration<double>(quiet)) {
          loud_.clear();
          return true;
        }
      }
      g_usleep(20 * 1000);
    }
    return false;
  }

 private:
  void run() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    constexpr std::size_t kFrames = 240;  // 5 ms
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = kFrames * sizeof(int16_t);
    int error = 0;
    pa_simple* stream = pa_simple_new(server_.c_str(), "corvanta-bench", PA_STREAM_RECORD, "null.monitor", "launch to sound",
                                      &spec, nullptr, &attributes, &error);
    {
      std::lock_guard lock(mutex_);
      (stream ? started_ : failed_) = true;
    }
    changed_.notify_all();
    if (!stream) return;
    int16_t samples[kFrames];
    while (!stop_) {
      if (pa_simple_read(stream, samples, sizeof samples, &error) < 0) break;
      const auto now = Clock::now();
      // Above -60 dBFS: decoders may begin with a few samples of rounding noise.
      const bool loud = std::any_of(std::begin(samples), std::end(samples), [](int16_t s) { return std::abs(s) > 32; });
      if (!loud) continue;
      {
        std::lock_guard lock(mutex_);
        if (loud_.size() > 4096) loud_.erase(loud_.begin(), loud_.begin() + 2048);
        loud_.push_back(now);
      }
      changed_.notify_all();
    }
    pa_simple_free(stream);
  }

  std::string server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false, failed_ = false;
  std::vector<Clock::time_point> loud_;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The window's pixels, or empty when it is not viewable.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture pictureOf(Display* display, Window window) {
  Picture picture;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return picture;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF),
                                                                          int(p & 0xFF)};
    }
  XDestroyImage(image);
  return picture;
}

// The Play button as the first start showed it: the centre of its disk in the window, the disk's
// colour, and which points of its middle the glyph covered.
struct PlayButton {
  int x = 0, y = 0;
  Rgb disk;
  std::vector<bool> glyph;  // 21 x 21 points around the centre
};

constexpr int kGlyphHalf = 10;

// The accent disk of the mini player's Play button (40 px across): of the disks of an accent colour
// in the window, the lowest. The accent is the dark or the light theme's.
std::optional<PlayButton> findPlayButton(const Picture& picture) {
  const Rgb accents[] = {{0xFF, 0x5A, 0x98}, {0xB9, 0x22, 0x60}};
  std::optional<PlayButton> best;
  for (const Rgb& accent : accents) {
    std::vector<char> seen(picture.pixels.size(), 0);
    for (int y0 = 0; y0 < picture.height; ++y0)
      for (int x0 = 0; x0 < picture.width; ++x0) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * picture.width + x0;
        if (seen[i0] || !near(picture.pixels[i0], accent, 12)) continue;
        // One region of the accent colour: its box and its size.
        int minX = x0, maxX = x0, minY = y0, maxY = y0, count = 0;
        std::vector<std::pair<int, int>> stack{{x0, y0}};
        seen[i0] = 1;
        while (!stack.empty()) {
          auto [x, y] = stack.back();
          stack.pop_back();
          ++count;
          minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
            const std::size_t n = static_cast<std::size_t>(ny) * picture.width + nx;
            if (seen[n] || !near(picture.pixels[n], accent, 12)) continue;
            seen[n] = 1;
            stack.push_back({nx, ny});
          }
        }
        const int w = maxX - minX + 1, h = maxY - minY + 1;
        const double fill = static_cast<double>(count) / (w * h);
        // A disk fills π/4 of its box; the glyph takes a little of it.
        if (w < 36 || w > 44 || h < 36 || h > 44 || fill < 0.55 || fill > 0.82) continue;
        const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        if (best && cy <= best->y) continue;
        PlayButton button{cx, cy, accent, {}};
        for (int dy = -kGlyphHalf; dy <= kGlyphHalf; ++dy)
          for (int dx = -kGlyphHalf; dx <= kGlyphHalf; ++dx)
            button.glyph.push_back(!near(picture.at(cx + dx, cy + dy), accent, 40));
        best = button;
      }
  }
  return best;
}

// Whether the button shows at its place as the first start showed it: the disk's ring in its
// colour and the glyph at nearly every point it covered then.
bool playButtonShows(Display* display, Window window, const PlayButton& button) {
  constexpr int kBox = 2 * 20 + 1;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  if (button.x + 20 >= attributes.width || button.y + 20 >= attributes.height) return false;
  XImage* image = XGetImage(display, window, button.x - 20, button.y - 20, kBox, kBox, AllPlanes, ZPixmap);
  if (!image) return false;
  auto at = [&](int dx, int dy) {
    const unsigned long p = XGetPixel(image, 20 + dx, 20 + dy);
    return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  };
  bool ring = true;
  for (int k = 0; k < 16 && ring; ++k) {
    const double angle = k * M_PI / 8;
    ring = near(at(static_cast<int>(std::lround(16 * std::cos(angle))), static_cast<int>(std::lround(16 * std::sin(angle)))),
                button.disk, 24);
  }
  int agree = 0, total = 0;
  std::size_t i = 0;
  for (int dy = -kGlyphHalf; dy <= kGlyphHalf; ++dy)
    for (int dx = -kGlyphHalf; dx <= kGlyphHalf; ++dx, ++i) {
      ++total;
      agree += (!near(at(dx, dy), button.disk, 40)) == button.glyph[i];
    }
  XDestroyImage(image);
  return ring && agree >= total * 95 / 100;
}

// A left click as a mouse makes it, at `x`, `y` of `window`.
void click(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, 100);
  XSync(display, False);
}

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_LaunchToSound(benchmark::State& state) {
  const std::string desktop = inBuildTree("bench-bundle/corvanta_desktop");
  const std::string service = inBuildTree("bin/corvanta_dev_service");
  const std::string bare = selfDir() + "/corvanta_bench_bare_window";
  gchar* pulseaudio = g_find_program_in_path("pulseaudio");
  const std::string pulse = pulseaudio ? pulseaudio : "";
  g_free(pulseaudio);
  Display* display = XOpenDisplay(nullptr);
  int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
  if (desktop.empty() || service.empty() || pulse.empty() || !display ||
      !XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) {
    state.SkipWithError("needs the bench's bundle, the stand-in, pulseaudio and a display with the X test extension");
    if (display) XCloseDisplay(display);
    return;
  }
  gchar* made = g_dir_make_tmp("corvanta-bench-sound-XXXXXX", nullptr);
  const std::string root = made ? made : "";
  g_free(made);
  NullSink nullSink = startNullSink(pulse, root);
  const std::string& socket = nullSink.socket;
  const std::vector<std::string>& soundEnv = nullSink.env;
  auto stand = startStandIn(service);
  const int port = CORVANTA_BENCH_SERVICE_PORT;
  const std::string baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v1";
  const std::string profile = root + "/profile";
  const std::string song = root + "/song";
  std::optional<SeededProfile> seeded;
  waitFor(10, [&] { return (seeded = seedProfile(baseUrl, profile, song)).has_value() || !stand->alive(); });
  std::unique_ptr<SinkListener> sink;
  if (waitFor(10, [&] { return std::filesystem::exists(socket); })) sink = std::make_unique<SinkListener>("unix:" + socket);
  auto end = [&] {
    sink.reset();
    stand.reset();
    nullSink.daemon.reset();
    XCloseDisplay(display);
    std::filesystem::remove_all(root);
  };
  if (!seeded || !sink || !sink->listening()) {
    state.SkipWithError("the sound server or the stand-in did not start (is the bench's port taken?)");
    return end();
  }
  // The song in the offline cache, complete, as after its download.
  const std::filesystem::path data = std::filesystem::path(profile) / "data" / CORVANTA_BENCH_APPLICATION_ID;
  const std::filesystem::path cached = data / "offline-media" / seeded->userId / (seeded->mediaId + ".media");
  std::filesystem::create_directories(cached.parent_path());
  std::filesystem::copy_file(song, cached);

  std::vector<std::string> appEnv = soundEnv;
  for (const auto& [name, dir] : {std::pair{"XDG_DATA_HOME=", "/data"}, {"XDG_CACHE_HOME=", "/cache"},
                                  {"XDG_CONFIG_HOME=", "/config"}})
    appEnv.push_back(name + profile + dir);

  // The first start stores Home's snapshot and shows where Play is; it is not timed.
  std::optional<PlayButton> button;
  {
    Child app({desktop}, appEnv);
    Window window = 0;
    std::optional<PlayButton> last;
    int same = 0;
    waitFor(60, [&] {
      if (!window) window = windowOf(display, app.pid());
      if (!window) return false;
      auto found = findPlayButton(pictureOf(display, window));
      same = found && last && found->x == last->x && found->y == last->y ? same + 1 : 0;
      last = found;
      // The same place over a second of looks, with Home's snapshot stored.
      return same >= 10 && std::filesystem::exists(data / "home-snapshots");
    });
    if (same >= 10) button = last;
  }
  if (!button || !std::filesystem::exists(cached)) {
    state.SkipWithError(button ? "the first start dropped the cached song" : "the first start showed no Play button");
    return end();
  }
  sink->silent(0.3, 10);

  std::vector<double> launch, floor, pressable, pressToSound;
  // The program's start and the floor's, in turn; which goes first alternates.
  auto runProgram = [&]() -> bool {
    const auto started = Clock::now();
    Child app({desktop}, appEnv);
    Window window = 0;
    std::optional<Clock::time_point> pressed;
    const auto deadline = started + std::chrono::seconds(30);
    while (Clock::now() < deadline && !pressed) {
      if (!window) window = windowOf(display, app.pid());
      if (window && playButtonShows(display, window, *button)) {
        click(display, window, button->x, button->y);
        pressed = Clock::now();
        break;
      }
      g_usleep(1000);
    }
    if (!pressed) return false;
    const auto heard = sink->soundAfter(*pressed, 20);
    if (!heard) return false;
    launch.push_back(msBetween(started, *heard));
    pressable.push_back(msBetween(started, *pressed));
    pressToSound.push_back(msBetween(*pressed, *heard));
    return true;
  };
  auto runFloor = [&]() -> bool {
    const auto started = Clock::now();
    Child alone({bare, "--play", song}, soundEnv);
    const auto heard = sink->soundAfter(started, 20);
    if (!heard) return false;
    floor.push_back(msBetween(started, *heard));
    return true;
  };
  int round = 0;
  for (auto _ : state) {
    const bool programFirst = round++ % 2 == 0;
    bool ok = true;
    for (int turn = 0; turn < 2 && ok; ++turn) {
      ok = (turn == 0) == programFirst ? runProgram() : runFloor();
      if (!ok) state.SkipWithError(((turn == 0) == programFirst ? "the program's Play gave no sound"
                                                                : "libmpv alone gave no sound"));
      else sink->silent(0.3, 10);
    }
    if (!ok) break;
    state.SetIterationTime(launch.back() / 1000);
  }
  if (!state.error_occurred()) {
    state.counters["median_ms"] = median(launch);
    state.counters["floor_ms"] = median(floor);
    state.counters["ratio"] = median(launch) / median(floor);
    state.counters["pressable_ms"] = median(pressable);
    state.counters["press_to_sound_ms"] = median(pressToSound);
  }
  end();
}
BENCHMARK(BM_LaunchToSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace launch_to_sound_bench
