#pragma once

// Starts the real corvanta_desktop (with the probe application library) on a private session bus
// of its own, with its own home and configuration folders, and talks to it as the desktop and the
// application would.

#include <gio/gio.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvanta::test {

// A dbus-daemon of the test's own, so parallel tests never see each other's names.
class PrivateSessionBus {
 public:
  // `extraPolicy`: more rules for the bus's default policy (e.g. a <deny own="..."/>).
  explicit PrivateSessionBus(const std::string& extraPolicy = "");
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ok() const { return connection_ != nullptr; }
  const std::string& address() const { return address_; }
  // The test's own connection; its signals are dispatched on the default main context.
  GDBusConnection* connection() const { return connection_; }

 private:
  TempDir dir_;
  GSubprocess* daemon_ = nullptr;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
};

// An X server of the test's own, for a screen of a chosen size.
class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // e.g. ":93"

 private:
  GSubprocess* server_ = nullptr;
  std::string name_;
};

// Counts the answers the program's running instance gives to launches (an activation, an open, a
// command line sent to its application object), as a monitor of the bus sees them go by.
class LaunchWatch {
 public:
  explicit LaunchWatch(const PrivateSessionBus& bus);
  ~LaunchWatch();
  LaunchWatch(const LaunchWatch&) = delete;
  LaunchWatch& operator=(const LaunchWatch&) = delete;

  bool ok() const { return connection_ != nullptr; }
  int answered() const { return answered_.load(); }

 private:
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self);

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::mutex mutex_;
  std::set<std::pair<std::string, guint32>> calls_;  // sender and serial of each launch not answered yet
  std::atomic<int> answered_{0};
};

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// One channel call the runner made on the application side: channel, method, argument as text.
using ProbeCall = std::array<std::string, 3>;

class RunnerHarness {
 public:
  explicit RunnerHarness(const std::string& busPolicy = "");
  ~RunnerHarness();

  // The program under test.
  static std::string executable();
  // Programs started from now on use this X display instead of the test's own.
  void useDisplay(const std::string& display) { display_ = display; }
  // Programs started from now on run this program instead (an installed launcher, say).
  void useExecutable(const std::string& path) { executable_ = path; }
  // Programs and tools started from now on see this variable too.
  void setEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }

  bool ok() const { return bus_.ok(); }
  PrivateSessionBus& bus() { return bus_; }
  const TempDir& home() const { return home_; }
  std::string configFile(const std::string& relative) const;

  // Starts the primary instance and waits until its application side is up, or until it owns
  // `readyName` on the bus when that is given (a program without the probe application).
  bool startPrimary(const std::vector<std::string>& args = {}, const char* readyName = nullptr);
  // Runs another instance to its end; its exit status, or -1 when it did not end.
  int runSecondary(const std::vector<std::string>& args);
  // Starts another instance without waiting for it.
  bool startSecondary(const std::vector<std::string>& args = {});
  bool secondaryRunning() const;
  // Waits for the instance started by startSecondary to end; its exit status, or -1.
  int waitForSecondaryExit();
  // Once the primary instance has ended: waits until the instance started by startSecondary has
  // become the primary one (its application side is up), or has ended; whether it has.
  bool secondaryBecomesPrimary();
  // Waits for the primary instance to end; its exit status, or -1.
  int waitForPrimaryExit();
  bool primaryRunning() const;
  // Ends the primary instance (SIGTERM, then SIGKILL when it lingers), so another can start.
  void stopPrimary();
  // Sends a signal to the primary instance (SIGTERM: the desktop's logout).
  void signalPrimary(int signal);

  // Calls a method on one of the application's channels and waits for the answer:
  // "success", "error:<code>" or "notImplemented". `argument` may be null (no argument).
  std::string invoke(const std::string& channel, const std::string& method, GVariant* argument = nullptr);
  // One probe call with no arguments (CloseWindow, Maximize, Resize ...).
  void probe(const char* method, GVariant* parameters = nullptr);
  // The window facts from inside the process (title, header bar, sizes, visibility).
  GVariant* window();
  std::vector<std::string> entrypointArguments();

  // Calls the runner made on the application's channels, in order.
  const std::vector<ProbeCall>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  bool waitForCall(const std::string& channel, const std::string& method);
  // Lets everything in flight arrive: a round trip through the runner's application side.
  void settle();

  // Runs a command-line tool (gdbus, playerctl) against the private bus.
  ToolResult tool(const std::vector<std::string>& argv);
  // `gdbus call` on the runner's MPRIS object; `method` is "Interface.Member".
  ToolResult mprisCall(const std::string& method, const std::vector<std::string>& args = {});
  // Reads an MPRIS player property as gdbus prints it, e.g. "(<'Playing'>,)".
  std::string playerProperty(const std::string& name);

  // Owns a bus name on the test's connection (a stand-in service); released with the harness.
  bool ownName(const char* name);
  // Waits until someone owns `name` on the bus.
  bool waitForName(const char* name);

  // A stand-in tray host: "org.kde.StatusNotifierWatcher" with a host registered. Items that
  // register with it are kept as "<sender><object path>".
  bool serveTrayWatcher();
  const std::vector<std::string>& trayItems() const { return trayItems_; }

 private:
  GSubprocessLauncher* launcher();
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer);

  PrivateSessionBus bus_;
  TempDir home_;
  GSubprocess* primary_ = nullptr;
  GSubprocess* secondary_ = nullptr;
  guint callSubscription_ = 0;
  guint anySignal_ = 0;
  std::vector<guint> ownedNames_;
  std::string display_;
  std::string executable_;
  std::vector<std::pair<std::string, std::string>> env_;
  GDBusNodeInfo* watcherNode_ = nullptr;
  guint watcherRegistration_ = 0;
  std::vector<std::string> trayItems_;
  std::vector<ProbeCall> calls_;
};

// The value of one key of an a{sv}, or null.
GVariant* lookup(GVariant* dict, const char* key);

}  // namespace corvanta::test
