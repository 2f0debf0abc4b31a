/*
 * Turns the search state into a flat list of rows plus one trailing block, and works out the side
 * padding of the list. An empty query leaves the idle layout. Otherwise the checks run in a fixed
 * order: loading with no matches, then error, then no matches, then content, and the first that
 * holds decides the trailing block. Just the content case fills rows, whose indexes point into the
 * state's chats, playlists and results.
 */
#include "features/search/application/search_sections.h"

#include "features/search/application/search_screen_state.h"

namespace corvanta::search {

int searchSidePadding(int width) {
  constexpr int kMaxContentWidth = 840;
  int padding = width >= 600 ? 24 : 16;
  // A width of 900 starts at 24, which would leave 852 for the content, so the padding becomes
  // (900 - 840) / 2 = 30.
  if (width - 2 * padding > kMaxContentWidth) padding = (width - kMaxContentWidth) / 2;
  return padding;
}

SearchLayout searchLayout(SearchScreenState& state, bool telegramEnabled, bool genreChannels) {
  SearchLayout layout;
  if (state.query().empty()) return layout;
  // Held by reference for the whole function, so nothing below may call matchingChats() again or
  // change the state.
  const auto& chats = state.matchingChats();
  const auto playlists = state.matchingPlaylists();
  const auto& results = state.results();
  const bool nothing = results.empty() && chats.empty() && playlists.empty();
  const bool offer = state.showsTelegramOffer(telegramEnabled);
  const bool genre = state.genre().has_value();
  if (state.loading() && nothing) {
    layout.trailing = SearchTrailing::loading;
    return layout;
  }
  // An error hides chat and playlist matches too, as no rows have been added yet.
  if (state.error()) {
    layout.trailing = SearchTrailing::error;
    return layout;
  }
  if (nothing) {
    layout.trailing = SearchTrailing::empty;
    layout.emptyClearFilter = !state.loading() && genre;
    layout.emptyActions = !state.loading() && !genre && (!offer || state.otherKindHasResults());
    layout.offerInEmpty = offer && !state.otherKindHasResults() && !genre;
    return layout;
  }
  layout.trailing = SearchTrailing::content;
  auto& rows = layout.rows;
  rows.push_back({SearchRowKind::progress});
  if (genre && genreChannels) rows.push_back({SearchRowKind::genreChannels});
  if (!chats.empty()) {
    rows.push_back({SearchRowKind::heading, static_cast<std::size_t>(SearchHeadingKind::chats)});
    for (std::size_t i = 0; i < chats.size(); ++i) rows.push_back({SearchRowKind::chat, i});
    rows.push_back({SearchRowKind::gap});
  }
  if (!playlists.empty()) {
    rows.push_back({SearchRowKind::heading, static_cast<std::size_t>(SearchHeadingKind::playlists)});
    for (std::size_t i = 0; i < playlists.size(); ++i) rows.push_back({SearchRowKind::playlist, i});
    rows.push_back({SearchRowKind::gap});
  }
  // The offer has one place: above the media for one to four results, below it for none or for
  // five and more.
  if (offer && !results.empty() && results.size() <= 4) rows.push_back({SearchRowKind::telegramOffer});
  if (!results.empty()) {
    rows.push_back({SearchRowKind::mediaHeading});
    const bool heroScope = state.scope() == SearchScope::all || state.scope() == SearchScope::music;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const bool close = results[i].closeMatch();
      // Marks each change from exact to close results: with two exact and then two close ones, the
      // marker goes in before result 2 and carries index 2.
      if (close && (i == 0 || !results[i - 1].closeMatch())) rows.push_back({SearchRowKind::closeMatches, i});
      const bool hero = i == 0 && !close && heroScope;
      rows.push_back({hero ? SearchRowKind::topResult : SearchRowKind::media, i});
    }
  }
  layout.offerBelowMedia = offer && (results.empty() || results.size() >= 5);
  return layout;
}

}  // namespace corvanta::search
