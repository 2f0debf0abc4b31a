#pragma once

// The virtualized list of check rows that the first-run picker and the channel sheet share: one
// row per shown chat (title over an optional subtitle, and a check box). Space or a click on a row
// toggles it where the screen allows.

#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::widgets {
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets

namespace corvanta::home {

class ChatCheckList : public Gtk::ScrolledWindow {
 public:
  struct Row {
    std::string title;
    std::string subtitle;
    bool ticked = false;
    bool enabled = true;
  };
  // Both take an index of the screen's chat list (not a row index).
  using Describe = std::function<Row(std::size_t chat)>;
  using Toggle = std::function<void(std::size_t chat)>;

  ChatCheckList(const std::string& name, Describe describe, Toggle toggle);

  // The chats to show, in order.
  void show(std::vector<std::size_t> chats);
  // Binds the rows in view again (after a tick, or while saving).
  void refreshRows();
  const std::vector<std::size_t>& shown() const;
  Row rowAt(std::size_t row) const { return describe_(shown().at(row)); }
  widgets::VirtualList& list() { return *list_; }

 private:
  class Factory;
  Describe describe_;
  Toggle toggle_;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<std::size_t>> model_;
};

}  // namespace corvanta::home
