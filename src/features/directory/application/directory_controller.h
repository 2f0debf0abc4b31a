#pragma once

// The registry entries through which screens reach the directory: the client, the pages of listings
// (one auto-disposed entry per selection) and the official places (one per language code).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "core/state/provider.h"
#include "features/directory/data/http_directory_repository.h"
#include "features/directory/domain/directory_entry.h"

namespace corvanta::directory {

// The selection of one page; two keys are the same when all six values are equal.
struct DirectoryPageKey {
  std::string locale;
  std::optional<DirectoryTopic> topic;
  std::optional<std::string> genre;
  std::optional<std::string> language;
  std::optional<std::string> region;
  std::int64_t offset = 0;

  auto tied() const { return std::tie(genre, language, locale, offset, region, topic); }
  bool operator<(const DirectoryPageKey& other) const { return tied() < other.tied(); }
  bool operator==(const DirectoryPageKey& other) const { return tied() == other.tied(); }
};

// One HttpDirectoryRepository over the shared client; a new client gives a new repository.
extern const state::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider;

// A page for the key, with the access token read at request time. Not retried by the registry.
extern const state::Family<state::FutureProvider<DirectoryPage>, DirectoryPageKey> directoryEntriesProvider;

// The official group and channel for a language code. Not retried by the registry.
extern const state::Family<state::FutureProvider<OfficialPlaces>, std::string> officialPlacesProvider;

}  // namespace corvanta::directory
