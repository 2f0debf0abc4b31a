#include "features/library/application/media_selection.h"

#include <algorithm>
#include <unordered_set>

namespace corvanta::library {

void MediaSelection::add(const MediaItem& item) {
  auto it = order_.insert(order_.end(), item);
  index_.emplace(std::string_view(it->id()), it);
}

void MediaSelection::select(const MediaItem& item) {
  if (contains(item.id())) return;
  add(item);
  notify();
}

void MediaSelection::toggle(const MediaItem& item) {
  if (auto found = index_.find(item.id()); found != index_.end()) {
    auto node = found->second;
    index_.erase(found);
    order_.erase(node);
  } else {
    add(item);
  }
  notify();
}

void MediaSelection::clear() {
  if (order_.empty()) return;
  index_.clear();
  order_.clear();
  notify();
}

void MediaSelection::selectAll(const std::vector<MediaItem>& items) {
  if (items.empty()) return;
  bool allSelected = true;
  for (const auto& item : items) {
    if (!contains(item.id())) {
      allSelected = false;
      break;
    }
  }
  if (allSelected) {
    clear();
    return;
  }
  index_.reserve(index_.size() + items.size());
  // A list that names one id twice adds it once.
  for (const auto& item : items) {
    if (!contains(item.id())) add(item);
  }
  notify();
}

bool MediaSelection::retainAll(const std::vector<std::string>& ids) {
  if (order_.empty()) return false;
  const std::unordered_set<std::string_view> kept(ids.begin(), ids.end());
  bool removed = false;
  for (auto it = order_.begin(); it != order_.end();) {
    if (kept.contains(it->id())) {
      ++it;
      continue;
    }
    index_.erase(it->id());
    it = order_.erase(it);
    removed = true;
  }
  return removed;
}

int MediaSelection::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void MediaSelection::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void MediaSelection::notify() {
  // A listener may add or remove listeners while it runs.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    const bool stillListening =
        std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& entry) { return entry.first == id; });
    if (stillListening) listener();
  }
}

}  // namespace corvanta::library
