// The playlist detail screen's search over 1,000 entries: one keystroke (the folded texts kept from
// the last one, only the query folded and scanned), against folding the 1,000 texts once, in the
// same run.
//
//   BM_PlaylistSearchKeystroke_1k   counters: keystroke_us, fold_us (medians), ratio (keystroke over
//                                   fold; goal ≤ 0.1)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/localization/case_folding.h"
#include "features/playlists/application/playlist_detail_model.h"

namespace {

using namespace corvanta;
using DetailBenchClock = std::chrono::steady_clock;

std::vector<playlists::PlaylistItem> detailBenchEntries() {
  static const std::vector<std::string> titles = {"Morning Light", "\u0646\u0648\u0627\u06CC \u0634\u0628", "Road Songs",
                                                  "\u041F\u0435\u0441\u043D\u044F", "Quiet Hours", "Rain on Glass"};
  std::vector<playlists::PlaylistItem> entries;
  for (int i = 0; i < 1000; ++i) {
    library::MediaItem media({.id = "m" + std::to_string(i), .chatId = 1,
                              .title = titles[static_cast<std::size_t>(i) % titles.size()] + " " + std::to_string(i),
                              .artist = i % 2 ? "The Band" : "\u06AF\u0631\u0648\u0647"});
    entries.emplace_back(playlists::PlaylistItem::Fields{.id = "e" + std::to_string(i), .media = std::move(media)});
  }
  return entries;
}

double detailBenchMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double detailBenchMicros(F&& work) {
  const auto start = DetailBenchClock::now();
  work();
  return std::chrono::duration<double, std::micro>(DetailBenchClock::now() - start).count();
}

void BM_PlaylistSearchKeystroke_1k(benchmark::State& state) {
  const std::vector<playlists::PlaylistItem> entries = detailBenchEntries();
  const std::vector<std::string> queries = {"ro", "roa", "road", "road s", "\u0646\u0648"};
  playlists::PlaylistSearchIndex index;
  index.matching(entries, "en", "r");  // the texts folded once, as on the first keystroke
  std::vector<double> keystrokes, folds;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& query = queries[n++ % queries.size()];
    std::size_t found = 0;
    keystrokes.push_back(detailBenchMicros([&] { found = index.matching(entries, "en", query).size(); }));
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    std::vector<std::string> folded;
    folds.push_back(detailBenchMicros([&] {
      folded.reserve(entries.size());
      for (const auto& entry : entries) {
        folded.push_back(localization::localeAwareLowerCase(entry.media().title() + " " + entry.media().artist()));
      }
    }));
    benchmark::DoNotOptimize(folded);
    state.ResumeTiming();
  }
  const double keystroke = detailBenchMedian(keystrokes);
  const double fold = detailBenchMedian(folds);
  state.counters["keystroke_us"] = keystroke;
  state.counters["fold_us"] = fold;
  state.counters["ratio"] = fold > 0 ? keystroke / fold : 0;
}

}  // namespace

BENCHMARK(BM_PlaylistSearchKeystroke_1k)->Unit(benchmark::kMicrosecond)->Iterations(200);
