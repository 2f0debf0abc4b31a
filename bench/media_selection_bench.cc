// Multi-selection over 100,000 media: select all, then keeping only what the list still shows
// (half of it gone), against the cost of building a hash set of the shown ids in the same run.
// A host's rebuild (the ids of the shown items, then the retain) stays linear in the list's length.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "features/library/application/media_selection.h"

namespace {

using corvanta::library::MediaItem;
using corvanta::library::MediaSelection;

std::vector<MediaItem> selectionCorpus(std::size_t count) {
  std::vector<MediaItem> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    items.emplace_back(MediaItem::Fields{.id = "media-" + std::to_string(i * 7919 + 13), .title = "Track"});
  return items;
}

// The shown ids: every second selected item is gone and as many new ones appear.
std::vector<std::string> halfGoneIds(const std::vector<MediaItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    ids.push_back(i % 2 == 0 ? items[i].id() : "new-" + std::to_string(i));
  return ids;
}

void BM_SelectAll100k(benchmark::State& state) {
  const auto items = selectionCorpus(100'000);
  for (auto _ : state) {
    MediaSelection selection;
    selection.selectAll(items);
    benchmark::DoNotOptimize(selection.length());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items.size()));
}
BENCHMARK(BM_SelectAll100k)->Unit(benchmark::kMillisecond);

// Reports retainAll's time over that of building the hash set of the same ids; fails above 3.
void BM_RetainAllAgainstHashSet(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto items = selectionCorpus(100'000);
  const auto shown = halfGoneIds(items);
  double retainSeconds = 0, hashSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MediaSelection selection;
    selection.selectAll(items);
    state.ResumeTiming();
    auto start = Clock::now();
    benchmark::DoNotOptimize(selection.retainAll(shown));
    retainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    std::unordered_set<std::string_view> set(shown.begin(), shown.end());
    benchmark::DoNotOptimize(set.size());
    hashSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double ratio = retainSeconds / hashSeconds;
  state.counters["retain_over_hash_set"] = ratio;
  if (ratio > 3.0) state.SkipWithError("retainAll took more than 3x building a hash set of the shown ids");
}
BENCHMARK(BM_RetainAllAgainstHashSet)->Unit(benchmark::kMillisecond);

// A rebuild: the shown items' ids, then the retain.
void BM_HostRebuild(benchmark::State& state) {
  const auto items = selectionCorpus(static_cast<std::size_t>(state.range(0)));
  MediaSelection selection;
  selection.selectAll(items);
  for (auto _ : state) {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(item.id());
    benchmark::DoNotOptimize(selection.retainAll(ids));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HostRebuild)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN);

}  // namespace
