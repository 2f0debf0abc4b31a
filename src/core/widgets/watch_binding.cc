#include "core/widgets/watch_binding.h"

#include <gtkmm/widget.h>

#include <vector>

#include "core/glib/signal_connection.h"

namespace corvanta::widgets {
namespace {

constexpr const char* kBindingsKey = "corvanta-watch-bindings";

struct Bindings {
  std::vector<state::Subscription> subscriptions;
  glib::SignalConnection onDestroy;
};

void deleteBindings(gpointer data) { delete static_cast<Bindings*>(data); }

}  // namespace

void bindToWidget(Gtk::Widget& widget, state::Subscription subscription) {
  GObject* object = G_OBJECT(widget.gobj());
  auto* bindings = static_cast<Bindings*>(g_object_get_data(object, kBindingsKey));
  if (!bindings) {
    bindings = new Bindings();
    g_object_set_data_full(object, kBindingsKey, bindings, deleteBindings);
    // "destroy" comes before finalization: drop the watches there, so no callback reaches a widget
    // that is being torn down.
    bindings->onDestroy = glib::SignalConnection::connect(object, "destroy", [bindings] {
      std::vector<state::Subscription> dropped;
      dropped.swap(bindings->subscriptions);
    });
  }
  bindings->subscriptions.push_back(std::move(subscription));
}

}  // namespace corvanta::widgets
