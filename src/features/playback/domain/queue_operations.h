#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::playback {

// A changed play queue: the new list and the position of the current item in it.
struct QueueEdit {
  std::vector<library::MediaItem> items;
  int index = -1;
};

// Pure edits of a play queue given the index of its current item. Inputs are never changed; none
// means the edit does not apply and the caller leaves the queue alone. Entries are identified by
// media id, and a search for an id takes the first entry with it.
class QueueOperations {
 public:
  using Items = std::vector<library::MediaItem>;

  // The entries after the current one in random order; none with fewer than two of them.
  static std::optional<QueueEdit> shuffleUpcoming(const Items& items, int index);
  // The entry at index moved first and the rest shuffled after it; index 0. None when fewer than
  // three entries would take part, so the caller keeps the chosen item where it was.
  static std::optional<QueueEdit> shuffleFrom(const Items& items, int index);
  // The upcoming entries and the additions shuffled together after the current one.
  static std::optional<QueueEdit> shuffleInAdditions(const Items& items, int index, const Items& additions);
  // Every entry with the id removed; never the current item.
  static std::optional<QueueEdit> remove(const Items& items, int index, std::string_view mediaId);
  // The item inserted at a position after the current one; none when it is already queued.
  static std::optional<QueueEdit> insertAt(const Items& items, int index, const library::MediaItem& item,
                                           int position);
  // The item moved (or inserted) right after the current one.
  static std::optional<QueueEdit> playNext(const Items& items, int index, const library::MediaItem& item);
  // The entry at `from` moved so that it ends at `to`, clamped to the list.
  static std::optional<QueueEdit> reorder(const Items& items, int index, int from, int to);
  // The entries put back in the order of the source's media ids; entries it does not name follow in
  // queue order.
  static std::optional<QueueEdit> restoreOrder(const Items& items, int index, const std::vector<std::string>& sourceOrder);

 private:
  static const library::MediaItem* itemAt(const Items& items, int index);
  static int indexOf(const Items& items, const library::MediaItem* item, int fallback);
};

}  // namespace corvanta::playback
