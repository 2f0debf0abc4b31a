// One keystroke in the first-run picker and the channel sheet over 10,000 chats, under a real X
// display (run under xvfb-run): the typed text folded, the chats' folded titles searched, the
// shared check list reset to the matches and the frame painted.
//
//   BM_ChatPickKeystroke_10k  the keystroke as the screens run it, cycling "j", "ja", "jaz", ""
//   BM_ChatPickPlainReset_10k the same list reset to the same rows, the matches known beforehand
//
// The goal: a keystroke costs at most 1.2 times the plain reset of the same run.

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <array>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "core/localization/case_folding.h"
#include "core/widgets/virtual_list.h"
#include "features/home/domain/chat_picking.h"
#include "features/home/presentation/chat_check_list.h"

namespace {

using corvanta::bench::displayReady;
using corvanta::bench::renderNow;
using corvanta::home::ChatCheckList;
using corvanta::home::PickableChat;

constexpr std::size_t kChats = 10'000;
const std::array<const char*, 4> kTyped{"j", "ja", "jaz", ""};

const std::vector<PickableChat>& pickChats() {
  static const std::vector<PickableChat> chats = [] {
    const char* words[] = {"Jazz", "Radio", "موسیقی", "Night", "أغاني", "Folk", "Piano", "Jam"};
    std::vector<corvanta::telegram_sources::TelegramChat> all;
    all.reserve(kChats);
    for (std::size_t i = 0; i < kChats; ++i)
      all.push_back(corvanta::telegram_sources::TelegramChat(
          {.id = static_cast<std::int64_t>(i), .title = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i)}));
    return corvanta::home::firstRunPickerChats({}, all);
  }();
  return chats;
}

struct PickBench {
  Gtk::Window window;
  ChatCheckList* list = nullptr;
  PickBench() {
    const auto& chats = pickChats();
    list = Gtk::make_managed<ChatCheckList>(
        "bench-chat-list",
        [&chats](std::size_t chat) {
          ChatCheckList::Row row;
          row.title = chats[chat].title;
          row.ticked = chat % 7 == 0;
          return row;
        },
        [](std::size_t) {});
    window.set_default_size(480, 800);
    window.add(*list);
    window.show_all();
    renderNow(window);
  }
};

void BM_ChatPickKeystroke_10k(benchmark::State& state) {
  if (!displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  PickBench bench;
  std::size_t i = 0, rows = 0;
  for (auto _ : state) {
    const std::string query = corvanta::localization::localeAwareLowerCase(kTyped[i++ % kTyped.size()]);
    auto shown = corvanta::home::matchingChats(pickChats(), query);
    rows += shown.size();
    bench.list->show(std::move(shown));
    renderNow(bench.window);
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChatPickKeystroke_10k)->Unit(benchmark::kMillisecond);

void BM_ChatPickPlainReset_10k(benchmark::State& state) {
  if (!displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  PickBench bench;
  std::vector<std::vector<std::size_t>> results;
  for (const char* typed : kTyped)
    results.push_back(corvanta::home::matchingChats(pickChats(), corvanta::localization::localeAwareLowerCase(typed)));
  std::size_t i = 0, rows = 0;
  for (auto _ : state) {
    auto shown = results[i++ % results.size()];
    rows += shown.size();
    bench.list->show(std::move(shown));
    renderNow(bench.window);
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChatPickPlainReset_10k)->Unit(benchmark::kMillisecond);

}  // namespace
