/*
 * Ties D-Bus registrations to C++ objects. GDBus calls the static functions with a heap-allocated
 * set of callbacks as user data, and these forward to whichever std::function is set. Because that
 * set has its own allocation, moving an owner leaves the pointer held by GDBus valid. The two
 * owners differ in who frees it: GLib does for a bus name, ObjectRegistration itself for an
 * exported object.
 */
#include "core/glib/dbus_handles.h"

#include <memory>
#include <utility>

#include "core/glib/unique_ptrs.h"

namespace corvanta::glib {
namespace {

void onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* callbacks = static_cast<BusNameOwnership::Callbacks*>(data);
  if (callbacks->busAcquired) callbacks->busAcquired(connection);
}
void onNameAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* callbacks = static_cast<BusNameOwnership::Callbacks*>(data);
  if (callbacks->nameAcquired) callbacks->nameAcquired(connection);
}
void onNameLost(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* callbacks = static_cast<BusNameOwnership::Callbacks*>(data);
  if (callbacks->nameLost) callbacks->nameLost(connection);
}
// Passed to g_bus_own_name as the destroy function, so GLib decides when the callbacks go, not
// release.
void freeCallbacks(gpointer data) { delete static_cast<BusNameOwnership::Callbacks*>(data); }

void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* handlers = static_cast<ObjectRegistration::Handlers*>(data);
  // The object path and interface name are not forwarded, so a set of handlers shared by several
  // registrations could not tell them apart.
  if (handlers->methodCall) {
    handlers->methodCall(connection, sender, method, parameters, invocation);
  } else {
    // Without a handler the invocation must still be answered, or the caller would wait until its
    // own timeout.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No such method: %s",
                                          method);
  }
}
GVariant* onGetProperty(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                        const gchar* property, GError** error, gpointer data) {
  auto* handlers = static_cast<ObjectRegistration::Handlers*>(data);
  if (handlers->getProperty) return handlers->getProperty(connection, sender, property, error);
  // GDBus expects the error to be set whenever null is returned, so both ways out of this function
  // have to keep that pairing.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", property);
  return nullptr;
}
gboolean onSetProperty(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                       const gchar* property, GVariant* value, GError** error, gpointer data) {
  auto* handlers = static_cast<ObjectRegistration::Handlers*>(data);
  if (handlers->setProperty) return handlers->setProperty(connection, sender, property, value, error);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property is read-only: %s", property);
  return FALSE;
}

const GDBusInterfaceVTable kVTable = {onMethodCall, onGetProperty, onSetProperty, {}};

}  // namespace

// Leaves other with id 0, so its destructor does not give up the name that now belongs to this
// object.
BusNameOwnership::BusNameOwnership(BusNameOwnership&& other) noexcept
    : ownerId_(std::exchange(other.ownerId_, 0)) {}

BusNameOwnership& BusNameOwnership::operator=(BusNameOwnership&& other) noexcept {
  // Without this check, a self-move would release the name it is meant to keep.
  if (this != &other) {
    release();
    ownerId_ = std::exchange(other.ownerId_, 0);
  }
  return *this;
}

BusNameOwnership::~BusNameOwnership() { release(); }

BusNameOwnership BusNameOwnership::own(GBusType bus, const std::string& name, GBusNameOwnerFlags flags,
                                       Callbacks callbacks) {
  BusNameOwnership result;
  // The id comes back before the name is acquired, so active() means that owning was requested;
  // nameAcquired and nameLost tell the outcome.
  result.ownerId_ = g_bus_own_name(bus, name.c_str(), flags, onBusAcquired, onNameAcquired, onNameLost,
                                   new Callbacks(std::move(callbacks)), freeCallbacks);
  return result;
}

void BusNameOwnership::release() {
  // The id is cleared before the call, which makes a second release, or the destructor after a
  // release, do nothing.
  if (const guint id = std::exchange(ownerId_, 0)) g_bus_unown_name(id);
}

ObjectRegistration::ObjectRegistration(ObjectRegistration&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      registrationId_(std::exchange(other.registrationId_, 0)),
      handlers_(std::move(other.handlers_)) {}

ObjectRegistration& ObjectRegistration::operator=(ObjectRegistration&& other) noexcept {
  if (this != &other) {
    // Ends the registration held so far while its own connection and handlers are still in place;
    // overwriting them first would lose what release needs.
    release();
    connection_ = std::exchange(other.connection_, nullptr);
    registrationId_ = std::exchange(other.registrationId_, 0);
    handlers_ = std::move(other.handlers_);
  }
  return *this;
}

ObjectRegistration::~ObjectRegistration() { release(); }

ObjectRegistration ObjectRegistration::registerObject(GDBusConnection* connection, const std::string& objectPath,
                                                      GDBusInterfaceInfo* interfaceInfo, Handlers handlers) {
  ErrorSlot error;
  // The handlers stay ours rather than GDBus's: GLib versions differ on whether a refused registration
  // frees the user data, and GDBus drops calls that arrive after unregistration.
  auto data = std::make_unique<Handlers>(std::move(handlers));
  const guint id = g_dbus_connection_register_object(connection, objectPath.c_str(), interfaceInfo, &kVTable,
                                                     data.get(), nullptr, error.out());
  // On refusal the handlers are freed by data as the exception leaves, and no connection reference
  // has been taken yet.
  if (id == 0) throw GLibError(error.get());
  ObjectRegistration result;
  result.handlers_ = std::move(data);
  // The extra reference keeps the connection alive until release has unregistered the object, even
  // if the caller drops its own.
  result.connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  result.registrationId_ = id;
  return result;
}

void ObjectRegistration::release() {
  // The order matters: unregistering needs the connection, and the handlers go last because GDBus
  // holds a plain pointer to them while the object is registered.
  if (const guint id = std::exchange(registrationId_, 0)) g_dbus_connection_unregister_object(connection_, id);
  if (GDBusConnection* connection = std::exchange(connection_, nullptr)) g_object_unref(connection);
  handlers_.reset();
}

}  // namespace corvanta::glib
