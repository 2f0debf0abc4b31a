// The chats overview's rows over 20,000 chats with summaries: rebuilding after a query change and
// after a library update, against a plain pass over the same pre-folded titles with
// std::string::find and a sort by precomputed keys. Goal: at most 2x the plain pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/chat_bench_library.h"
#include "core/localization/case_folding.h"
#include "features/library/application/chat_list_rows.h"

namespace {

using corvanta::library::LibraryState;

using corvanta::bench::chatBenchLibrary;

void ChatRowsAfterQueryChange(benchmark::State& state) {
  const LibraryState library = chatBenchLibrary(20000);
  corvanta::library::ChatTitleFolds folds;
  const std::string saved = "Saved Messages";
  // A new query filters the rows indexed when the library last changed.
  const auto index = corvanta::library::indexChatListRows({library, nullptr, 0, &saved}, std::nullopt, folds);
  auto shown = corvanta::library::filterChatListRows(index, {});
  int i = 0;
  for (auto _ : state) {
    corvanta::library::ChatListFilters filters{.query = (i++ % 2) ? "jazz" : "club 1"};
    auto rows = corvanta::library::filterChatListRows(index, filters, &shown);
    benchmark::DoNotOptimize(rows);
    shown = std::move(rows);
  }
}
BENCHMARK(ChatRowsAfterQueryChange)->Unit(benchmark::kMillisecond);

void ChatRowsAfterLibraryUpdate(benchmark::State& state) {
  const LibraryState first = chatBenchLibrary(20000);
  const LibraryState second = chatBenchLibrary(20000, 3);
  corvanta::library::ChatTitleFolds folds;
  const std::string saved = "Saved Messages";
  // As the overview does, each build starts its sort from the rows shown before.
  auto shown = corvanta::library::buildChatListRows({first, nullptr, 0, &saved}, {}, folds);
  int i = 0;
  for (auto _ : state) {
    const LibraryState& library = (i++ % 2) ? second : first;
    auto rows = corvanta::library::buildChatListRows({library, nullptr, 0, &saved}, {}, folds, &shown);
    benchmark::DoNotOptimize(rows);
    shown = std::move(rows);
  }
}
BENCHMARK(ChatRowsAfterLibraryUpdate)->Unit(benchmark::kMillisecond);

// The reference: pre-folded titles, one find each, a sort by precomputed keys.
void ChatRowsPlainPass(benchmark::State& state) {
  const LibraryState library = chatBenchLibrary(20000);
  struct Entry {
    std::string folded;
    std::int64_t key;
  };
  std::vector<Entry> entries;
  for (const auto& s : library.chatSummaries())
    entries.push_back({corvanta::localization::localeAwareLowerCase(s.title()),
                       s.latestMediaAt() ? s.latestMediaAt()->microsecondsSinceEpoch() : 0});
  int i = 0;
  for (auto _ : state) {
    const std::string query = (i++ % 2) ? "jazz" : "";
    std::vector<const Entry*> hits;
    for (const auto& e : entries)
      if (query.empty() || e.folded.find(query) != std::string::npos) hits.push_back(&e);
    std::sort(hits.begin(), hits.end(), [](const Entry* a, const Entry* b) { return a->key > b->key; });
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(ChatRowsPlainPass)->Unit(benchmark::kMillisecond);

}  // namespace
