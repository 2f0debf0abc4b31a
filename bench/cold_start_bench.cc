// Cold start of the whole program under a real X display (run under xvfb-run and dbus-run-session):
// from spawning a process to the first map of its window, which the runner does on the root view's
// first frame. Side by side:
//
//   BM_ColdStartDesktop     corvanta_desktop, the application library and its start-up sequence
//   BM_ColdStartBareWindow  a bare GTK window in a fresh process of a program that links only GTK
//                           (corvanta_bench_bare_window, beside this program)
//   BM_LoadPlayerLibrary    a fresh process of that program that only opens libmpv and exits
//   BM_BareWindowWithPlayer a bare GTK window of that program that opens libmpv first
//   BM_BareWindowWithPlayerAndLibrary
//                           the same window, which also loads the application library (the bundle's
//                           lib/libcorvanta_app.so) as the engine does, and runs none of it: what
//                           loading the library and its dependencies alone adds to the first frame
//   BM_ColdStartSignedIn    corvanta_desktop with a stored session of the stand-in's demo account and
//                           Home's snapshot of an earlier start, until the signed-in frame first
//                           paints (its app bar's brand mark shows)
//
// Goals: BM_ColdStartDesktop at most 1.15 x, BM_ColdStartSignedIn at most 1.5 x the bare window with
// the player. On a shared machine the time of a start moves with the load from one second to the
// next, so these two time a bare window with the player in the same iteration, start for start, the
// order alternating: counter "ratio" is the median of their own starts over the median of those
// (counter "bare_ms"). The others report "ratio" against BM_BareWindowWithPlayer when it ran first
// in the run.
// corvanta_desktop is found beside this program's build tree (bundle/), or at
// $CORVANTA_DESKTOP; the stand-in service beside it (bin/). The signed-in start runs the bench's own
// bundle (bench-bundle/), built for the stand-in on CORVANTA_BENCH_SERVICE_PORT whatever service the
// build is for.
//
// Where a returning user's start goes: the signed-in start of BM_ColdStartSignedIn, step by step, on
// the main thread (thread CPU, and the wall clock when the step ended, from spawning the process;
// medians of the starts of one run with the steps marked in the code). "before": the splash showed
// before the player library was asked for, the main thread then waited for libmpv's load (started by
// the runner after the first frame), the media session, and only then the root view (measured on the
// machine shared with seven other builds at a load of 20 to 27 on 8 cores); "after": the root view
// comes right after the splash, and libmpv loads on a worker once the application's first page has
// painted, the media session after it (12 starts at a load of 11; the bench's median 484 ms against
// a bare window with the player of 265 ms).
//
//   step                                              before: CPU ms  ends at    after: CPU ms  ends at
//   process start to the start-up sequence: the            197     274 ms            170     197 ms
//     runner's libraries, the toolkit's start, loading the application library (130,000 of its
//     relocations are its widgets' vtable entries against gtkmm, ~80 ms), its static initialisers
//   binding, the stored appearance and the catalogue,        49     370 ms             35     232 ms
//     theme CSS and the splash
//   = first frame: the window maps with the splash                  370 ms                    232 ms
//   the player library: libmpv and its 228 libraries          4     630 ms         (after the first page,
//     (before: the main thread waits for the loader thread, idle)                  on a worker, ~250 ms)
//   media session: mpv created and initialised, the audio    28     708 ms         (after the library;
//     handler, the media bridge                                                    ~50 ms)
//   providers, root view                                     10     717 ms             16     248 ms
//   the session read (keyring, then the file) until the      24     821 ms              9     265 ms
//     sign-in state says signed in
//   the shell and Home built from the snapshot               19     856 ms             25     290 ms
//   first layout, map and paint of the signed-in frame     162    1098 ms            171     478 ms
//   = the signed-in frame painted (main thread CPU)         527    1098 ms            426     478 ms
//
// The bare window with the player spends the same libmpv load and toolkit start-up on its main thread
// and nothing else. libmpv's load beside the application's own start was tried and measured slower
// (ratio 2.1 to 2.5): for its quarter of a second it holds the dynamic loader's locks, and the start
// takes them many times on its own threads and others: a thread's first C++ object with a destructor
// (the formatters' and text drawing's per-thread caches, since kept under thread keys), each new
// thread (the shared workers, since started with their pool; Pango's font matching; GIO's tasks), a
// GIO module (the proxy resolver of the first request), and the keyring's answer came only after the
// load. So the application's first page comes first and a command that needs the media session
// before it started waits for it (the mini player's Play then plays). What remains on the path to
// the signed-in frame is its own layout and paint (width requests through every shelf, the icons'
// SVGs decoded by GTK ~20 ms, Pango's font matching, the avatar) and the application library's
// relocations. Shelf artwork, shelves below the fold, the tray (1 s after the first frame), the
// MPRIS name and the update check come after that paint.
// Ratios of BM_ColdStartSignedIn in runs of this order, on the machine shared with four other
// helpers' builds: 1.45 and 1.48 at a load of 5 to 6; 1.62, 1.76, 1.83, 2.06 and 2.10 at 6 to 11
// (the build before: 2.42 and 2.42 at 5 to 7); on six quiet cores (load 2) 1.87, 1.67 and 1.71, the bare
// window with the player at 193 to 205 ms and this start at 331 to 381 ms. The start is more of the main thread's own work than
// the bare window's, so its ratio grows with the load; BM_ColdStartDesktop stayed at 0.75 to 1.08.
//
// The steps up to the splash, timed again with marks in the runner (wall clock from spawning, main
// thread CPU in brackets; two starts each, signed in). "before": the application library loaded on
// the main thread when the view was made, after the toolkit's whole start; "after": it loads on a
// thread of its own from just after gtk_init() (the toolkit's display, arguments and GIO's modules
// opened first, libsoup linked into the runner so that its initialiser runs with the process: both
// take GModule's lock, which a load on another thread must not meet), beside the toolkit's theme.
//
//   step                                        before                      after
//   process start to main()                     35-37 ms (31)               35-54 ms (30-47)
//   bus registration                            ~9 ms                       ~9 ms
//   gtk_init and the theme (the parent startup) 45 ms (35)                  gtk_init 16-28, theme 29-35
//   the application library (the view's load)   47-70 ms (47-70)            waits 2-17 ms for the thread
//   = the splash's first frame                  167-227 ms                  135-167 ms
//   the session read (a wait on the bus)        20-37 ms                    20-37 ms
//   the signed-in frame built, laid out, painted 130-145 ms (~130)          ~same
//   = the signed-in frame painted               310-421 ms                  262-337 ms
//
// Three alternated runs on a quiet machine (load 1.5 to 5), before | after: BM_ColdStartDesktop
// 186, 205, 199 ms | 144, 154, 150 ms (ratio 0.71, 1.00, 0.96 | 0.69, 0.72, 0.73);
// BM_ColdStartSignedIn 380, 400, 363 ms | 358, 338, 384 ms (ratio 1.83, 1.94, 1.72 | 1.40, 1.55,
// 1.90; the bare window with the player at 202 to 255 ms). The signed-in start's goal of 1.5 holds in
// one run of three: what remains is the signed-in frame's own build, layout and paint, and the
// session read's wait after the splash.
//

