#pragma once

// A Secret Service that takes every call and never answers, as a keyring waiting on a prompt that
// nobody sees: it owns "org.freedesktop.secrets" on the session bus through a connection of its own
// and drops each method call it receives. Meant for a test on a session bus of its own.

#include <gio/gio.h>

#include <atomic>

namespace corvanta::authentication::authtest {

class SilentSecretService {
 public:
  SilentSecretService() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!connection_) return;
    // The filter may still run on GDBus's thread after its removal: the count it writes goes with it.
    calls_ = new std::atomic<int>(0);
    filter_ = g_dbus_connection_add_filter(connection_, &SilentSecretService::swallow, calls_,
                                           [](gpointer calls) { delete static_cast<std::atomic<int>*>(calls); });
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
      owned_ = result == kPrimaryOwner;
    }
  }
  ~SilentSecretService() {
    if (!connection_) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

  // Whether it holds the service's name (so that every keyring call reaches it).
  bool owned() const { return owned_; }
  // The method calls it received and left unanswered.
  int calls() const { return calls_ ? calls_->load() : 0; }

 private:
  // Runs on GDBus's worker thread.
  static GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      ++*static_cast<std::atomic<int>*>(data);
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  bool owned_ = false;
  std::atomic<int>* calls_ = nullptr;
};

}  // namespace corvanta::authentication::authtest
