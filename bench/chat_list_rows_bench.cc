// The chats overview's rows over 20,000 chats with summaries: rebuilding after a query change and
// after a library update, against a plain pass over the same pre-folded titles with
// std::string::find and a sort by precomputed keys. Goal: at most 2x the plain pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/localization/case_folding.h"
#include "features/library/application/chat_list_rows.h"

namespace {

namespace ts = corvanta::telegram_sources;
using corvanta::library::LibraryState;

LibraryState benchChatLibrary(int n, int countOffset = 0) {
  LibraryState::Fields fields;
  for (int i = 0; i < n; ++i) {
    std::string title = (i % 3 == 0 ? "Jazz Club " : i % 3 == 1 ? "\u0645\u0648\u0633\u06cc\u0642\u06cc " : "Radio ") +
                        std::to_string(i);
    // The update: chat 5 got new media, so it also moves to the top under the recent sort.
    const int seconds = i == 5 && countOffset != 0 ? 1'000'000 : (i * 7919) % 1'000'000;
    const auto when = corvanta::time::DateTime::utc(corvanta::time::Instant(std::chrono::seconds(1'700'000'000 + seconds)));
    fields.allChats.emplace_back(ts::TelegramChat::Fields{
        .id = i, .title = title, .kind = static_cast<ts::TelegramChatKind>(i % 3), .isArchived = i % 50 == 0});
    fields.chatSummaries.emplace_back(ts::TelegramChatSummary::Fields{
        .id = i, .title = title, .mediaCount = (i * 31) % 400 + (i == 5 ? countOffset : 0), .latestMediaAt = when});
  }
  return LibraryState(std::move(fields));
}

void ChatRowsAfterQueryChange(benchmark::State& state) {
  const LibraryState library = benchChatLibrary(20000);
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
  const LibraryState first = benchChatLibrary(20000);
  const LibraryState second = benchChatLibrary(20000, 3);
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
  const LibraryState library = benchChatLibrary(20000);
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
