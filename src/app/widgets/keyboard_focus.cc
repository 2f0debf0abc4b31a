#include "app/widgets/keyboard_focus.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

namespace {

// Every child, also those a widget makes itself (the content of an info bar): the ones Tab visits.
std::vector<Gtk::Widget*> childrenOf(Gtk::Widget& widget) {
  std::vector<Gtk::Widget*> children;
  if (!GTK_IS_CONTAINER(widget.gobj())) return children;
  gtk_container_forall(
      GTK_CONTAINER(widget.gobj()),
      [](GtkWidget* child, gpointer data) { static_cast<std::vector<Gtk::Widget*>*>(data)->push_back(Glib::wrap(child)); },
      &children);
  return children;
}

int indexIn(Gtk::Widget& parent, const Gtk::Widget& child) {
  const std::vector<Gtk::Widget*> children = childrenOf(parent);
  const auto at = std::find(children.begin(), children.end(), &child);
  return at == children.end() ? -1 : static_cast<int>(at - children.begin());
}

// The first control inside `widget` (itself included) that takes the focus, or the last with
// `backward`; what does not show is skipped whole.
Gtk::Widget* firstTaker(Gtk::Widget& widget, bool backward) {
  if (!widget.get_is_drawable() || !widget.is_sensitive()) return nullptr;
  if (takesFocusNow(widget)) return &widget;
  std::vector<Gtk::Widget*> children = childrenOf(widget);
  // A stack's other pages stay drawn while the one it leaves fades out.
  if (auto* stack = dynamic_cast<Gtk::Stack*>(&widget)) {
    Gtk::Widget* page = stack->get_visible_child();
    children = page ? std::vector<Gtk::Widget*>{page} : std::vector<Gtk::Widget*>{};
  }
  if (backward) std::reverse(children.begin(), children.end());
  for (Gtk::Widget* child : children)
    if (Gtk::Widget* found = firstTaker(*child, backward)) return found;
  return nullptr;
}

}  // namespace

Gtk::Widget* keyboardFocus(const Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(const_cast<Gtk::Widget&>(widget).get_toplevel());
  return window ? window->get_focus() : nullptr;
}

Gtk::Widget* keyboardFocusIn(const Gtk::Widget& scope) {
  Gtk::Widget* focus = keyboardFocus(scope);
  return focus && (focus == &scope || focus->is_ancestor(const_cast<Gtk::Widget&>(scope))) ? focus : nullptr;
}

bool keyboardFocusLost(const Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(const_cast<Gtk::Widget&>(widget).get_toplevel());
  if (!window) return false;
  Gtk::Widget* focus = window->get_focus();
  return !focus || !focus->get_is_drawable();
}

Gtk::Widget* firstControlIn(Gtk::Widget& root) { return firstTaker(root, false); }

namespace {
const char* const kHandedOnKey = "corvanta-keyboard-handed-on";
}

void handKeyboardOn(Gtk::Widget& leaving) {
  if (auto* window = dynamic_cast<Gtk::Window*>(leaving.get_toplevel()))
    g_object_set_data(G_OBJECT(window->gobj()), kHandedOnKey, GINT_TO_POINTER(1));
}

bool takeHandedKeyboard(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  if (!window || !g_object_get_data(G_OBJECT(window->gobj()), kHandedOnKey)) return false;
  g_object_set_data(G_OBJECT(window->gobj()), kHandedOnKey, nullptr);
  return true;
}

bool takesFocusNow(const Gtk::Widget& widget) {
  return widget.get_can_focus() && widget.is_sensitive() && widget.get_is_drawable();
}

bool moveAmongControls(Gtk::Widget& row, const std::vector<Gtk::Widget*>& controls, bool towardsEnd) {
  const auto at = std::find(controls.begin(), controls.end(), keyboardFocusIn(row));
  if (at == controls.end()) return false;
  if (towardsEnd) {
    for (auto next = at + 1; next != controls.end(); ++next)
      if (takesFocusNow(**next)) {
        (*next)->grab_focus();
        return true;
      }
    return true;  // the last control stays
  }
  for (auto previous = at; previous != controls.begin();)
    if (takesFocusNow(**--previous)) {
      (*previous)->grab_focus();
      return true;
    }
  for (Gtk::Widget* w = row.get_parent(); w; w = w->get_parent())
    if (takesFocusNow(*w)) {
      w->grab_focus();
      return true;
    }
  return false;
}

// ---- FocusPlace ----

