/*
 * A tap flips the toggle button, so the handler puts the owner's state back before it calls the
 * callback; syncing_ keeps the set_active calls made here from counting as taps.
 */
#include "features/library/presentation/selectable_tab.h"

namespace corvanta::library {

SelectableTab::SelectableTab(std::function<void()> tap) : tap_(std::move(tap)) {
  signal_toggled().connect([this] {
    if (syncing_) return;
    syncing_ = true;
    set_active(selected_);
    syncing_ = false;
    if (tap_) tap_();
  });
}

void SelectableTab::setSelected(bool selected) {
  selected_ = selected;
  syncing_ = true;
  set_active(selected);
  syncing_ = false;
  if (selected) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
}

}  // namespace corvanta::library
