/*
 * Measures how fast titles in several scripts are folded to lower case. The 100,000 titles are
 * built before the timed loop, so string building stays out of the result, and each iteration then
 * folds the whole list once.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/localization/case_folding.h"

namespace {

using corvanta::localization::localeAwareLowerCase;

// 100,000 titles as a library holds them: mostly Latin (some with accents), plus Persian, Arabic,
// Russian and Greek titles with digits, non-joiners and stray white space.
std::vector<std::string> libraryTitles() {
  // The third entry is two adjacent literals with no comma between them, which the compiler joins,
  // so there are eight patterns.
  const std::vector<std::string> patterns = {
      "Artist Name - Song Title (Live)",
      "Beyonc\u00E9 \u2013 Ni\u00F1o  de la Caf\u00E9 Remix",
      "\u0645\u062D\u0633\u0646 \u0686\u0627\u0648\u0634\u06CC - \u0622\u0647\u0646\u06AF \u062C\u062F\u06CC\u062F "
      "\u06F1\u06F4\u06F0\u06F3",
      "\u0639\u0645\u0631\u0648 \u062F\u064A\u0627\u0628 \u2013 \u0623\u063A\u0646\u064A\u0629 \u0661\u0662",
      "\u041A\u0438\u043D\u043E \u2014 \u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438 \u0401",
      "\u039C\u03B1\u03BD\u03CE\u03BB\u03B7\u03C2 \u03A7\u03B9\u03C9\u03C4\u03AC\u03BA\u03B7\u03C2",
      "  podcast_episode_042.mp3 ",
      "\u0645\u06CC\u200C\u0631\u0648\u0645 \u0628\u0627 \u062A\u0648 - \u0642\u0633\u0645\u062A \u06F2",
  };
  std::vector<std::string> titles;
  titles.reserve(100000);
  // Title 10 takes pattern 10 % 8 = 2, the third, and ends in " 10"; the number makes each title
  // distinct.
  for (int i = 0; i < 100000; ++i) titles.push_back(patterns[i % patterns.size()] + " " + std::to_string(i));
  return titles;
}

void BM_LocaleAwareLowerCase100kTitles(benchmark::State& state) {
  const auto titles = libraryTitles();
  for (auto _ : state) {
    for (const auto& title : titles) benchmark::DoNotOptimize(localeAwareLowerCase(title));
  }
  // Counts titles, not passes, so the reported rate is titles folded per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(titles.size()));
}
BENCHMARK(BM_LocaleAwareLowerCase100kTitles)->Unit(benchmark::kMillisecond);

}  // namespace
