/*
 * Builds changed copies of a play queue and works out where the current item lies in each. The
 * edits that remove, insert, move or restore entries resolve the current item with itemAt(), build
 * the new list, then find the item again by id with indexOf(). The pointer from itemAt() refers to
 * the caller's list, so it stays valid while the copy is rearranged. The random engine is the only
 * state that outlives a call.
 */
#include "features/playback/domain/queue_operations.h"

#include <algorithm>
#include <random>
#include <unordered_map>

namespace corvanta::playback {

using library::MediaItem;

namespace {

std::mt19937_64& randomEngine() {
  // Seeded once in each thread, on its first shuffle; having one engine per thread means that no
  // lock is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

template <typename It>
void shuffleRange(It first, It last) {
  std::shuffle(first, last, randomEngine());
}

}  // namespace

// Null for an index outside the list, so an empty queue has no current item. The pointer lasts
// only as long as the list is neither changed nor destroyed.
const MediaItem* QueueOperations::itemAt(const Items& items, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
  return &items[static_cast<std::size_t>(index)];
}

// The fallback covers both a null item and an id that is absent; insertAt() passes -1 to use this
// as a presence test.
int QueueOperations::indexOf(const Items& items, const MediaItem* item, int fallback) {
  if (item == nullptr) return fallback;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id() == item->id()) return static_cast<int>(i);
  }
  return fallback;
}

std::optional<QueueEdit> QueueOperations::shuffleUpcoming(const Items& items, int index) {
  // The difference counts the current entry too: index 2 of 5 gives 3, which means two upcoming
  // entries and just passes. An index at or past the end gives 0 or less and is refused as well.
  if (index < 0 || static_cast<int>(items.size()) - index < 3) return std::nullopt;
  Items result = items;
  shuffleRange(result.begin() + index + 1, result.end());
  return QueueEdit{std::move(result), index};
}

std::optional<QueueEdit> QueueOperations::shuffleFrom(const Items& items, int index) {
  const MediaItem* chosen = itemAt(items, index);
  if (chosen == nullptr) return std::nullopt;
  Items reordered;
  reordered.reserve(items.size());
  reordered.push_back(*chosen);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Skipped by position rather than by id, so another entry with the same id is kept.
    if (static_cast<int>(i) != index) reordered.push_back(items[i]);
  }
  if (reordered.size() < 3) return std::nullopt;
  return shuffleUpcoming(reordered, 0);
}

std::optional<QueueEdit> QueueOperations::shuffleInAdditions(const Items& items, int index, const Items& additions) {
  if (itemAt(items, index) == nullptr || additions.empty()) return std::nullopt;
  Items result = items;
  result.insert(result.end(), additions.begin(), additions.end());
  // Starting after the current entry leaves it and the entries before it in place, so the index
  // stays right.
  shuffleRange(result.begin() + index + 1, result.end());
  return QueueEdit{std::move(result), index};
}

std::optional<QueueEdit> QueueOperations::remove(const Items& items, int index, std::string_view mediaId) {
  const MediaItem* current = itemAt(items, index);
  // The comparison is by id, so a second entry sharing the current item's id cannot be removed
  // either.
  if (current == nullptr || current->id() == mediaId) return std::nullopt;
  Items result;
  result.reserve(items.size());
  for (const auto& entry : items) {
    if (entry.id() != mediaId) result.push_back(entry);
  }
  if (result.size() == items.size()) return std::nullopt;
  // Removing an entry ahead of the current one shifts it: with the current item at 3, dropping the
  // entry at 0 gives 2.
  const int newIndex = indexOf(result, current, index);
  return QueueEdit{std::move(result), newIndex};
}

std::optional<QueueEdit> QueueOperations::insertAt(const Items& items, int index, const MediaItem& item,
                                                   int position) {
  const MediaItem* current = itemAt(items, index);
  if (current == nullptr || current->id() == item.id()) return std::nullopt;
  // A position equal to the size appends. Places up to the current one are refused, so the
  // insertion cannot push the current item along.
  if (position <= index || position > static_cast<int>(items.size())) return std::nullopt;
  if (indexOf(items, &item, -1) >= 0) return std::nullopt;
  Items result = items;
  result.insert(result.begin() + position, item);
  const int newIndex = indexOf(result, current, index);
  return QueueEdit{std::move(result), newIndex};
}

std::optional<QueueEdit> QueueOperations::playNext(const Items& items, int index, const MediaItem& item) {
  const MediaItem* current = itemAt(items, index);
  if (current == nullptr || current->id() == item.id()) return std::nullopt;
  Items result;
  result.reserve(items.size() + 1);
  for (const auto& entry : items) {
    // Dropping the item's old entries first turns the insertion into a move. In A B C with B
    // current, playing A next leaves B C with index 0, then gives B A C.
    if (entry.id() != item.id()) result.push_back(entry);
  }
  const int newIndex = indexOf(result, current, index);
  result.insert(result.begin() + std::min<std::size_t>(static_cast<std::size_t>(newIndex) + 1, result.size()), item);
  return QueueEdit{std::move(result), newIndex};
}

std::optional<QueueEdit> QueueOperations::reorder(const Items& items, int index, int from, int to) {
  const int length = static_cast<int>(items.size());
  if (from < 0 || from >= length) return std::nullopt;
  // The check on from has already ruled out an empty list, so the upper bound is at least 0, as
  // std::clamp requires.
  const int target = std::clamp(to, 0, length - 1);
  if (from == target) return std::nullopt;
  // Null when index is outside the list; indexOf() then hands the index back unchanged.
  const MediaItem* current = itemAt(items, index);
  Items result = items;
  MediaItem moved = result[static_cast<std::size_t>(from)];
  result.erase(result.begin() + from);
  // The target is a place in the finished list: moving 0 to 2 in A B C D leaves B C D after the
  // erase and gives B C A D.
  result.insert(result.begin() + target, std::move(moved));
  const int newIndex = indexOf(result, current, index);
  return QueueEdit{std::move(result), newIndex};
}

std::optional<QueueEdit> QueueOperations::restoreOrder(const Items& items, int index,
                                                       const std::vector<std::string>& sourceOrder) {
  if (sourceOrder.empty() || items.empty()) return std::nullopt;
  // Id to entry in queue order: a repeated id keeps its first place and its later entry.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::size_t> entryOf;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto [it, inserted] = entryOf.try_emplace(items[i].id(), i);
    if (inserted) {
      order.push_back(items[i].id());
    } else {
      it->second = i;
    }
  }
  Items result;
  result.reserve(entryOf.size());
  for (const auto& id : sourceOrder) {
    auto it = entryOf.find(id);
    if (it == entryOf.end()) continue;
    result.push_back(items[it->second]);
    // Erasing a used id makes a repeat in sourceOrder harmless and leaves only the unnamed entries
    // for the second loop.
    entryOf.erase(it);
  }
  if (result.empty()) return std::nullopt;
  // A queue C X A with the source order A B C becomes A C X: B is not queued and X is not named.
  for (const auto& id : order) {
    auto it = entryOf.find(id);
    if (it != entryOf.end()) result.push_back(items[it->second]);
  }
  const int newIndex = indexOf(result, itemAt(items, index), index);
  return QueueEdit{std::move(result), newIndex};
}

}  // namespace corvanta::playback
