/*
 * Stores a plain pointer to the scope on a widget and finds the nearest one by climbing the
 * parents.
 */
#include "features/library/presentation/media_source_scope.h"

#include <gtkmm/container.h>

namespace corvanta::library {
namespace {
constexpr char kMediaSourceScopeKey[] = "corvanta-media-source-scope";
}

// Nothing is freed with the holder; attaching another scope to it replaces this one.
void MediaSourceScope::attachTo(Gtk::Widget& holder) { holder.set_data(kMediaSourceScopeKey, this); }

MediaSourceScope* MediaSourceScope::maybeOf(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* scope = static_cast<MediaSourceScope*>(const_cast<Gtk::Widget*>(w)->get_data(kMediaSourceScopeKey)))
      return scope;
  }
  return nullptr;
}

}  // namespace corvanta::library
