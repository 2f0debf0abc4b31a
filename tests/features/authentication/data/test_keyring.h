#pragma once

// The real desktop keyring for a test: a gnome-keyring daemon started unlocked on the test's session
// bus, its keyrings in `dataHome` (a keyring left by another run, or shared with a suite running
// beside this one, would ask for its password and never be answered).

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <string>

#include "tests/support/main_loop.h"

namespace corvanta::authentication::authtest {

inline bool waitForSecretService();

inline bool startKeyring(const std::string& dataHome) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  gint status = 0;
  const gchar* argv[] = {"sh", "-c", "echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1",
                         nullptr};
  gchar** env = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", dataHome.c_str(), TRUE);
  const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, nullptr);
  g_strfreev(env);
  if (!spawned || !g_spawn_check_wait_status(status, nullptr)) return false;
  return waitForSecretService();
}

// gnome-keyring started as on a desktop where nobody has made a keyring yet: it answers, and holds
// no collection to store in but its in-memory "session" one; making a default collection needs a
// password prompt, and the test's bus can start no prompter. Its files and control socket are in
// `home`, so that it finds no other daemon to hand over to.
inline bool startKeyringWithoutACollection(const std::string& home) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  gint status = 0;
  const gchar* argv[] = {"sh", "-c", "gnome-keyring-daemon --start --components=secrets </dev/null >/dev/null 2>&1",
                         nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_DATA_HOME", home.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_RUNTIME_DIR", home.c_str(), TRUE);
  const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, nullptr);
  g_strfreev(env);
  if (!spawned || !g_spawn_check_wait_status(status, nullptr)) return false;
  return waitForSecretService();
}

inline bool waitForSecretService() {
  // The daemon may claim its bus name after its starter exits. A call made before then has the
  // bus start a second, locked daemon, whose password prompt nobody answers: wait for the name.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool owned = false;
  const guint watch = g_bus_watch_name_on_connection(
      bus, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
      &owned, nullptr);
  corvanta::test::runUntil([&] { return owned; }, std::chrono::seconds(60));
  g_bus_unwatch_name(watch);
  g_object_unref(bus);
  return owned;
}

}  // namespace corvanta::authentication::authtest
