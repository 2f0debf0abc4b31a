#pragma once

// Scroll positions kept in memory under a key, for as long as their owner lives (the shell keeps
// one per signed-in user). A scroll view finds the storage above it, saves its offset when it is
// unmapped or destroyed and takes it back when it shows again; without a storage nothing is kept.

#include <map>
#include <optional>
#include <string>

namespace Gtk {
class ScrolledWindow;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

class PageStorage {
 public:
  void write(const std::string& key, double offset) { offsets_[key] = offset; }
  std::optional<double> read(const std::string& key) const;

  // Makes the storage the one of `root` and everything below it; `storage` outlives `root`'s use.
  static void provide(Gtk::Widget& root, PageStorage& storage);
  // The nearest storage at or above `widget`, or null.
  static PageStorage* of(const Gtk::Widget& widget);

 private:
  std::map<std::string, double> offsets_;
};

// Keeps the vertical offset of `scroller` under `key` in the storage found above it.
void keepScrollOffset(Gtk::ScrolledWindow& scroller, std::string key);

}  // namespace corvanta::widgets
