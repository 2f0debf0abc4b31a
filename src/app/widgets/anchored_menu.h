#pragma once

// A pop-up menu anchored to a widget: entries 48 high, optionally checkable or with an icon, and disabled headers
// between groups. Choosing an entry runs its action at once and closes the menu. Texts are shown
// as plain text (track titles and the like come from files).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Popover;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

struct AnchoredMenuEntry {
  std::string label;
  // A disabled header of the entries below it.
  bool header = false;
  // Shown with a check mark, set or clear; none for a plain entry.
  std::optional<bool> checked{};
  std::function<void()> action{};
  // Shown but not choosable (an action that needs the network, offline).
  bool enabled = true;
  // A line between groups (nothing else of the entry is used).
  bool divider = false;
  // An icon before the text (a themed icon name), or none.
  std::string icon{};
  // A destructive entry: its text and icon in the danger colour.
  bool danger = false;
};

inline constexpr int kAnchoredMenuEntryHeight = 48;

// Shows the menu under `anchor` and answers it (owned by the anchor; destroyed when closed or
// when the anchor goes).
Gtk::Popover& showAnchoredMenu(Gtk::Widget& anchor, const std::vector<AnchoredMenuEntry>& entries);

}  // namespace corvanta::widgets
