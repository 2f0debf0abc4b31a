// Filtering the partner picker's chats on each keystroke: titles folded once when the list loads,
// against folding every title again on each keystroke. Goal: the first at most 0.1× the second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/localization/case_folding.h"
#include "features/playlists/application/partner_playlist_rules.h"

namespace {

std::vector<corvanta::telegram_sources::TelegramChat> benchPartnerChats() {
  std::vector<corvanta::telegram_sources::TelegramChat> chats;
  for (int i = 0; i < 5000; ++i) {
    // Titles cycle by i % 3: 0 gives "Friend 0 Long Surname", 1 an Arabic-script title, 2
    // "Colleague 2 Long Surname", so folding meets non-ASCII text too.
    std::string title = (i % 3 == 0 ? "Friend " : i % 3 == 1 ? "\u062f\u0648\u0633\u062a " : "Colleague ") +
                        std::to_string(i) + " Long Surname";
    chats.emplace_back(corvanta::telegram_sources::TelegramChat::Fields{
        .id = i, .title = title, .kind = corvanta::telegram_sources::TelegramChatKind::private_});
  }
  return chats;
}

void PartnerFilterFoldedOnce(benchmark::State& state) {
  // Choices and search text are prepared before the timed loop, so an iteration costs only the
  // matching.
  const auto choices = corvanta::playlists::partnerChatChoices(benchPartnerChats());
  const std::string search = corvanta::playlists::foldPartnerSearch("Friend 12");
  for (auto _ : state) benchmark::DoNotOptimize(corvanta::playlists::matchingPartnerChats(choices, search));
}
BENCHMARK(PartnerFilterFoldedOnce);

void PartnerFilterFoldingEveryKeystroke(benchmark::State& state) {
  const auto chats = benchPartnerChats();
  const std::string search = corvanta::playlists::foldPartnerSearch("Friend 12");
  for (auto _ : state) {
    // Starts empty each iteration, so the time includes growing the result list.
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < chats.size(); ++i) {
      // The search is already folded, so only titles are folded here. "Friend 12" matches 39 of
      // them: 12, then the multiples of 3 in 120–129 (4) and 1200–1299 (34).
      if (corvanta::localization::localeAwareLowerCase(chats[i].title()).find(search) != std::string::npos) {
        matches.push_back(i);
      }
    }
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(PartnerFilterFoldingEveryKeystroke);

}  // namespace
