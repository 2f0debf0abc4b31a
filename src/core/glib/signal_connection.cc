/*
 * Ties a GObject signal handler to the lifetime of a C++ object. Connecting puts the std::function
 * on the heap, hands it to a GClosure as its data and keeps a weak reference to the instance plus
 * the handler id, so a connection does not keep the instance alive. An emission passes through the
 * marshaller to the stored function, and the closure's finalize notifier frees it. The weak
 * reference is usable only once initialised_ is set, so that flag is tested before it is touched.
 */
#include "core/glib/signal_connection.h"

#include <utility>

namespace corvanta::glib {
namespace {

void marshalValues(GClosure* closure, GValue* returnValue, guint count, const GValue* params, gpointer /*hint*/,
                   gpointer /*marshalData*/) {
  auto* handler = static_cast<SignalConnection::ValuesHandler*>(closure->data);
  (*handler)(params, count, returnValue);
}

void freeHandler(gpointer data, GClosure* /*closure*/) { delete static_cast<SignalConnection::ValuesHandler*>(data); }

}  // namespace

SignalConnection::SignalConnection(gpointer instance, gulong handlerId) : handlerId_(handlerId), initialised_(true) {
  g_weak_ref_init(&instance_, instance);
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
  if (this == &other) return *this;
  disconnect();
  if (other.initialised_) {
    // A GWeakRef is registered with GObject by its address, so it cannot be moved as bytes. The
    // target is fetched as a strong reference, set on this side and then released.
    GObject* object = static_cast<GObject*>(g_weak_ref_get(&other.instance_));
    if (!initialised_) g_weak_ref_init(&instance_, object);
    else g_weak_ref_set(&instance_, object);
    initialised_ = true;
    if (object) g_object_unref(object);
    handlerId_ = std::exchange(other.handlerId_, 0);
    // The source keeps initialised_ set, so its destructor still clears the emptied weak
    // reference.
    g_weak_ref_set(&other.instance_, nullptr);
  }
  return *this;
}

SignalConnection::~SignalConnection() {
  disconnect();
  if (initialised_) g_weak_ref_clear(&instance_);
}

SignalConnection SignalConnection::connect(gpointer instance, const char* signal, std::function<void()> handler) {
  return connectWithValues(instance, signal,
                           [handler = std::move(handler)](const GValue*, guint, GValue*) { handler(); });
}

SignalConnection SignalConnection::connectWithValues(gpointer instance, const char* signal, ValuesHandler handler) {
  auto* data = new ValuesHandler(std::move(handler));
  GClosure* closure = g_closure_new_simple(sizeof(GClosure), data);
  g_closure_add_finalize_notifier(closure, data, freeHandler);
  g_closure_set_marshal(closure, marshalValues);
  const gulong id = g_signal_connect_closure(instance, signal, closure, FALSE);
  return SignalConnection(instance, id);
}

SignalConnection SignalConnection::adopt(gpointer instance, gulong handlerId) {
  return SignalConnection(instance, handlerId);
}

void SignalConnection::disconnect() {
  if (!initialised_ || handlerId_ == 0) return;
  // Zeroing the id first makes a repeated or nested call return early.
  const gulong id = std::exchange(handlerId_, 0);
  if (gpointer object = g_weak_ref_get(&instance_)) {
    // The handler may already have been disconnected through its raw id, and GObject warns about
    // an unknown one.
    if (g_signal_handler_is_connected(object, id)) g_signal_handler_disconnect(object, id);
    g_object_unref(object);
  }
}

bool SignalConnection::connected() const {
  if (!initialised_ || handlerId_ == 0) return false;
  auto* self = const_cast<SignalConnection*>(this);
  gpointer object = g_weak_ref_get(&self->instance_);
  if (!object) return false;
  const bool result = g_signal_handler_is_connected(object, handlerId_);
  g_object_unref(object);
  return result;
}

}  // namespace corvanta::glib
