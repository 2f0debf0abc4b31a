#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvanta::library {

// One performer of the built-in alias table: the name as the performer is best known and the
// other spellings under which Telegram files name them.
struct ArtistAliasEntry {
  std::string_view canonicalName{};
  std::span<const std::string_view> aliases{};
};

// The built-in alias table, in its order (the first entry wins when two share an alias).
std::span<const ArtistAliasEntry> artistAliasTable();

// Groups the spellings of one performer under one name, so that artist lists count them once.
class ArtistClusterClient {
 public:
  // The canonical name of the table entry whose name or alias equals the trimmed, folded text;
  // otherwise the trimmed text. A text of only white space (or empty) comes back unchanged.
  static std::string canonicalName(std::string_view artist);
};

}  // namespace corvanta::library
