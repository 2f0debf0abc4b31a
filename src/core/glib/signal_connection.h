#pragma once

// A GObject signal handler owned by a C++ object: disconnected when the owner goes (or earlier by
// hand). Handlers are std::functions reached through a GClosure of our own, so no function pointer
// is ever cast to GCallback.

#include <glib-object.h>

#include <functional>

namespace corvanta::glib {

class SignalConnection {
 public:
  // Receives the signal's parameters (params[0] is the instance) and may fill `returnValue`
  // (null when the signal returns nothing).
  using ValuesHandler = std::function<void(const GValue* params, guint count, GValue* returnValue)>;

  SignalConnection() = default;
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept;
  SignalConnection& operator=(SignalConnection&& other) noexcept;
  ~SignalConnection();

  // Connects a handler that ignores the signal's parameters ("notify::x", "clicked", ...).
  static SignalConnection connect(gpointer instance, const char* signal, std::function<void()> handler);
  // Connects a handler that reads the parameters from GValues.
  static SignalConnection connectWithValues(gpointer instance, const char* signal, ValuesHandler handler);
  // Takes over a handler id returned by g_signal_connect* on `instance`.
  static SignalConnection adopt(gpointer instance, gulong handlerId);

  // Disconnects now; harmless when the instance is already finalized.
  void disconnect();
  bool connected() const;

 private:
  SignalConnection(gpointer instance, gulong handlerId);
  GWeakRef instance_{};
  gulong handlerId_ = 0;
  bool initialised_ = false;
};

}  // namespace corvanta::glib
