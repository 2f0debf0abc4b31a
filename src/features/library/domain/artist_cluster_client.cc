/*
 * Maps an artist's spelling to one canonical name by comparing lower-cased text for equality. The
 * first lookup with a non-blank name folds the whole alias table into a function-local static,
 * which later lookups scan in table order. Input and table must go through the same folding, or
 * spellings that differ only in case would stop matching.
 */
#include "features/library/domain/artist_cluster_client.h"

#include <vector>

#include "core/localization/case_folding.h"
#include "features/library/domain/media_item.h"

namespace corvanta::library {

namespace {

struct FoldedEntry {
  // Still views the alias table's own text, which must therefore live as long as the static table
  // below.
  std::string_view canonicalName;
  std::vector<std::string> folded;  // the canonical name first, then the aliases in order
};

// Folded once: the folding does not change while the program runs.
const std::vector<FoldedEntry>& foldedTable() {
  static const std::vector<FoldedEntry> table = [] {
    std::vector<FoldedEntry> out;
    for (const auto& entry : artistAliasTable()) {
      FoldedEntry f{entry.canonicalName, {localization::localeAwareLowerCase(entry.canonicalName)}};
      for (std::string_view alias : entry.aliases) f.folded.push_back(localization::localeAwareLowerCase(alias));
      out.push_back(std::move(f));
    }
    return out;
  }();
  return table;
}

}  // namespace

std::string ArtistClusterClient::canonicalName(std::string_view artist) {
  std::string_view trimmed = trimWhiteSpace(artist);
  if (trimmed.empty()) return std::string(artist);
  std::string folded = localization::localeAwareLowerCase(trimmed);
  for (const auto& entry : foldedTable()) {
    for (const auto& name : entry.folded) {
      if (name == folded) return std::string(entry.canonicalName);
    }
  }
  return std::string(trimmed);
}

}  // namespace corvanta::library
