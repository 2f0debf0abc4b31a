// Home's snapshot file at its largest (40 shelves of 50 mixed-script media): hydrating the store
// against decoding the same bytes into records with the strict readers alone, and one write (all
// 40 serialised, temporary file, fsync, rename) against the atomic writer writing the same bytes.
//
//   BM_SnapshotHydrateVsDecode  the two sides taken in turn, so both see the same machine load.
//                               Counters: hydrate_ms, decode_ms (medians) and ratio (the median of
//                               each turn's ratio; goal ≤ 1.2)

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_loop.h"
#include "bench/media_corpus.h"
#include "core/json/json_reader.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/home/data/home_snapshot_store.h"

namespace {

using corvanta::home::HomeShelfSnapshot;
using corvanta::home::HomeSnapshotStore;

constexpr int kShelves = 40;
constexpr int kPerShelf = 50;

std::vector<HomeShelfSnapshot> fullAccount() {
  auto corpus = corvanta::bench::makeCorpus(kShelves * kPerShelf);
  std::vector<HomeShelfSnapshot> out;
  for (int s = 0; s < kShelves; ++s) {
    std::vector<corvanta::library::MediaItem> items;
    for (int i = 0; i < kPerShelf; ++i) items.push_back(corvanta::bench::corpusMediaItem(corpus[s * kPerShelf + i]));
    std::string version = corvanta::home::shelfFingerprint(items);
    out.emplace_back("category:channels:audio:" + std::to_string(s), std::move(items),
                     corvanta::time::DateTime::utcFromFields(2026, 3, 4, 5, 6, 7, 123456), s % 2 == 0,
                     std::move(version));
  }
  return out;
}

// A support directory of its own, holding one full account "u1".
struct SnapshotBenchWorld {
  SnapshotBenchWorld() {
    char* dir = g_dir_make_tmp("corvanta-bench-snapshots-XXXXXX", nullptr);
    root = dir;
    g_free(dir);
    corvanta::storage::AppDirectories::setCurrent(corvanta::storage::AppDirectories::underRoot(root));
    snapshots = fullAccount();
    text = HomeSnapshotStore::encode(snapshots);
    corvanta::storage::AtomicFileWriter::writeSync(HomeSnapshotStore::file("u1"), text);
  }
  std::string root;
  std::vector<HomeShelfSnapshot> snapshots;
  std::string text;
};

SnapshotBenchWorld& snapshotWorld() {
  static auto* world = new SnapshotBenchWorld();
  return *world;
}

std::size_t decodeSnapshotRecordsAlone(const std::string& text) {
  auto document = corvanta::json::JsonDocument::parse(text);
  std::size_t records = 0;
  for (corvanta::json::JsonValue value : document.root().asArray()) {
    records += HomeSnapshotStore::fromJson(value.asObject()) ? 1 : 0;
  }
  return records;
}

template <typename F>
double snapshotBenchMillis(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double snapshotBenchMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void BM_SnapshotHydrateVsDecode(benchmark::State& state) {
  auto& world = snapshotWorld();
  std::vector<double> hydrates, decodes, ratios;
  for (auto _ : state) {
    const double hydrate = snapshotBenchMillis([] {
      auto store = std::make_shared<HomeSnapshotStore>();
      corvanta::bench::runOnLoop(store->hydrate("u1"));
      benchmark::DoNotOptimize(store->peek("u1", "category:channels:audio:39"));
    });
    const double decode = snapshotBenchMillis([&] { benchmark::DoNotOptimize(decodeSnapshotRecordsAlone(world.text)); });
    hydrates.push_back(hydrate);
    decodes.push_back(decode);
    ratios.push_back(decode > 0 ? hydrate / decode : 0);
  }
  state.counters["hydrate_ms"] = snapshotBenchMedian(hydrates);
  state.counters["decode_ms"] = snapshotBenchMedian(decodes);
  state.counters["ratio"] = snapshotBenchMedian(ratios);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.text.size() * 2));
}

void BM_SnapshotWrite(benchmark::State& state) {
  auto& world = snapshotWorld();
  auto store = std::make_shared<HomeSnapshotStore>();
  corvanta::bench::runOnLoop(store->hydrate("u1"));
  int n = 0;
  for (auto _ : state) {
    // Rewriting a key that is there already: the account stays at 40.
    const auto& again = world.snapshots[static_cast<std::size_t>(n++ % kShelves)];
    corvanta::bench::runOnLoop(store->write("u1", again, store->generation("u1")));
  }
}

void BM_SnapshotAtomicWriteAlone(benchmark::State& state) {
  auto& world = snapshotWorld();
  const std::string path = HomeSnapshotStore::file("u1");
  for (auto _ : state) corvanta::bench::runOnLoop(corvanta::storage::AtomicFileWriter::write(path, world.text));
}

}  // namespace

BENCHMARK(BM_SnapshotHydrateVsDecode)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotAtomicWriteAlone)->Unit(benchmark::kMillisecond);
