// The artists view's merge: 100 pages of 100 artist entries (spellings in Latin, Persian, Arabic
// and Cyrillic, with case and alias variants) merged page by page as the grid pages, against one
// merge of the whole list, in the same run.
//
//   BM_ArtistClustersPaged_10k   counters: whole_ms (one merge of all 10,000), ratio (paged over whole)

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "features/library/application/artist_clusters.h"

namespace {

using corvanta::library::ArtistClusters;
using corvanta::library::ArtistEntry;
using ClusterClock = std::chrono::steady_clock;

std::vector<ArtistEntry> clusterBenchEntries() {
  const std::vector<std::string> stems = {"Artist", "هنرمند", "فنان", "Артист"};
  const std::vector<std::string> known = {"Googoosh", "gugush", "گوگوش", "Гугуш", "Viktor Tsoi", "Цой", "ebi", "Эби"};
  std::vector<ArtistEntry> out;
  out.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    std::string name;
    if (i % 25 == 0) {
      name = known[static_cast<std::size_t>(i / 25) % known.size()];
    } else {
      name = stems[static_cast<std::size_t>(i) % stems.size()] + " " + std::to_string(i % 3000);
      if (i % 3 == 0) {
        for (auto& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
    }
    out.push_back({1 + i % 9, std::move(name), i % 5});
  }
  return out;
}

void BM_ArtistClustersPaged_10k(benchmark::State& state) {
  const auto entries = clusterBenchEntries();
  double paged = 0, whole = 0;
  for (auto _ : state) {
    auto start = ClusterClock::now();
    ArtistClusters clusters;
    for (std::size_t from = 0; from < entries.size(); from += 100) {
      clusters.add({entries.begin() + static_cast<std::ptrdiff_t>(from),
                    entries.begin() + static_cast<std::ptrdiff_t>(from + 100)});
      benchmark::DoNotOptimize(clusters.size());
    }
    paged = std::chrono::duration<double, std::milli>(ClusterClock::now() - start).count();
    state.PauseTiming();
    start = ClusterClock::now();
    ArtistClusters all;
    all.add(entries);
    benchmark::DoNotOptimize(all.size());
    whole = std::chrono::duration<double, std::milli>(ClusterClock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["paged_ms"] = paged;
  state.counters["whole_ms"] = whole;
  state.counters["ratio"] = whole > 0 ? paged / whole : 0;
}

}  // namespace

BENCHMARK(BM_ArtistClustersPaged_10k)->Unit(benchmark::kMillisecond)->Iterations(5);
