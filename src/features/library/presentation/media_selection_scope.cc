/*
 * Ties a row to the selection of its nearest host for as long as the row sits in a window. Each
 * hierarchy change looks the selection up again and moves the row's listener to whatever is found.
 * The host's widget data shares ownership of the selection, while a row's subscription refers to
 * it only weakly.
 */
#include "features/library/presentation/media_selection_scope.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace corvanta::library {
namespace {

constexpr const char* kScopeKey = "corvanta-media-selection-scope";

// One row's subscription: the selection it listens to and its listener.
struct Subscription {
  std::weak_ptr<MediaSelection> selection;
  int listener = 0;
  std::function<void()> onChange;

  void drop() {
    if (auto s = selection.lock(); s && listener != 0) s->removeListener(listener);
    selection.reset();
    listener = 0;
  }
  ~Subscription() { drop(); }
};

// get_toplevel returns the topmost ancestor even when that is no window, so a row in a detached
// tree has to be ruled out here.
bool inWindow(const Gtk::Widget& widget) {
  const Gtk::Widget* top = const_cast<Gtk::Widget&>(widget).get_toplevel();
  return top && top->get_is_toplevel() && dynamic_cast<const Gtk::Window*>(top);
}

void resubscribe(Gtk::Widget& widget, Subscription& subscription) {
  std::shared_ptr<MediaSelection> found = inWindow(widget) ? MediaSelectionScope::maybeOf(widget) : nullptr;
  // The second test catches a selection that has died: both pointers are null, yet the old
  // listener id remains and must be cleared.
  if (found == subscription.selection.lock() && (found == nullptr) == (subscription.listener == 0)) return;
  subscription.drop();
  if (!found) return;
  subscription.selection = found;
  auto onChange = subscription.onChange;
  subscription.listener = found->addListener([onChange] { onChange(); });
  // Changes made while the row was not listening were missed, so it catches up now.
  onChange();
}

}  // namespace

void MediaSelectionScope::attach(Gtk::Widget& host, std::shared_ptr<MediaSelection> selection) {
  auto* holder = new std::shared_ptr<MediaSelection>(std::move(selection));
  g_object_set_data_full(G_OBJECT(host.gobj()), kScopeKey, holder,
                         [](gpointer data) { delete static_cast<std::shared_ptr<MediaSelection>*>(data); });
}

std::shared_ptr<MediaSelection> MediaSelectionScope::maybeOf(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    auto* holder = static_cast<std::shared_ptr<MediaSelection>*>(
        g_object_get_data(G_OBJECT(const_cast<Gtk::Widget*>(w)->gobj()), kScopeKey));
    if (holder) return *holder;
  }
  return nullptr;
}

void MediaSelectionScope::watch(Gtk::Widget& widget, std::function<void()> onChange) {
  auto* subscription = new Subscription{{}, 0, std::move(onChange)};
  // Kept on the widget: it ends with it.
  g_object_set_data_full(G_OBJECT(widget.gobj()), "corvanta-media-selection-watch", subscription,
                         [](gpointer data) { delete static_cast<Subscription*>(data); });
  Gtk::Widget* target = &widget;
  widget.signal_hierarchy_changed().connect([target, subscription](Gtk::Widget*) {
    resubscribe(*target, *subscription);
  });
  // A widget already in its window may see no further hierarchy change, so the first lookup
  // happens here.
  resubscribe(widget, *subscription);
}

}  // namespace corvanta::library