#include <benchmark/benchmark.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libsoup/soup.h>

#include "bench/stand_in_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {
using bench_stand_in::call;

using Clock = std::chrono::steady_clock;

std::string selfPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The executable `bundle`/corvanta_desktop beside this program's build tree.
std::string findInBuildTree(const std::string& bundle) {
  std::string dir = selfPath();
  for (int up = 0; up < 3 && !dir.empty(); ++up) {
    dir = dir.substr(0, dir.rfind('/'));
    std::string candidate = dir + "/" + bundle + "/corvanta_desktop";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The baselines' program beside this one.
std::string bareWindowPath() {
  const std::string self = selfPath();
  return self.substr(0, self.rfind('/') + 1) + "corvanta_bench_bare_window";
}

std::string desktopPath() {
  if (const char* path = std::getenv("CORVANTA_DESKTOP")) return path;
  return findInBuildTree("bundle");
}

bool coldStartDisplayReady() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

GdkFilterReturn onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  if (static_cast<XEvent*>(xevent)->type == MapNotify) *static_cast<bool*>(data) = true;
  return GDK_FILTER_CONTINUE;
}

// Spawns `argv` with `extraEnv`; returns the time until a window maps (or, with `untilExit`, until
// the process ends). Negative on failure.
double timeChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool untilExit) {
  GdkWindow* root = gdk_get_default_root_window();
  bool mapped = false;
  if (!untilExit) {
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    gdk_window_add_filter(root, onRootEvent, &mapped);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char** env = g_get_environ();
  for (const auto& e : extraEnv) {
    const auto eq = e.find('=');
    env = g_environ_setenv(env, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
  }
  GPid pid = 0;
  const auto started = Clock::now();
  const bool spawned = g_spawn_async(nullptr, args.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
  g_strfreev(env);
  double seconds = -1;
  if (spawned) {
    const auto deadline = started + std::chrono::seconds(30);
    int status = 0;
    while (Clock::now() < deadline) {
      if (untilExit) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          seconds = std::chrono::duration<double>(Clock::now() - started).count();
          pid = 0;
          break;
        }
        g_usleep(200);
        continue;
      }
      gdk_display_sync(gdk_display_get_default());
      g_main_context_iteration(nullptr, FALSE);
      if (mapped) {
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {  // ended without a window
        pid = 0;
        break;
      }
      g_usleep(200);
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
  }
  if (!untilExit) gdk_window_remove_filter(root, onRootEvent, &mapped);
  return seconds;
}

// The median start of BM_BareWindowWithPlayer in this run; 0 until it ran.
double bareWithPlayerMedianMs = 0;

// Counters of a run of starts: their median, and its ratio to the bare window with the player.
void reportStarts(benchmark::State& state, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  const std::size_t n = seconds.size();
  const double medianMs = 1000 * (n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2);
  state.counters["median_ms"] = medianMs;
  if (bareWithPlayerMedianMs > 0) state.counters["ratio"] = medianMs / bareWithPlayerMedianMs;
}

std::vector<double> runTimed(benchmark::State& state, const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, bool untilExit) {
  std::vector<double> times;
  if (!untilExit && !coldStartDisplayReady()) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return times;
  }
  for (auto _ : state) {
    const double seconds = timeChild(argv, env, untilExit);
    if (seconds < 0) {
      state.SkipWithError("the child did not show a window or did not end");
      return times;
    }
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  return times;
}

// One start of the program (`program`, in seconds, negative on failure) and one of the bare window
// with the player per iteration, in alternating order; reports both medians and their ratio.
template <typename Program>
void runAlternated(benchmark::State& state, Program program) {
  std::vector<double> own, bare;
  int round = 0;
  for (auto _ : state) {
    const bool programFirst = round++ % 2 == 0;
    double seconds = -1, bareSeconds = -1;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == programFirst)
        seconds = program();
      else
        bareSeconds = timeChild({bareWindowPath(), "--with-player"}, {}, false);
    }
    if (seconds < 0 || bareSeconds < 0) {
      state.SkipWithError(seconds < 0 ? "the program's start did not finish" : "the bare window did not show");
      return;
    }
    own.push_back(seconds);
    bare.push_back(bareSeconds);
    state.SetIterationTime(seconds);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return 1000 * (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
  };
  if (own.empty()) return;
  state.counters["median_ms"] = median(own);
  state.counters["bare_ms"] = median(bare);
  state.counters["ratio"] = median(own) / median(bare);
}

// ---- the signed-in start ----

GdkFilterReturn onRootMap(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type == MapNotify) *static_cast<Window*>(data) = event->xmap.window;
  return GDK_FILTER_CONTINUE;
}

// Whether the brand mark of the frame's app bar shows near the window's top-start corner: a pixel of
// its pink tile, which neither the splash nor the sign-in screen has there.
bool brandMarkShows(Window window) {
  Display* display = gdk_x11_get_default_xdisplay();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  const int width = std::min(64, attributes.width), height = std::min(160, attributes.height);
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (!image) return false;
  bool found = false;
  for (int y = 0; y < height && !found; y += 2) {
    for (int x = 0; x < width && !found; x += 2) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      found = r > 200 && g < 130 && b > 110 && b < 200;
    }
  }
  XDestroyImage(image);
  return found;
}


