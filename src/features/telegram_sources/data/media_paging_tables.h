#pragma once

// The media listing's tables (private to the Telegram sources client's sources).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/telegram_sources/data/http_telegram_sources_repository.h"

namespace corvanta::telegram_sources {

// Entries in insertion order; a write first removes its key, so a rewritten entry is the newest.
template <typename K, typename V>
class InsertionOrderedTable {
 public:
  V* find(const K& key) {
    auto it = locate(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void remove(const K& key) {
    auto it = locate(key);
    if (it != entries_.end()) entries_.erase(it);
  }
  // Stores as the newest entry, then drops the oldest while more than `bound` remain.
  void put(K key, V value, std::size_t bound = SIZE_MAX) {
    remove(key);
    entries_.emplace_back(std::move(key), std::move(value));
    while (entries_.size() > bound) entries_.erase(entries_.begin());
  }
  std::size_t size() const { return entries_.size(); }

 private:
  typename std::vector<std::pair<K, V>>::iterator locate(const K& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  }
  std::vector<std::pair<K, V>> entries_;
};

// Keys compare by their parts, never by a joined text, so no token or filter value can make two
// different requests share a key.
struct MediaRequestKey {
  std::string token;
  std::string signature;
  friend bool operator==(const MediaRequestKey&, const MediaRequestKey&) = default;
};

struct MediaScopeKey {
  std::string token;
  PaginationScope scope;
  std::string signature;
  friend bool operator==(const MediaScopeKey&, const MediaScopeKey&) = default;
};

struct PageCursor {
  std::string cursor;
  std::int64_t offset = 0;
};

struct HttpTelegramSourcesRepository::Paging {
  InsertionOrderedTable<MediaRequestKey, std::uint64_t> requestMarkers;
  InsertionOrderedTable<MediaScopeKey, std::uint64_t> scopeMarkers;
  InsertionOrderedTable<MediaRequestKey, std::shared_ptr<const nlohmann::json>> deltaBaselines;
  InsertionOrderedTable<MediaScopeKey, PageCursor> pageCursors;
  std::uint64_t nextMarker = 1;
};

}  // namespace corvanta::telegram_sources
