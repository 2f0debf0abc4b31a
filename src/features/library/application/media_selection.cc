/*
 * Pairs a list, which holds the pick order, with an index from id to list node, so lookup and
 * removal need no scan. Index keys view ids stored in the nodes, so an index entry has to go
 * before its node does. Where a change notifies, that comes last, and listeners see the finished
 * state.
 */
#include "features/library/application/media_selection.h"

#include <algorithm>

namespace corvanta::library {

// The id must not be selected yet: emplace would keep the old index entry while the list gained a
// second node.
void MediaSelection::add(const MediaItem& item) {
  auto it = order_.insert(order_.end(), Entry{item});
  // The key views the node's own id; one viewing the argument would dangle once the caller's item
  // is gone.
  index_.emplace(std::string_view(it->item.id()), it);
}

std::vector<MediaItem> MediaSelection::items() const {
  std::vector<MediaItem> out;
  out.reserve(order_.size());
  for (const auto& entry : order_) out.push_back(entry.item);
  return out;
}

void MediaSelection::select(const MediaItem& item) {
  if (contains(item.id())) return;
  add(item);
  notify();
}

void MediaSelection::toggle(const MediaItem& item) {
  if (auto found = index_.find(item.id()); found != index_.end()) {
    // Copied out first because erasing the index entry invalidates `found`.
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
  // This also drops picks outside the list: with a, b and c selected, passing a and b empties all
  // three.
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
  // Marks through the index instead of hashing every shown id into a set of its own.
  std::size_t marked = 0;
  for (const auto& id : ids) {
    // The kept test counts a repeated id once: with a and b selected, ids a, a mark 1 of 2, so the
    // loss of b is reported.
    if (auto found = index_.find(id); found != index_.end() && !found->second->kept) {
      found->second->kept = true;
      ++marked;
    }
  }
  const bool removed = marked < order_.size();
  for (auto it = order_.begin(); it != order_.end();) {
    if (it->kept) {
      it->kept = false;
      ++it;
      continue;
    }
    index_.erase(it->item.id());
    it = order_.erase(it);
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
    // Checked against the live list, so a listener removed earlier in this round is not called.
    const bool stillListening =
        std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& entry) { return entry.first == id; });
    if (stillListening) listener();
  }
}

}  // namespace corvanta::library
