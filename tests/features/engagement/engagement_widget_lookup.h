#pragma once

// Finds the widgets of one type (and name) below a root, in the order they are laid out.

#include <gtkmm/container.h>

#include <string>
#include <vector>

namespace corvanta::engagement::testing_support {

template <typename W>
std::vector<W*> engagementWidgetsOf(Gtk::Widget& root, const std::string& name = {}) {
  std::vector<W*> found;
  std::vector<Gtk::Widget*> stack{&root};
  while (!stack.empty()) {
    Gtk::Widget* w = stack.back();
    stack.pop_back();
    if (auto* typed = dynamic_cast<W*>(w); typed && (name.empty() || w->get_name() == name)) found.push_back(typed);
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      auto children = c->get_children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
  }
  return found;
}

}  // namespace corvanta::engagement::testing_support