std::string post(SoupSession* session, const std::string& url, const std::string& body, const std::string& token = {}) {
  return call(session, "POST", url, body, token);
}

// Marks the newest announcement seen, so the first start's "what's new" sheet does not cover the
// frame the benchmark looks for (a returning user has seen it).
void markWhatsNewSeen(SoupSession* session, const std::string& baseUrl, const std::string& token) {
  auto list = nlohmann::json::parse(call(session, "GET", baseUrl + "/engagement/announcements?locale=en", {}, token),
                                    nullptr, false);
  if (!list.is_object() || !list.contains("items") || !list["items"].is_array() || list["items"].empty()) return;
  const nlohmann::json seen = {{"whats_new_seen_id", list["items"][0].value("id", "")}};
  call(session, "PATCH", baseUrl + "/engagement/preferences", seen.dump(), token);
}


// Signs the demo account in through the stand-in's QR flow (counted as scanned at its third poll) and
// stores the session where the application reads it in the profile.
bool seedSession(const std::string& baseUrl, const std::string& profile) {
  SoupSession* session = soup_session_new();
  std::string answer = post(session, baseUrl + "/auth/telegram/qr", "{}");
  std::string challenge;
  if (!answer.empty()) challenge = nlohmann::json::parse(answer, nullptr, false).value("challenge_id", "");
  for (int poll = 0; poll < 3 && !challenge.empty(); ++poll)
    answer = post(session, baseUrl + "/auth/telegram/qr/" + challenge, R"({"device_id":"bench","platform":"linux"})");
  auto signedIn = nlohmann::json::parse(answer, nullptr, false);
  const bool ok = !challenge.empty() && signedIn.is_object() && signedIn.contains("user");
  // The terms are accepted, so the frame opens without the terms page.
  if (ok) {
    const std::string token = signedIn.value("access_token", "");
    post(session, baseUrl + "/account/forward-consent?scope=terms", R"({"text_version":1})", token);
    markWhatsNewSeen(session, baseUrl, token);
  }
  g_object_unref(session);
  if (!ok) return false;
  bench_stand_in::storeSession(std::filesystem::path(profile) / "data" / CORVANTA_BENCH_APPLICATION_ID, signedIn);
  return true;
}

