/*
 * Tells listeners which network transports are up, either as a caller reports them or as the
 * system does. The system source starts from the rough view of GIO's monitor and refines it with
 * NetworkManager's primary connection type, asked for once the bus is connected and again after
 * network changes. Both kinds of later answer go through publish, which drops one equal to the
 * last.
 */
#include "core/network/connectivity.h"

#include <gio/gio.h>

#include <algorithm>
#include <string>

namespace corvanta::network {

int ManualConnectivitySource::listen(Listener listener) {
  // Ids come from a counter, not from the position in the list, so removing one listener leaves
  // the ids of the others valid.
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void ManualConnectivitySource::unlisten(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void ManualConnectivitySource::report(std::vector<LinkTransport> transports) {
  // Stored before the listeners run, so current() already gives the new value inside a callback. A
  // repeated report is passed on too, unlike in the system source.
  current_ = transports;
  auto listeners = listeners_;  // a listener may unlisten while being told
  for (const auto& [id, listener] : listeners) listener(transports);
}

namespace {

// Types are compared as whole strings; one that is not listed, such as "bridge", becomes other
// rather than none.
LinkTransport transportOfNetworkManagerType(const std::string& type) {
  if (type == "802-11-wireless") return LinkTransport::wifi;
  if (type == "802-3-ethernet") return LinkTransport::ethernet;
  if (type == "gsm" || type == "cdma") return LinkTransport::mobile;
  if (type == "vpn" || type == "wireguard") return LinkTransport::vpn;
  if (type == "bluetooth") return LinkTransport::bluetooth;
  return LinkTransport::other;
}

class SystemConnectivitySource final : public ConnectivitySource {
 public:
  // GLib owns the default monitor, so a reference is taken here to balance the unref in the
  // destructor.
  SystemConnectivitySource() : monitor_(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()))) {
    cancellable_ = g_cancellable_new();
    handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(&SystemConnectivitySource::onChanged), this);
    // Set directly instead of published, as nobody can be listening during construction.
    current_ = fromMonitor();
    // The system bus and NetworkManager are asked asynchronously; until they answer, GIO's view holds.
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, &SystemConnectivitySource::onBus, this);
  }
  ~SystemConnectivitySource() override {
    // Calls still out then finish with an error, and their callbacks return on the null result
    // before touching the data pointer, which no longer points to a living source.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_signal_handler_disconnect(monitor_, handler_);
    g_object_unref(monitor_);
    if (bus_) g_object_unref(bus_);
  }

  std::optional<std::vector<LinkTransport>> current() const override { return current_; }
  int listen(Listener listener) override {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
  }
  void unlisten(int id) override {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }

 private:
  void publish(std::vector<LinkTransport> now) {
    // One network change can still reach listeners twice: on unmetered Wi-Fi, GIO's view gives
    // {ethernet} first, and NetworkManager's answer then gives {wifi}.
    if (now == current_) return;
    current_ = now;
    auto listeners = listeners_;  // a listener may unlisten while being told
    for (const auto& [id, listener] : listeners) listener(now);
  }

  // Publishes GIO's view at once, so the loss of the network is told without waiting for the bus,
  // and then asks for the exact type.
  static void onChanged(GNetworkMonitor*, gboolean, gpointer data) {
    auto* self = static_cast<SystemConnectivitySource*>(data);
    self->publish(self->fromMonitor());
    self->askNetworkManager();
  }

  static void onBus(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) return;  // cancelled (the source is gone) or no system bus
    auto* self = static_cast<SystemConnectivitySource*>(data);
    // The finish call hands over a reference, which the destructor releases. Changes signalled
    // before this point could not ask NetworkManager, so it is asked now.
    self->bus_ = bus;
    self->askNetworkManager();
  }

  void askNetworkManager() {
    // Without a network, GIO's none is the final answer and there is no type to ask for.
    if (!bus_ || !g_network_monitor_get_network_available(monitor_)) return;
    // The call does not start NetworkManager where it isn't running and gives up after 2000 ms;
    // either way the reply is null and the published view stays.
    g_dbus_connection_call(bus_, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.freedesktop.NetworkManager", "PrimaryConnectionType"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancellable_,
                           &SystemConnectivitySource::onNetworkManager, this);
  }

  static void onNetworkManager(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply) return;  // cancelled, or no NetworkManager: GIO's view stands
    auto* self = static_cast<SystemConnectivitySource*>(data);
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    // The text belongs to the variant, so it is copied into the string before inner is released. A
    // value that is not a string reads as empty.
    std::string type = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
    g_variant_unref(inner);
    g_variant_unref(reply);
    // The network may have gone while the call was out, and a late answer must not report a link
    // then.
    if (!g_network_monitor_get_network_available(self->monitor_)) return;
    // An empty type means there is no primary connection.
    self->publish({type.empty() ? LinkTransport::none : transportOfNetworkManagerType(type)});
  }

  std::vector<LinkTransport> fromMonitor() const {
    if (!g_network_monitor_get_network_available(monitor_)) return {LinkTransport::none};
    // GIO tells only whether the network is metered, not its kind, so ethernet stands for an
    // unmetered link and other for a metered one.
    return {g_network_monitor_get_network_metered(monitor_) ? LinkTransport::other : LinkTransport::ethernet};
  }

  GNetworkMonitor* monitor_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  gulong handler_ = 0;
  std::optional<std::vector<LinkTransport>> current_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace

std::unique_ptr<ConnectivitySource> createSystemConnectivitySource() {
  return std::make_unique<SystemConnectivitySource>();
}

}  // namespace corvanta::network
