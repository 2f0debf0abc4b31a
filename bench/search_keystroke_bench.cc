// One keystroke's local work in the Search tab over 10,000 mixed-script chats, 500 playlists, 200
// artists and 10 recent searches: the chat matches in the `all` and `chats` scopes, the playlist
// matches and the suggestions, against a bare substring scan of the same titles folded beforehand.
// Goal: the screen's work at most 2x the bare scan (titles are folded once per library state, not
// per keystroke).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/localization/case_folding.h"
#include "features/search/application/search_screen_state.h"

namespace {

using namespace corvanta;

const std::vector<std::string>& keystrokeTitlePatterns() {
  static const std::vector<std::string> patterns = {
      "Classic Persian Music", "\u0645\u0648\u0633\u06CC\u0642\u06CC \u0633\u0646\u062A\u06CC",
      "Jazz Lounge Club",      "\u041A\u0438\u043D\u043E \u0413\u0440\u0443\u043F\u043F\u0430",
      "Podcast Weekly",        "\u0639\u0645\u0631\u0648 \u062F\u064A\u0627\u0628",
  };
  return patterns;
}

std::string keystrokeTitle(std::size_t i) {
  const auto& patterns = keystrokeTitlePatterns();
  return patterns[i % patterns.size()] + " " + std::to_string(i);
}

std::shared_ptr<library::LibraryState> keystrokeLibrary() {
  library::LibraryState::Fields fields;
  for (std::size_t i = 0; i < 10000; ++i)
    fields.allChats.push_back(telegram_sources::TelegramChat({.id = static_cast<std::int64_t>(i), .title = keystrokeTitle(i)}));
  return std::make_shared<library::LibraryState>(fields);
}

std::vector<playlists::Playlist> keystrokePlaylists() {
  std::vector<playlists::Playlist> list;
  for (std::size_t i = 0; i < 500; ++i) list.push_back(playlists::Playlist({.id = std::to_string(i), .name = keystrokeTitle(i * 7)}));
  return list;
}

const std::vector<std::string> kKeystrokeQueries = {"jazz lo", "podcast w", "\u0645\u0648\u0633", "club 12"};

// Arg 0: the `all` scope, 1: the `chats` scope. Arg 1 = 1: every keystroke also runs a new search
// (the chat matches are rebuilt); 0: a keystroke while the last search stands (the memo answers).
void BM_SearchKeystroke_LocalWork(benchmark::State& state) {
  search::SearchScreenState screen(search::SearchPorts{}, std::nullopt);
  screen.setLibrary(keystrokeLibrary());
  screen.setPlaylists(keystrokePlaylists());
  screen.setScope(state.range(0) ? search::SearchScope::chats : search::SearchScope::all);
  const bool searches = state.range(1) != 0;
  screen.perform(kKeystrokeQueries[0]);
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& query = kKeystrokeQueries[n++ % kKeystrokeQueries.size()];
    if (searches) screen.perform(query);
    screen.onTextChanged(query + "x");
    benchmark::DoNotOptimize(screen.matchingChats().size());
    benchmark::DoNotOptimize(screen.matchingPlaylists());
    benchmark::DoNotOptimize(screen.suggestions());
  }
}
BENCHMARK(BM_SearchKeystroke_LocalWork)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

void BM_SearchKeystroke_BareScan(benchmark::State& state) {
  std::vector<std::string> folded;
  for (std::size_t i = 0; i < 10000; ++i) folded.push_back(localization::localeAwareLowerCase(keystrokeTitle(i)));
  for (std::size_t i = 0; i < 710; ++i) folded.push_back(localization::localeAwareLowerCase(keystrokeTitle(i * 7)));
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string query = localization::localeAwareLowerCase(kKeystrokeQueries[n++ % kKeystrokeQueries.size()]);
    std::size_t hits = 0;
    for (const auto& title : folded) hits += title.find(query) != std::string::npos;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SearchKeystroke_BareScan);

}  // namespace