// Whether the profile holds a stored Home snapshot.
bool homeSnapshotStored(const std::string& profile) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(profile, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == "snapshots.json" && it->path().parent_path().parent_path().filename() == "home-snapshots")
      return true;
  }
  return false;
}

// Starts `desktop` with `env` and returns the time until `done` holds for its mapped window (then
// ends it); negative when it does not within 30 s or the program ends first.
template <typename Done>
double startSignedIn(const std::string& desktop, const std::vector<std::string>& env, Done done) {
  GdkWindow* root = gdk_get_default_root_window();
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
  Window mapped = 0;
  gdk_window_add_filter(root, onRootMap, &mapped);
  char** childEnv = g_get_environ();
  for (const auto& e : env) {
    const auto eq = e.find('=');
    childEnv = g_environ_setenv(childEnv, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
  }
  gchar* args[] = {const_cast<gchar*>(desktop.c_str()), nullptr};
  GPid pid = 0;
  const auto started = Clock::now();
  const bool spawned = g_spawn_async(nullptr, args, childEnv, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
  g_strfreev(childEnv);
  double seconds = -1;
  int status = 0;
  while (spawned && Clock::now() < started + std::chrono::seconds(30)) {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (mapped && done(mapped)) {
      seconds = std::chrono::duration<double>(Clock::now() - started).count();
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    g_usleep(500);
  }
  gdk_window_remove_filter(root, onRootMap, &mapped);
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  return seconds;
}

void BM_ColdStartSignedIn(benchmark::State& state) {
  const std::string desktop = findInBuildTree("bench-bundle");
  const int port = CORVANTA_BENCH_SERVICE_PORT;
  const std::string baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v1";
  if (desktop.empty() || !coldStartDisplayReady()) {
    state.SkipWithError("needs the bench's bundle (bench-bundle/corvanta_desktop) and a display");
    return;
  }
  const std::string bundle = desktop.substr(0, desktop.rfind('/'));
  const std::string service = bundle.substr(0, bundle.rfind('/')) + "/bin/corvanta_dev_service";
  std::string portText = std::to_string(port);
  std::string portFlag = "--port";
  std::string servicePath = service;
  gchar* serviceArgs[] = {servicePath.data(), portFlag.data(), portText.data(), nullptr};
  GPid servicePid = 0;
  if (!g_spawn_async(nullptr, serviceArgs, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &servicePid, nullptr)) {
    state.SkipWithError("the stand-in service did not start");
    return;
  }
  gchar* profileDir = g_dir_make_tmp("corvanta-bench-XXXXXX", nullptr);
  const std::string profile = profileDir ? profileDir : "";
  g_free(profileDir);
  bool seeded = false;
  bool serviceEnded = false;
  for (int attempt = 0; attempt < 50 && !seeded && !serviceEnded && !profile.empty(); ++attempt) {
    seeded = seedSession(baseUrl, profile);
    // It ends at once when the port is taken (by another run's stand-in, say).
    if (!seeded) serviceEnded = waitpid(servicePid, nullptr, WNOHANG) == servicePid;
    if (!seeded && !serviceEnded) g_usleep(100 * 1000);
  }
  if (serviceEnded) {
    std::filesystem::remove_all(profile);
    state.SkipWithError("the stand-in service ended: is its port taken? (CORVANTA_BENCH_SERVICE_PORT)");
    return;
  }
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + profile + "/data", "XDG_CACHE_HOME=" + profile + "/cache",
                                        "XDG_CONFIG_HOME=" + profile + "/config"};
  // A returning user's start shows Home from its stored snapshot: a first start, not timed, runs
  // until Home has stored one.
  if (seeded && startSignedIn(desktop, env, [&profile](Window) { return homeSnapshotStored(profile); }) < 0) {
    state.SkipWithError("the first start stored no Home snapshot");
    seeded = false;
  }
  if (!seeded && !state.error_occurred()) state.SkipWithError("no session from the stand-in");
  if (seeded) runAlternated(state, [&] { return startSignedIn(desktop, env, brandMarkShows); });
  kill(servicePid, SIGTERM);
  waitpid(servicePid, nullptr, 0);
  if (!profile.empty()) std::filesystem::remove_all(profile);
}

void BM_ColdStartDesktop(benchmark::State& state) {
  const std::string desktop = desktopPath();
  if (desktop.empty()) {
    state.SkipWithError("corvanta_desktop not found; set CORVANTA_DESKTOP");
    return;
  }
  if (!coldStartDisplayReady()) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  runAlternated(state, [&] { return timeChild({desktop}, {}, false); });
}

void BM_ColdStartBareWindow(benchmark::State& state) { runTimed(state, {bareWindowPath()}, {}, false); }

void BM_LoadPlayerLibrary(benchmark::State& state) {
  runTimed(state, {bareWindowPath(), "--load-player"}, {}, true);
}

void BM_BareWindowWithPlayer(benchmark::State& state) {
  std::vector<double> times = runTimed(state, {bareWindowPath(), "--with-player"}, {}, false);
  reportStarts(state, times);
  if (!times.empty() && !state.error_occurred()) bareWithPlayerMedianMs = state.counters["median_ms"];
}

void BM_BareWindowWithPlayerAndLibrary(benchmark::State& state) {
  const std::string desktop = desktopPath();
  if (desktop.empty()) {
    state.SkipWithError("corvanta_desktop not found; set CORVANTA_DESKTOP");
    return;
  }
  const std::string library = desktop.substr(0, desktop.rfind('/')) + "/lib/libcorvanta_app.so";
  reportStarts(state, runTimed(state, {bareWindowPath(), "--with-player-and-library", library}, {}, false));
}

// The baseline first, so the program's starts report their ratio to it.
BENCHMARK(BM_BareWindowWithPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareWindowWithPlayerAndLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ColdStartDesktop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_ColdStartSignedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_ColdStartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LoadPlayerLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
