/*
 * Ranks catalogue entries against a query by comparing folded text with folded text. The query is
 * folded and split into words, each index entry gets the best rank it qualifies for, and the hits
 * are sorted and copied out, so the results do not depend on the catalogue's lifetime.
 */
#include "features/settings/application/settings_search.h"

#include <algorithm>
#include <string>

#include "core/localization/case_folding.h"

namespace corvanta::settings {
namespace {

bool holdsEveryWord(const std::string& text, const std::vector<std::string_view>& words) {
  return std::ranges::all_of(words, [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

std::vector<SettingsCatalogEntry> searchSettings(std::string_view query, const SettingsCatalog& catalog) {
  const std::string folded = localization::localeAwareLowerCase(query);
  // Without this return an empty query would be a prefix of every title and list the whole
  // catalogue.
  if (folded.empty()) return {};

  // The folding collapses white space to single spaces, so splitting at them gives no empty words.
  std::vector<std::string_view> words;
  // The words are views into `folded`, which must stay unchanged while they are used. "dark mode"
  // gives "dark", then "mode", where find returns npos and ends the loop.
  std::string_view rest = folded;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }

  struct Ranked {
    int rank;
    const SettingsCatalogEntry* entry;
  };
  std::vector<Ranked> ranked;
  for (const SettingsSearchIndexEntry& indexed : catalog.searchIndex()) {
    // Stays -1 when the words are found only partly in the title and partly in the keywords; one
    // of the two texts must hold them all.
    int rank = -1;
    if (indexed.foldedTitle == folded) {
      rank = 0;
    } else if (indexed.foldedTitle.starts_with(folded)) {
      rank = 1;
    } else if (holdsEveryWord(indexed.foldedTitle, words)) {
      rank = 2;
    } else if (holdsEveryWord(indexed.foldedKeywords, words)) {
      rank = 3;
    }
    if (rank >= 0) ranked.push_back({rank, indexed.entry});
  }
  std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.entry->order < b.entry->order;
  });

  std::vector<SettingsCatalogEntry> results;
  results.reserve(ranked.size());
  for (const Ranked& r : ranked) results.push_back(*r.entry);
  return results;
}

}  // namespace corvanta::settings
