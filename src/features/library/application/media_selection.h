#pragma once

// The media items picked in a list for a batch action, in the order they were picked.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::library {

class MediaSelection {
 public:
  MediaSelection() = default;
  MediaSelection(const MediaSelection&) = delete;
  MediaSelection& operator=(const MediaSelection&) = delete;

  bool contains(std::string_view id) const { return index_.contains(id); }
  // Adds an item not selected yet and notifies; a selected id changes nothing and tells nobody.
  void select(const MediaItem& item);
  // Removes the item when selected, else adds it; always notifies.
  void toggle(const MediaItem& item);
  // Empties a non-empty selection and notifies; an empty one stays silent.
  void clear();
  // Nothing for an empty list; clears when every listed item is selected; otherwise adds the
  // unselected ones after the earlier picks, in list order, and notifies once.
  void selectAll(const std::vector<MediaItem>& items);
  // Drops, silently, every selected id not among `ids`; whether anything was dropped.
  bool retainAll(const std::vector<std::string>& ids);

  bool isActive() const { return !order_.empty(); }
  std::size_t length() const { return order_.size(); }
  // The selected items in selection order.
  std::vector<MediaItem> items() const;

  // Called after every change that notifies; the id removes the listener.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  void add(const MediaItem& item);
  void notify();

  struct Entry {
    MediaItem item;
    bool kept = false;  // scratch mark of retainAll
  };
  // List nodes never move, so the index keys can view the ids inside them.
  std::list<Entry> order_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 1;
};

}  // namespace corvanta::library
