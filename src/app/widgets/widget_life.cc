#include "app/widgets/widget_life.h"

#include <gtkmm.h>

#include <list>

#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "core/glib/source_id.h"

namespace corvanta::widgets {

std::weak_ptr<bool> lifeOf(Gtk::Widget& widget) {
  static const char* const kLifeKey = "corvanta-widget-life";
  using Flag = std::shared_ptr<bool>;
  auto* life = static_cast<Flag*>(widget.get_data(kLifeKey));
  if (!life) {
    life = new Flag(std::make_shared<bool>(true));
    // The flag is the widget's data, freed with the object itself, so that asking again between
    // its destruction and its finalization finds it; the handler that clears it goes earlier.
    widget.set_data(kLifeKey, life, [](void* p) { delete static_cast<Flag*>(p); });
    g_signal_connect(widget.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { **static_cast<Flag*>(p) = false; }),
                     life);
  }
  return *life;
}

namespace {

// The calls a widget has waiting (see runLater): removed when it is destroyed, freed with it.
using PendingCalls = std::list<glib::SourceId>;

PendingCalls& pendingCallsOf(Gtk::Widget& widget) {
  static const char* const kPendingKey = "corvanta-widget-pending-calls";
  auto* pending = static_cast<PendingCalls*>(widget.get_data(kPendingKey));
  if (!pending) {
    pending = new PendingCalls();
    widget.set_data(kPendingKey, pending, [](void* p) { delete static_cast<PendingCalls*>(p); });
    g_signal_connect(widget.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                       if (auto* calls = static_cast<PendingCalls*>(g_object_get_data(G_OBJECT(w), kPendingKey)))
                         calls->clear();
                     }),
                     nullptr);
  }
  return *pending;
}

}  // namespace

void runLater(Gtk::Widget& owner, std::function<void()> work) {
  PendingCalls& pending = pendingCallsOf(owner);
  pending.remove_if([](const glib::SourceId& call) { return !call.active(); });
  GtkWidget* widget = owner.gobj();
  // The source goes with the widget, so the pointer is good whenever it runs.
  pending.push_back(glib::SourceId::idle(
      [widget, work = std::move(work)] {
        if (gtk_widget_get_parent(widget) || gtk_widget_is_toplevel(widget)) work();
        return false;
      },
      nullptr, G_PRIORITY_DEFAULT_IDLE));
}

namespace {

// Lets go of `widget`, whose reference the caller gives up: taken out of its parent, destroyed, and
// freed unless someone else still holds it. gtkmm keeps a managed widget removed from its container
// by a floating reference, which destroying leaves; it is dropped here.
void letGo(GtkWidget* widget) {
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
  if (g_object_is_floating(widget)) {
    g_object_ref_sink(widget);
    g_object_unref(widget);
  }
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

}  // namespace

void destroyOnceUnparented(Gtk::Widget& widget) {
  GtkWidget* held = GTK_WIDGET(g_object_ref(widget.gobj()));
  Glib::signal_idle().connect_once([held] {
    if (gtk_widget_get_parent(held)) {
      g_object_unref(held);
    } else {
      letGo(held);
    }
  });
}

void releaseKept(Gtk::Widget& widget) { letGo(widget.gobj()); }

void discardChild(Gtk::Container& parent, Gtk::Widget& child) {
  Gtk::Widget* gone = &child;
  // gtkmm drops a scrolled window's own viewport on removal, leaving out the content it held.
  auto* viewport = dynamic_cast<Gtk::Viewport*>(&child);
  if (viewport && GTK_IS_SCROLLED_WINDOW(parent.gobj()) && viewport->get_child()) gone = viewport->get_child();
  parent.remove(child);
  // A viewport of the caller's own leaves whole, with its content.
  if (gone != &child && gone->get_parent()) gone = &child;
  if (gone->is_managed_()) destroyOnceUnparented(*gone);
}

void discardChild(Gtk::Bin& bin) {
  if (Gtk::Widget* child = bin.get_child()) discardChild(bin, *child);
}

void discardChildren(Gtk::Container& parent) {
  for (Gtk::Widget* child : parent.get_children()) discardChild(parent, *child);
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
