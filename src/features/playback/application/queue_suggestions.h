#pragma once

// More items for the queue: by the current item's artist and from the chat it came from, drawn from
// the user's media library (the service, or the local snapshot while offline). The rows below the
// queue and the queue radio read the same providers, so a shown row and the radio share one answer.
//
//   auto rows = QueueSuggestions(userId, item).build(catalogue);
//   const auto& items = container.watch(*rows[0].provider);   // AsyncValue<std::vector<MediaItem>>

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playback {

// Asked of the library: one more than shown, which leaves room for the current item.
inline constexpr std::int64_t kSuggestionRequestLimit = 13;
inline constexpr std::size_t kSuggestionLimit = 12;

struct ArtistSuggestionsKey {
  std::string userId;
  std::string artist;
  library::MediaKind kind = library::MediaKind::audio;
  std::string excludedId;
  auto operator<=>(const ArtistSuggestionsKey&) const = default;
};

struct ChatSuggestionsKey {
  std::string userId;
  std::int64_t chatId = 0;
  library::MediaKind kind = library::MediaKind::audio;
  std::string excludedId;
  auto operator<=>(const ChatSuggestionsKey&) const = default;
};

using SuggestionsProvider = state::FutureProvider<std::vector<library::MediaItem>>;
using ArtistSuggestionsFamily = state::Family<SuggestionsProvider, ArtistSuggestionsKey>;
using ChatSuggestionsFamily = state::Family<SuggestionsProvider, ChatSuggestionsKey>;

// Disposed when nobody watches them; a failed search is the provider's error.
extern const ArtistSuggestionsFamily artistSuggestionsProvider;
extern const ChatSuggestionsFamily chatSuggestionsProvider;

// Up to 12 items of `kind` found by searching for the artist (by relevance), without the excluded
// one, in the answer's order. A blank artist gives nothing, without a request.
async::Task<std::vector<library::MediaItem>> artistSuggestions(state::ProviderContainer* container, std::string userId,
                                                              std::string artist, library::MediaKind kind,
                                                              std::string excludedId);
// Up to 12 of the newest items of `kind` from the one chat, without the excluded one.
async::Task<std::vector<library::MediaItem>> chatSuggestions(state::ProviderContainer* container, std::string userId,
                                                            std::int64_t chatId, library::MediaKind kind,
                                                            std::string excludedId);

// One row under the queue: its title and the suggestions it shows.
struct QueueSuggestionRow {
  std::string title;
  const SuggestionsProvider* provider = nullptr;
};

// Which rows to show for the current item: the artist's row (when the artist is not blank), then
// the chat's row (when the item has a source title); none without either.
class QueueSuggestions {
 public:
  QueueSuggestions(std::string userId, library::MediaItem item) : userId_(std::move(userId)), item_(std::move(item)) {}

  std::vector<QueueSuggestionRow> build(const l10n::AppLocalizations& catalogue) const;

 private:
  std::string userId_;
  library::MediaItem item_;
};

}  // namespace corvanta::playback
