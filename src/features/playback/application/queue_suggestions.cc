/*
 * Finds further items by the same artist or from the same chat, and decides which of these two
 * rows an item gets. Both searches ask the user's library for 13 items and pass the answer through
 * withoutExcluded. The provider families wrap the searches by key, and QueueSuggestions::build
 * hands out pointers to those providers, so that building the rows awaits nothing.
 */
#include "features/playback/application/queue_suggestions.h"

#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "features/library/application/library_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {
namespace {

using library::MediaItem;

// Keeps the order and stops at 12. With 13 found and the excluded item among them, the other 12
// stay; without it, the thirteenth is dropped.
std::vector<MediaItem> withoutExcluded(std::vector<MediaItem> found, const std::string& excludedId) {
  std::vector<MediaItem> out;
  for (auto& item : found) {
    if (out.size() == kSuggestionLimit) break;
    if (item.id() != excludedId) out.push_back(std::move(item));
  }
  return out;
}

// Asks the user's library, keeping its controller alive until the answer is in.
async::Task<std::vector<MediaItem>> search(state::ProviderContainer* container, std::string userId,
                                           library::MediaQuery query) {
  // `keep` has to stay a named local: it is released when the coroutine ends, after the awaited
  // search.
  const auto& provider = library::libraryControllerProvider(userId);
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  library::LibraryController& library = container->controller(provider);
  co_return co_await library.searchMedia(std::move(query));
}

}  // namespace

async::Task<std::vector<MediaItem>> artistSuggestions(state::ProviderContainer* container, std::string userId,
                                                     std::string artist, library::MediaKind kind,
                                                     std::string excludedId) {
  std::string trimmed(localization::trimWhiteSpace(artist));
  if (trimmed.empty()) co_return std::vector<MediaItem>{};
  library::MediaQuery query;
  query.kind = kind;
  query.query = trimmed;
  query.sort = library::MediaSort::relevance;
  query.limit = kSuggestionRequestLimit;
  auto found = co_await search(container, std::move(userId), std::move(query));
  co_return withoutExcluded(std::move(found), excludedId);
}

async::Task<std::vector<MediaItem>> chatSuggestions(state::ProviderContainer* container, std::string userId,
                                                   std::int64_t chatId, library::MediaKind kind,
                                                   std::string excludedId) {
  library::MediaQuery query;
  query.kind = kind;
  // The filter is a list, filled here with the single chat. The sort is left at the query's own
  // default, unlike the artist search.
  query.chatIds = std::vector<std::int64_t>{chatId};
  query.limit = kSuggestionRequestLimit;
  auto found = co_await search(container, std::move(userId), std::move(query));
  co_return withoutExcluded(std::move(found), excludedId);
}

// The arguments come from the key alone, so equal keys ask for the same thing.
const ArtistSuggestionsFamily artistSuggestionsProvider([](state::Ref& ref, const ArtistSuggestionsKey& key) {
  return artistSuggestions(&ref.container(), key.userId, key.artist, key.kind, key.excludedId);
});

const ChatSuggestionsFamily chatSuggestionsProvider([](state::Ref& ref, const ChatSuggestionsKey& key) {
  return chatSuggestions(&ref.container(), key.userId, key.chatId, key.kind, key.excludedId);
});

std::vector<QueueSuggestionRow> QueueSuggestions::build(const l10n::AppLocalizations& catalogue) const {
  std::vector<QueueSuggestionRow> rows;
  const std::string artist(localization::trimWhiteSpace(item_.artist()));
  if (!artist.empty()) {
    // The title gets the isolated artist, so that a right-to-left name does not reorder the words
    // around it. The key gets the plain trimmed name, which is also what the radio uses.
    rows.push_back({catalogue.moreFromArtist(localization::bidiIsolate(artist)),
                    &artistSuggestionsProvider({userId_, artist, item_.kind(), item_.id()})});
  }
  // The source title decides whether the row appears and names it; the search itself goes by the
  // chat id.
  const auto& source = item_.sourceTitle();
  if (source && !source->empty()) {
    rows.push_back({catalogue.moreFromChat(localization::bidiIsolate(*source)),
                    &chatSuggestionsProvider({userId_, item_.chatId(), item_.kind(), item_.id()})});
  }
  return rows;
}

}  // namespace corvanta::playback
