// Cold start of the whole program under a real X display (run under xvfb-run and dbus-run-session):
// from spawning a process to the first map of its window, which the runner does on the root view's
// first frame. Side by side:
//
//   BM_ColdStartDesktop     corvanta_desktop, the application library and its start-up sequence
//   BM_ColdStartBareWindow  a bare gtkmm window in a fresh process (this program, re-run as a child)
//   BM_LoadPlayerLibrary    a fresh process that only opens libmpv and exits
//   BM_BareWindowWithPlayer a bare gtkmm window that opens libmpv first
//
// Goal: BM_ColdStartDesktop at most 1.5 x (BM_ColdStartBareWindow + BM_LoadPlayerLibrary).
// corvanta_desktop is found beside this program's build tree (bundle/), or at $CORVANTA_DESKTOP.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kChildVariable = "CORVANTA_BENCH_CHILD";

void openPlayerLibrary() {
  for (const char* name : {"libmpv.so", "libmpv.so.2", "libmpv.so.1"}) {
    if (dlopen(name, RTLD_NOW | RTLD_LOCAL)) return;
  }
  std::_Exit(3);
}

// The bench's own children, started by re-running this program with CORVANTA_BENCH_CHILD set.
[[noreturn]] void runChild(const std::string& kind) {
  if (kind == "load-player") {
    openPlayerLibrary();
    std::_Exit(0);
  }
  if (kind == "bare-window-with-player") openPlayerLibrary();
  auto app = Gtk::Application::create("org.corvanta.bench.bare", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_default_size(1280, 720);
  window.set_title("bare");
  std::_Exit(app->run(window));
}

struct ChildHook {
  ChildHook() {
    if (const char* kind = std::getenv(kChildVariable)) runChild(kind);
  }
} childHook;

std::string selfPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string desktopPath() {
  if (const char* path = std::getenv("CORVANTA_DESKTOP")) return path;
  std::string dir = selfPath();
  for (int up = 0; up < 3 && !dir.empty(); ++up) {
    dir = dir.substr(0, dir.rfind('/'));
    std::string candidate = dir + "/bundle/corvanta_desktop";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool displayReady() {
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

void runTimed(benchmark::State& state, const std::vector<std::string>& argv, const std::vector<std::string>& env,
              bool untilExit) {
  if (!untilExit && !displayReady()) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    const double seconds = timeChild(argv, env, untilExit);
    if (seconds < 0) {
      state.SkipWithError("the child did not show a window or did not end");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_ColdStartDesktop(benchmark::State& state) {
  const std::string desktop = desktopPath();
  if (desktop.empty()) {
    state.SkipWithError("corvanta_desktop not found; set CORVANTA_DESKTOP");
    return;
  }
  runTimed(state, {desktop}, {}, false);
}

void BM_ColdStartBareWindow(benchmark::State& state) {
  runTimed(state, {selfPath()}, {std::string(kChildVariable) + "=bare-window"}, false);
}

void BM_LoadPlayerLibrary(benchmark::State& state) {
  runTimed(state, {selfPath()}, {std::string(kChildVariable) + "=load-player"}, true);
}

void BM_BareWindowWithPlayer(benchmark::State& state) {
  runTimed(state, {selfPath()}, {std::string(kChildVariable) + "=bare-window-with-player"}, false);
}

BENCHMARK(BM_ColdStartDesktop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ColdStartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LoadPlayerLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareWindowWithPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
