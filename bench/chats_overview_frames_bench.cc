// The chats overview under a real X display (run under xvfb-run) with 20,000 chats with summaries:
// the main loop's work per frame while typing a query and while scrolling the list. Each frame is
// the change (a keystroke once the search delay has passed, or a scroll step) plus the layout,
// paint and every main-loop source it left ready.
//
//   BM_ChatsOverviewTypingFrames_20k  typing "j", "ja", "jaz", "jazz", then deleting back to ""
//   BM_ChatsOverviewScrollFrames_20k  scrolling down the list 120 px a frame
//
// Counters: p50_ms and p99_ms of the frames, and p99_cpu_ms, the main thread's CPU time in them.
// Goal: p99 under 16 ms.

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/chat_bench_library.h"
#include "bench/gtk_frames.h"
#include "core/async/fake_clock.h"
#include "core/state/provider.h"
#include "features/library/presentation/chats_overview.h"

namespace {

using ChatFramesClock = std::chrono::steady_clock;

constexpr int kFrameChats = 20'000;
const std::array<const char*, 8> kChatFramesTyped{"j", "ja", "jaz", "jazz", "jaz", "ja", "j", ""};

corvanta::async::Task<std::vector<corvanta::telegram_sources::TelegramChat>> chatFramesAllChats(
    std::shared_ptr<const corvanta::library::LibraryState> library) {
  co_return library->allChats();
}

// The overview in a window, its full load answered with the library's chats.
struct ChatFramesBench {
  corvanta::async::FakeClock clock;
  corvanta::async::ScopedClockOverride clockOverride{clock};
  corvanta::state::ProviderContainer container;
  std::shared_ptr<const corvanta::library::LibraryState> library =
      std::make_shared<const corvanta::library::LibraryState>(corvanta::bench::chatBenchLibrary(kFrameChats));
  Gtk::Window window;
  corvanta::library::ChatsOverview* overview = nullptr;

  ChatFramesBench() {
    corvanta::library::ChatsOverviewInputs inputs;
    inputs.library = corvanta::state::AsyncValue<corvanta::library::LibraryState>::data(*library);
    inputs.userId = "u1";
    inputs.telegramId = 77;
    auto shared = library;
    inputs.loadAllChats = [shared] { return chatFramesAllChats(shared); };
    overview = Gtk::make_managed<corvanta::library::ChatsOverview>(container, std::move(inputs));
    window.set_default_size(600, 800);
    window.add(*overview);
    window.show_all();
    while (!overview->chatsLoaded()) g_main_context_iteration(nullptr, TRUE);
    corvanta::bench::waitForPaint(window);
  }

  // The frame's main-loop work: wall time, and the CPU time of the main thread in it (without the
  // waits for the X server).
  struct Frame {
    double ms = 0;
    double cpuMs = 0;
  };

  Frame frame(const std::function<void()>& change) {
    const auto start = ChatFramesClock::now();
    const double cpuStart = corvanta::bench::threadCpuMs();
    change();
    corvanta::bench::renderNow(window);
    return Frame{std::chrono::duration<double, std::milli>(ChatFramesClock::now() - start).count(),
                 corvanta::bench::threadCpuMs() - cpuStart};
  }
};

void reportChatFrames(benchmark::State& state, const std::vector<double>& frames, const std::vector<double>& cpu) {
  state.counters["p50_ms"] = corvanta::bench::quantile(frames, 0.5);
  state.counters["p99_ms"] = corvanta::bench::quantile(frames, 0.99);
  state.counters["p99_cpu_ms"] = corvanta::bench::quantile(cpu, 0.99);
}

void BM_ChatsOverviewTypingFrames_20k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  ChatFramesBench bench;
  std::vector<double> frames;
  std::vector<double> cpu;
  std::size_t i = 0;
  for (auto _ : state) {
    const char* typed = kChatFramesTyped[i++ % kChatFramesTyped.size()];
    const auto frame = bench.frame([&] {
      bench.overview->searchField().set_text(typed);
      bench.clock.advance(std::chrono::milliseconds(180));
    });
    frames.push_back(frame.ms);
    cpu.push_back(frame.cpuMs);
    state.SetIterationTime(frame.ms / 1000.0);
  }
  state.counters["rows"] = static_cast<double>(bench.overview->visibleRows().size());
  reportChatFrames(state, frames, cpu);
}
BENCHMARK(BM_ChatsOverviewTypingFrames_20k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(80);

void BM_ChatsOverviewScrollFrames_20k(benchmark::State& state) {
  if (!corvanta::bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  ChatFramesBench bench;
  auto adjustment = bench.overview->scroller()->get_vadjustment();
  std::vector<double> frames;
  std::vector<double> cpu;
  for (auto _ : state) {
    const auto frame = bench.frame([&] {
      double next = adjustment->get_value() + 120;
      // Back to the top at the end of the list.
      if (next > adjustment->get_upper() - adjustment->get_page_size()) next = 0;
      adjustment->set_value(next);
    });
    frames.push_back(frame.ms);
    cpu.push_back(frame.cpuMs);
    state.SetIterationTime(frame.ms / 1000.0);
  }
  state.counters["rows"] = static_cast<double>(bench.overview->visibleRows().size());
  reportChatFrames(state, frames, cpu);
}
BENCHMARK(BM_ChatsOverviewScrollFrames_20k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
