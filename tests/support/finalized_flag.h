#pragma once

#include <gtkmm/widget.h>

#include <memory>

namespace corvanta::test {

// Turns true once `widget`'s object is finalized (its data goes only then), not merely destroyed.
inline std::shared_ptr<const bool> finalizedFlag(Gtk::Widget& widget) {
  using Flag = std::shared_ptr<bool>;
  auto flag = std::make_shared<bool>(false);
  g_object_set_data_full(G_OBJECT(widget.gobj()), "test-finalized-flag", new Flag(flag), +[](gpointer data) {
    auto* held = static_cast<Flag*>(data);
    **held = true;
    delete held;
  });
  return flag;
}

}  // namespace corvanta::test
