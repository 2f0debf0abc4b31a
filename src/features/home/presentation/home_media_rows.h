#pragma once

// The two pieces the Home media list borrows from the library screens: the media row and the
// Music / Video selector. The list reaches them only through this file; a test or another screen
// may hand the list rows of its own.

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

// What a row shows of one item and what it answers.
struct HomeMediaRowBinding {
  std::string userId;
  std::function<async::Task<std::string>()> getAccessToken;
  // Also the list's activation (click, Enter) of the row.
  std::function<void()> onTap;
  // Empty: the row offers no favourite toggle.
  std::function<void()> onToggleFavorite;
  // The list mixes kinds: the row marks its kind.
  bool showKindBadge = false;
  bool showSource = true;
};

// Builds the list's rows. Rows are recycled: `bindRow` sets everything the row shows.
class HomeMediaRowBinder {
 public:
  virtual ~HomeMediaRowBinder() = default;
  // A new, unparented row; the list takes ownership.
  virtual Gtk::Widget* createRow() = 0;
  virtual void bindRow(Gtk::Widget& row, const library::MediaItem& item, const HomeMediaRowBinding& binding) = 0;
  virtual void unbindRow(Gtk::Widget& row) { (void)row; }
  // The height of every row of `list`, which may follow the window's width.
  virtual int rowHeight(const Gtk::Widget& list) const = 0;
  // The list's activation of a row (a click, Enter); false: the list plays the row's item itself.
  virtual bool activateRow(Gtk::Widget& row) {
    (void)row;
    return false;
  }
};

// The rows the list uses unless it is given others: the library's media rows.
std::shared_ptr<HomeMediaRowBinder> makeHomeMediaRows(state::ProviderContainer& container);

// The Music / Video selector on `kind`; `onChanged` gets the kind chosen.
Gtk::Widget* makeHomeMediaKindSelector(library::MediaKind kind, std::function<void(library::MediaKind)> onChanged);

}  // namespace corvanta::home
