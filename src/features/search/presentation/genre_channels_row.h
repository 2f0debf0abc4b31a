#pragma once

// The active genre's directory channels above the results: a heading and a horizontal list of up
// to six small cards, each with a join button that follows the row's joins.

#include <string>
#include <vector>

#include "features/directory/domain/directory_entry.h"
#include "features/search/domain/music_genre_taxonomy.h"

namespace Gtk {
class Widget;
}

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::search {

class GenreChannelJoins;

inline constexpr std::size_t kGenreChannelLimit = 6;

// A managed widget for `entries` (the first six are shown); its buttons call `joins.join`.
Gtk::Widget* buildGenreChannelsRow(const MusicGenre& genre, const std::vector<directory::DirectoryEntry>& entries,
                                   GenreChannelJoins& joins, const l10n::AppLocalizations& texts,
                                   const std::string& languageCode);

}  // namespace corvanta::search
