// The library's local queries over 100,000 records: what the load precomputes (folded texts,
// collation ranks, canonical artists) against decoding the records' JSON, and each query on top.

#include <benchmark/benchmark.h>

#include "bench/media_corpus.h"
#include "bench/warm_heap.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/library/application/library_search_index.h"

namespace {

using corvanta::library::LibrarySearchIndex;
using corvanta::library::MediaItem;
using corvanta::library::MediaKind;
using corvanta::library::MediaQuery;
using corvanta::library::MediaSort;
using namespace corvanta::json;

// Number of generated records behind the stored JSON, the index and the queries, so one constant
// scales all of them together.
constexpr std::size_t kQueryRecords = 100'000;

// Holds one corpus in the forms the benchmarks compare. items and index are handed to
// searchLocalMedia together, so both have to describe the same records: a change to items calls
// for a new index.
struct LibraryQueriesFixture {
  std::vector<MediaItem> items;
  std::string storedText;
  LibrarySearchIndex index;

  LibraryQueriesFixture() {
    // Runs ahead of the corpus, the JSON text and the index, so its heap setting is already in
    // place when those large blocks are allocated and freed.
    corvanta::bench::keepFreedMemory();
    for (const auto& m : corvanta::bench::makeCorpus(kQueryRecords)) items.push_back(corvanta::bench::corpusMediaItem(m));
    JsonTextWriter w;
    w.beginArray();
    for (const auto& item : items) item.writeJson(w);
    w.endArray();
    storedText = w.take();
    // Built after the last push_back, because an index made earlier would lack the records added
    // later.
    index = LibrarySearchIndex(items);
  }
};

// The function-local static is built on the first call and shared by later ones. Each benchmark
// calls this before its timed loop, so the build cost stays out of the measurement.
LibraryQueriesFixture& libraryQueriesFixture() {
  static LibraryQueriesFixture f;
  return f;
}

// The baseline: the offline store's JSON text into records.
std::vector<MediaItem> decodeStored(const std::string& text) {
  // doc stays in scope until the loop ends, since array and each v are read out of it.
  auto doc = JsonDocument::parse(text);
  auto array = doc.root().asArray();
  std::vector<MediaItem> out;
  out.reserve(array.size());
  for (JsonValue v : array) out.push_back(MediaItem::fromJson(v.asObject()));
  return out;
}

void BM_Library_DecodeStoredJson(benchmark::State& state) {
  auto& f = libraryQueriesFixture();
  benchmark::DoNotOptimize(decodeStored(f.storedText).size());  // warm-up, untimed
  for (auto _ : state) {
    // out is destroyed at the end of each pass, so the time covers freeing the records as well as
    // decoding them.
    auto out = decodeStored(f.storedText);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Library_DecodeStoredJson)->Unit(benchmark::kMillisecond)->MinTime(2);

// What the load adds: folding, collation keys and ranks, canonical artists.
void BM_Library_PrecomputeIndex(benchmark::State& state) {
  auto& f = libraryQueriesFixture();
  benchmark::DoNotOptimize(LibrarySearchIndex(f.items).entries().size());  // warm-up, untimed
  for (auto _ : state) {
    LibrarySearchIndex index(f.items);
    benchmark::DoNotOptimize(index.entries().data());
  }
}
BENCHMARK(BM_Library_PrecomputeIndex)->Unit(benchmark::kMillisecond)->MinTime(2);

// Common body of the search benchmarks: the query is fixed, and each pass builds and frees a whole
// result page.
void runQuery(benchmark::State& state, const MediaQuery& query) {
  auto& f = libraryQueriesFixture();
  std::size_t found = 0;
  for (auto _ : state) {
    auto page = corvanta::library::searchLocalMedia(f.items, f.index, query);
    found = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  // The size of the last page, reported so that a query matching nothing is not mistaken for a
  // fast one.
  state.counters["page"] = static_cast<double>(found);
}

void BM_Library_SortByTitle(benchmark::State& state) { runQuery(state, {.sort = MediaSort::title}); }
BENCHMARK(BM_Library_SortByTitle)->Unit(benchmark::kMillisecond);

void BM_Library_SortByArtist(benchmark::State& state) { runQuery(state, {.sort = MediaSort::artist}); }
BENCHMARK(BM_Library_SortByArtist)->Unit(benchmark::kMillisecond);

// The empty initializer leaves each MediaQuery field at its default, sort order included.
void BM_Library_SortNewest(benchmark::State& state) { runQuery(state, {}); }
BENCHMARK(BM_Library_SortNewest)->Unit(benchmark::kMillisecond);

// Combines several conditions that keep much of the corpus. Four in five records are audio and
// durations run from 60 to 459 seconds, so about 70% reach 180; together that leaves roughly 56%
// before the category applies.
void BM_Library_Filter(benchmark::State& state) {
  runQuery(state, {.kind = MediaKind::audio, .category = "channels", .minDurationSeconds = 180,
                   .knownDurationOnly = true, .sort = MediaSort::oldest});
}
BENCHMARK(BM_Library_Filter)->Unit(benchmark::kMillisecond);

// The corpus spells the word "Love", so the upper-case query finds it only through case folding.
void BM_Library_SubstringSearchLatin(benchmark::State& state) { runQuery(state, {.query = "LOVE"}); }
BENCHMARK(BM_Library_SubstringSearchLatin)->Unit(benchmark::kMillisecond);

// The query has the Arabic yeh where the corpus word has the Persian one. The two are different
// code points, so a plain byte comparison would find nothing.
void BM_Library_SubstringSearchPersian(benchmark::State& state) { runQuery(state, {.query = "دريا", .sort = MediaSort::title}); }
BENCHMARK(BM_Library_SubstringSearchPersian)->Unit(benchmark::kMillisecond);

// Works from the index alone, without the items. The corpus draws from 17 artist names and a
// blank, so the result stays tiny while the 100,000 records set the cost.
void BM_Library_Artists(benchmark::State& state) {
  auto& f = libraryQueriesFixture();
  for (auto _ : state) {
    auto artists = corvanta::library::localArtists(f.index, std::nullopt, 100, 0);
    benchmark::DoNotOptimize(artists.data());
  }
}
BENCHMARK(BM_Library_Artists)->Unit(benchmark::kMillisecond);

}  // namespace
