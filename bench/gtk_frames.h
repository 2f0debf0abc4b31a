#pragma once

// Frame helpers of the benchmarks that draw real GTK widgets (run them under xvfb-run).

#include <gtkmm.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace corvanta::bench {

// CPU time of the calling (main) thread in ms: what building, laying out and painting cost, without
// the waits for the X server and the other processes of a busy machine.
inline double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Whether GTK could open the display (once per process).
inline bool displayReady() {
  static const bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ready;
}

// Runs every main-loop source that is ready now.
inline void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Spins the main loop until the window has painted a frame.
inline void waitForPaint(Gtk::Window& window) {
  int painted = 0;
  auto connection = window.get_frame_clock()->signal_paint().connect([&] { ++painted; }, true);
  window.queue_draw();
  while (painted == 0) g_main_context_iteration(nullptr, TRUE);
  connection.disconnect();
}

// One frame of work done at once: layout, then paint of everything that changed.
inline void renderNow(Gtk::Window& window) {
  gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(window.get_window()->gobj(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  drainMainLoop();
}

// Frames as GTK's frame clock runs them, back to back until nothing is left to do: each step runs
// what the main loop has ready, then the layout phase (the frame clock's "layout" signal, where the
// toplevel's idle sizer validates styles and then sizes what asks for it), then the paint of what
// changed. GTK gives a widget its first style in that layout phase, and the style update may queue
// another layout: stopping after one step would leave that owed frame out of the figure. A step in
// which no widget was styled, allocated or drawn ends it; at most `maxSteps`. No wait for the frame
// clock's next tick is spent. Returns the number of steps run.
inline int settleFrames(Gtk::Window& window, int maxSteps = 5) {
  static const guint kStyled = g_signal_lookup("style-updated", GTK_TYPE_WIDGET);
  static const guint kAllocated = g_signal_lookup("size-allocate", GTK_TYPE_WIDGET);
  int work = 0;
  const GSignalEmissionHook count = [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
    ++*static_cast<int*>(data);
    return TRUE;
  };
  const gulong styled = g_signal_add_emission_hook(kStyled, 0, count, &work, nullptr);
  const gulong allocated = g_signal_add_emission_hook(kAllocated, 0, count, &work, nullptr);
  // Every paint of a GTK 3 window goes through its toplevel's draw.
  auto drawn = window.signal_draw().connect(
      [&work](const Cairo::RefPtr<Cairo::Context>&) {
        ++work;
        return false;
      },
      false);
  int steps = 0;
  while (steps < maxSteps) {
    ++steps;
    work = 0;
    drainMainLoop();
    if (auto clock = window.get_frame_clock()) g_signal_emit_by_name(clock->gobj(), "layout");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window.get_window()->gobj(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (work == 0) break;
  }
  drawn.disconnect();
  g_signal_remove_emission_hook(kAllocated, allocated);
  g_signal_remove_emission_hook(kStyled, styled);
  return steps;
}

// The q-quantile (0 to 1) of frame times, in whatever order they come; 0 for none.
inline double quantile(std::vector<double> frames, double q) {
  if (frames.empty()) return 0;
  std::sort(frames.begin(), frames.end());
  return frames[std::min(frames.size() - 1, static_cast<std::size_t>(q * static_cast<double>(frames.size())))];
}

}  // namespace corvanta::bench
