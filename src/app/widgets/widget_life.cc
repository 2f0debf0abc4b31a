#include "app/widgets/widget_life.h"

#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"

namespace corvanta::widgets {

std::weak_ptr<bool> lifeOf(Gtk::Widget& widget) {
  static const char* const kLifeKey = "corvanta-widget-life";
  using Flag = std::shared_ptr<bool>;
  auto* life = static_cast<Flag*>(widget.get_data(kLifeKey));
  if (!life) {
    life = new Flag(std::make_shared<bool>(true));
    widget.set_data(kLifeKey, life);
    // Cleared when the widget is destroyed; the flag itself goes with the handler's closure.
    g_signal_connect_data(
        widget.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { **static_cast<Flag*>(p) = false; }), life,
        +[](gpointer p, GClosure*) { delete static_cast<Flag*>(p); }, GConnectFlags(0));
  }
  return *life;
}

void destroyOnceUnparented(Gtk::Widget& widget) {
  GtkWidget* held = GTK_WIDGET(g_object_ref(widget.gobj()));
  Glib::signal_idle().connect_once([held] {
    if (!gtk_widget_get_parent(held)) gtk_widget_destroy(held);
    g_object_unref(held);
  });
}

MessengerRef MessengerRef::of(Gtk::Widget& widget) {
  MessengerRef ref;
  if (OverlayHost* host = OverlayHost::rootOf(widget)) {
    ref.messenger_ = &host->messenger();
    ref.alive_ = lifeOf(*host);
  }
  return ref;
}

SnackBarMessenger* MessengerRef::get() const {
  auto alive = alive_.lock();
  return alive && *alive ? messenger_ : nullptr;
}

void MessengerRef::show(const std::string& text, std::chrono::milliseconds duration) const {
  SnackBarMessenger* messenger = get();
  if (!messenger) return;
  SnackBarContent content;
  content.message = text;
  content.duration = duration;
  messenger->show(std::move(content), mainLoopTimer());
}

}  // namespace corvanta::widgets