FocusPlace FocusPlace::under(const Gtk::Widget& root, const Gtk::Widget* focus) {
  FocusPlace place;
  std::vector<int> path;
  for (const Gtk::Widget* w = focus; w; w = w->get_parent()) {
    if (w == &root) {
      place.found_ = true;
      place.path_.assign(path.rbegin(), path.rend());
      return place;
    }
    Gtk::Widget* parent = const_cast<Gtk::Widget*>(w)->get_parent();
    if (!parent) break;
    path.push_back(indexIn(*parent, *w));
  }
  return place;
}

FocusPlace FocusPlace::underOneOf(const std::vector<Gtk::Widget*>& parts, const Gtk::Widget* focus) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;
    FocusPlace place = under(*parts[i], focus);
    if (place.empty()) continue;
    place.part_ = static_cast<int>(i);
    return place;
  }
  return {};
}

Gtk::Widget* FocusPlace::findUnder(Gtk::Widget& root, bool wholePath) const {
  if (!found_) return nullptr;
  // As far down the same positions as the new tree goes.
  std::vector<std::pair<Gtk::Widget*, int>> steps;  // each parent passed and the position taken in it
  Gtk::Widget* node = &root;
  for (const int index : path_) {
    const std::vector<Gtk::Widget*> children = childrenOf(*node);
    if (index < 0 || index >= static_cast<int>(children.size())) break;
    steps.emplace_back(node, index);
    node = children[index];
  }
  if (wholePath && steps.size() < path_.size()) return nullptr;
  if (Gtk::Widget* found = firstTaker(*node, false)) return found;
  // Then outwards: the nearest control after that place, else the nearest before it.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const std::vector<Gtk::Widget*> siblings = childrenOf(*step->first);
    if (!step->first->get_is_drawable()) continue;
    for (int i = step->second + 1; i < static_cast<int>(siblings.size()); ++i)
      if (Gtk::Widget* found = firstTaker(*siblings[i], false)) return found;
    for (int i = step->second - 1; i >= 0; --i)
      if (Gtk::Widget* found = firstTaker(*siblings[i], true)) return found;
  }
  return nullptr;
}

bool FocusPlace::focusUnder(Gtk::Widget& root) const {
  Gtk::Widget* control = findUnder(root);
  if (!control) return false;
  control->grab_focus();
  return true;
}

bool FocusPlace::focusUnderOneOf(const std::vector<Gtk::Widget*>& parts) const {
  if (part_ < 0 || part_ >= static_cast<int>(parts.size()) || !parts[part_]) return false;
  return focusUnder(*parts[part_]);
}

// ---- FocusReturn ----

FocusReturn FocusReturn::of(Gtk::Widget& widget) {
  FocusReturn taken;
  for (Gtk::Widget* w = keyboardFocus(widget); w; w = w->get_parent()) {
    Gtk::Widget* parent = w->get_parent();
    taken.chain_.push_back(Link{w, lifeOf(*w), parent ? indexIn(*parent, *w) : -1});
  }
  return taken;
}

bool FocusReturn::restore() const {
  if (chain_.empty()) return false;
  // The window of the focus then, if it is still there.
  const Link& top = chain_.back();
  const auto windowAlive = top.alive.lock();
  if (!windowAlive || !*windowAlive || !top.widget->get_is_toplevel()) return false;
  if (!keyboardFocusLost(*top.widget)) return false;
  // The deepest of the control and its ancestors that is still where it was: a widget destroyed,
  // or taken out of the window, was built again in its place.
  std::size_t kept = chain_.size() - 1;
  for (std::size_t i = 0; i + 1 < chain_.size(); ++i) {
    const auto alive = chain_[i].alive.lock();
    if (alive && *alive && chain_[i].widget->get_toplevel() == top.widget) {
      kept = i;
      break;
    }
  }
  if (kept == 0) {
    Gtk::Widget* control = chain_.front().widget;
    if (!takesFocusNow(*control)) return false;
    control->grab_focus();
    return true;
  }
  // Only where the same place is there again: what stands elsewhere is no stand-in.
  FocusPlace place;
  place.found_ = true;
  for (std::size_t i = kept; i-- > 0;) place.path_.push_back(chain_[i].index);
  Gtk::Widget* control = place.findUnder(*chain_[kept].widget, /*wholePath=*/true);
  if (!control) return false;
  control->grab_focus();
  return true;
}

}  // namespace corvanta::widgets
