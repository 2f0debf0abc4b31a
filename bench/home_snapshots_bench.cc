// Home's snapshot file at its largest (40 shelves of 50 mixed-script media): hydrating the store
// against decoding the same bytes into records with the strict readers alone, and one write (all
// 40 serialised, temporary file, fsync, rename) against the atomic writer writing the same bytes.

#include <benchmark/benchmark.h>
#include <glib.h>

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

void BM_SnapshotHydrate(benchmark::State& state) {
  auto& world = snapshotWorld();
  for (auto _ : state) {
    auto store = std::make_shared<HomeSnapshotStore>();
    corvanta::bench::runOnLoop(store->hydrate("u1"));
    benchmark::DoNotOptimize(store->peek("u1", "category:channels:audio:39"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.text.size()));
}

void BM_SnapshotDecodeRecordsAlone(benchmark::State& state) {
  auto& world = snapshotWorld();
  for (auto _ : state) {
    auto document = corvanta::json::JsonDocument::parse(world.text);
    std::size_t records = 0;
    for (corvanta::json::JsonValue value : document.root().asArray()) {
      records += HomeSnapshotStore::fromJson(value.asObject()) ? 1 : 0;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.text.size()));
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

BENCHMARK(BM_SnapshotHydrate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotDecodeRecordsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotAtomicWriteAlone)->Unit(benchmark::kMillisecond);
