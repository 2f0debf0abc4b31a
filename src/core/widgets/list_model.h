#pragma once

#include <sigc++/signal.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace corvanta::widgets {

// One change of a list model, in the indices the model had just before it.
struct ListChange {
  enum class Kind {
    Inserted,  // `count` items now start at `position`
    Removed,   // `count` items that started at `position` are gone
    Moved,     // `count` items that started at `position` now start at `to` (indices after the move)
    Updated,   // `count` items from `position` changed their content in place
    Reset,     // everything may have changed
  };
  Kind kind = Kind::Reset;
  std::size_t position = 0;
  std::size_t count = 0;
  std::size_t to = 0;
};

// What the virtualized views read: how many items there are and what changed. The items
// themselves are read by the screen's row factory through its own typed model.
class ListModel {
 public:
  virtual ~ListModel() = default;
  virtual std::size_t count() const = 0;

  // Emitted after the model has applied the change.
  sigc::signal<void(const ListChange&)>& signalChanged() { return changed_; }

 protected:
  void notify(const ListChange& change) { changed_.emit(change); }

 private:
  sigc::signal<void(const ListChange&)> changed_;
};

// A typed model: the item at an index.
template <typename T>
class ListModelOf : public ListModel {
 public:
  virtual const T& itemAt(std::size_t index) const = 0;
};

// A model over a vector, with range edits that notify only what changed.
template <typename T>
class VectorListModel : public ListModelOf<T> {
 public:
  VectorListModel() = default;
  explicit VectorListModel(std::vector<T> items) : items_(std::move(items)) {}

  std::size_t count() const override { return items_.size(); }
  const T& itemAt(std::size_t index) const override { return items_.at(index); }
  const std::vector<T>& items() const { return items_; }

  void reset(std::vector<T> items) {
    items_ = std::move(items);
    this->notify({ListChange::Kind::Reset, 0, items_.size(), 0});
  }

  // Positions past the end are clamped to the end.
  void insert(std::size_t position, std::vector<T> items) {
    if (items.empty()) return;
    position = std::min(position, items_.size());
    const std::size_t n = items.size();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    this->notify({ListChange::Kind::Inserted, position, n, 0});
  }

  void append(std::vector<T> items) { insert(items_.size(), std::move(items)); }

  // The part of the range that lies inside the model is removed.
  void remove(std::size_t position, std::size_t count) {
    if (position >= items_.size() || count == 0) return;
    count = std::min(count, items_.size() - position);
    auto first = items_.begin() + static_cast<std::ptrdiff_t>(position);
    items_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    this->notify({ListChange::Kind::Removed, position, count, 0});
  }

  // Moves `count` items from `from` so that they start at `to` afterwards. Ranges that leave
  // the model are ignored.
  void move(std::size_t from, std::size_t to, std::size_t count) {
    if (count == 0 || from == to || from + count > items_.size() || to + count > items_.size()) return;
    auto b = items_.begin();
    const auto f = static_cast<std::ptrdiff_t>(from), t = static_cast<std::ptrdiff_t>(to),
               c = static_cast<std::ptrdiff_t>(count);
    if (from < to) {
      std::rotate(b + f, b + f + c, b + t + c);
    } else {
      std::rotate(b + t, b + f, b + f + c);
    }
    this->notify({ListChange::Kind::Moved, from, count, to});
  }

  void update(std::size_t position, T item) {
    if (position >= items_.size()) return;
    items_[position] = std::move(item);
    this->notify({ListChange::Kind::Updated, position, 1, 0});
  }

 private:
  std::vector<T> items_;
};

// A model over an immutable snapshot that the screen's state already holds, so the list
// copies nothing. A new snapshot replaces the old one with the change that leads to it
// (a reset when none is given).
template <typename T>
class SnapshotListModel : public ListModelOf<T> {
 public:
  using Snapshot = std::shared_ptr<const std::vector<T>>;

  SnapshotListModel() : items_(std::make_shared<const std::vector<T>>()) {}
  explicit SnapshotListModel(Snapshot items) : items_(items ? std::move(items) : std::make_shared<const std::vector<T>>()) {}

  std::size_t count() const override { return items_->size(); }
  const T& itemAt(std::size_t index) const override { return items_->at(index); }
  const Snapshot& snapshot() const { return items_; }

  void replace(Snapshot items) {
    items_ = items ? std::move(items) : std::make_shared<const std::vector<T>>();
    this->notify({ListChange::Kind::Reset, 0, items_->size(), 0});
  }
  void replace(Snapshot items, const ListChange& change) {
    items_ = items ? std::move(items) : std::make_shared<const std::vector<T>>();
    this->notify(change);
  }

 private:
  Snapshot items_;
};

}  // namespace corvanta::widgets
