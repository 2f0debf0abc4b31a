#pragma once

// Owners for the two session-bus registrations that outlive a single call: a well-known name and an
// exported object. Each releases its registration when destroyed.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace corvanta::glib {

class BusNameOwnership {
 public:
  using Callback = std::function<void(GDBusConnection* connection)>;  // connection may be null on loss
  struct Callbacks {
    Callback busAcquired;
    Callback nameAcquired;
    Callback nameLost;
  };

  BusNameOwnership() = default;
  BusNameOwnership(const BusNameOwnership&) = delete;
  BusNameOwnership& operator=(const BusNameOwnership&) = delete;
  BusNameOwnership(BusNameOwnership&& other) noexcept;
  BusNameOwnership& operator=(BusNameOwnership&& other) noexcept;
  ~BusNameOwnership();

  // Starts owning `name` on the bus; the callbacks run on the calling thread's main context.
  static BusNameOwnership own(GBusType bus, const std::string& name, GBusNameOwnerFlags flags, Callbacks callbacks);

  void release();
  bool active() const { return ownerId_ != 0; }

 private:
  guint ownerId_ = 0;
};

class ObjectRegistration {
 public:
  struct Handlers {
    // Must answer `invocation` (return a value or an error), now or later.
    std::function<void(GDBusConnection*, const char* sender, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation)>
        methodCall;
    // Returns a new or floating value, or null with `error` set.
    std::function<GVariant*(GDBusConnection*, const char* sender, const char* property, GError** error)> getProperty;
    // Returns false with `error` set when the value is refused.
    std::function<bool(GDBusConnection*, const char* sender, const char* property, GVariant* value, GError** error)>
        setProperty;
  };

  ObjectRegistration() = default;
  ObjectRegistration(const ObjectRegistration&) = delete;
  ObjectRegistration& operator=(const ObjectRegistration&) = delete;
  ObjectRegistration(ObjectRegistration&& other) noexcept;
  ObjectRegistration& operator=(ObjectRegistration&& other) noexcept;
  ~ObjectRegistration();

  // Exports `interfaceInfo` at `objectPath`; throws GLibError when the bus refuses.
  static ObjectRegistration registerObject(GDBusConnection* connection, const std::string& objectPath,
                                           GDBusInterfaceInfo* interfaceInfo, Handlers handlers);

  void release();
  bool active() const { return registrationId_ != 0; }
  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_ = nullptr;  // one reference of ours
  guint registrationId_ = 0;
  std::unique_ptr<Handlers> handlers_;
};

}  // namespace corvanta::glib
