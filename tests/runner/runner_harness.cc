/*
 * Runs a desktop program under test in a session of its own: a private dbus-daemon, temporary home
 * folders and, on request, a private X server. The harness connects to the bus first, and
 * launcher() then hands that bus and those folders to each program or tool it starts. Requests go
 * out as D-Bus calls to the probe interface; replies and "Call" signals come back while runUntil
 * turns the default main loop. Most waits share that loop and one connection, while LaunchWatch
 * listens on a connection of its own. Check ok() before starting a program, since a failed bus
 * leaves the connection null.
 */
#include "tests/runner/runner_harness.h"
#include "tests/support/test_paths.h"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include "runner/launch_hand_over.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {
namespace {

// The constructor replaces @EXTRA@ with the caller's rules. It stands last in the policy because a
// later matching rule overrides an earlier one, so a deny for one name wins over the general
// permission to own names.
constexpr char kBusConfig[] = R"XML(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    @EXTRA@
  </policy>
</busconfig>
)XML";

// startPrimary takes the appearance of this name as the sign that the application side is up,
// unless the caller names another one.
constexpr char kProbeName[] = "app.corvanta.TestProbe";
constexpr char kProbePath[] = "/app/corvanta/TestProbe";
constexpr char kProbeInterface[] = "app.corvanta.TestProbe";

std::string bundleExecutable() { return corvanta::test::runnerTestBundleDir() + "/corvanta_desktop"; }

// Turns the main loop until the process ends and folds both kinds of ending into one number: an
// exit status as it is, or 128 plus the signal, so a process ended by SIGTERM (15) gives 143. A
// process still running after 15 seconds gives -1, which neither kind of ending can produce.
int waitStatus(GSubprocess* process) {
  bool done = false;
  g_subprocess_wait_async(
      process, nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
  if (!runUntil([&] { return done; }, std::chrono::seconds(15))) return -1;
  if (g_subprocess_get_if_exited(process)) return g_subprocess_get_exit_status(process);
  return 128 + g_subprocess_get_term_sig(process);
}

}  // namespace

// The result is a new reference that the caller must release. The null type accepts a value of
// whatever type is stored.
GVariant* lookup(GVariant* dict, const char* key) { return g_variant_lookup_value(dict, key, nullptr); }

// Each step depends on the one before, and a failure returns early with connection_ still null,
// which is what ok() reports.
PrivateSessionBus::PrivateSessionBus(const std::string& extraPolicy) {
  std::string config_text = kBusConfig;
  config_text.replace(config_text.find("@EXTRA@"), 7, extraPolicy);
  dir_.write("bus.conf", config_text);
  std::string config = "--config-file=" + dir_.file("bus.conf");
  GError* error = nullptr;
  // The daemon stays in the foreground with --nofork, so daemon_ is the bus process itself and the
  // destructor can end it. Its address is printed on descriptor 1, the piped stdout.
  daemon_ = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error, "dbus-daemon", config.c_str(), "--nofork",
                             "--print-address=1", nullptr);
  if (!daemon_) {
    g_printerr("cannot start dbus-daemon: %s\n", error->message);
    g_error_free(error);
    return;
  }
  g_autoptr(GDataInputStream) out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
  // This blocking read doubles as the wait for the daemon to be ready. It gives null if the daemon
  // ends without printing an address.
  g_autofree char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  if (!line) return;
  address_ = line;
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The connection is closed while the daemon still runs, and the daemon is reaped before dir_,
// which holds its configuration, is destroyed with the members.
PrivateSessionBus::~PrivateSessionBus() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (daemon_) {
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
}

std::string RunnerHarness::executable() { return bundleExecutable(); }

// Lets the server pick a free display number and reads it back through a pipe, so displays running
// side by side do not clash. A failure on the way leaves name_ empty, and ok() is then false.
PrivateDisplay::PrivateDisplay(int width, int height) {
  int fds[2];
  if (!g_unix_open_pipe(fds, FD_CLOEXEC, nullptr)) return;
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);  // the server writes its display number there
  // A width of 1280 and a height of 800 give "1280x800x24".
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = g_subprocess_launcher_spawn(launcher, nullptr, "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                                        "-nolisten", "tcp", nullptr);
  if (!server_) {
    // No stream owns the read end yet, so it is closed by hand here. Past this point the TRUE
    // given to the input stream makes the stream close it.
    close(fds[0]);
    return;
  }
  g_autoptr(GInputStream) in = g_unix_input_stream_new(fds[0], TRUE);
  g_autoptr(GDataInputStream) lines = g_data_input_stream_new(in);
  g_autofree char* number = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  // The server writes the bare number: "93" becomes the display name ":93".
  if (number && *number) name_ = std::string(":") + number;
}

PrivateDisplay::~PrivateDisplay() {
  if (!server_) return;
  g_subprocess_force_exit(server_);
  g_subprocess_wait(server_, nullptr, nullptr);
  g_object_unref(server_);
}

// Opens a second connection, because one that becomes a monitor can no longer send messages, and
// the harness still has to make calls on its own.
LaunchWatch::LaunchWatch(const PrivateSessionBus& bus) {
  connection_ = g_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection_) return;
  const std::string path = application_object_path(CORVANTA_APPLICATION_ID);
  const std::string gtk = "type='method_call',path='" + path + "',interface='org.gtk.Application'";
  const std::string freedesktop = "type='method_call',path='" + path + "',interface='org.freedesktop.Application'";
  // The first two rules pick out calls to the application object. Replies carry no path or
  // interface to match on, so all returns and errors are let in and filter() sorts out those that
  // belong to a launch.
  const char* rules[] = {gtk.c_str(), freedesktop.c_str(), "type='method_return'", "type='error'", nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
      g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!reply) {
    // Clearing the connection makes ok() false and tells the destructor that there is no filter to
    // remove.
    g_clear_object(&connection_);
    return;
  }
  // A monitor only listens: every message it sees stops at the filter.
  filter_ = g_dbus_connection_add_filter(connection_, filter, this, nullptr);
}

LaunchWatch::~LaunchWatch() {
  if (!connection_) return;
  g_dbus_connection_remove_filter(connection_, filter_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

// Runs on GDBus's worker thread, not the test's, so calls_ is guarded by the mutex and answered_
// is atomic. A call is stored under its sender and serial, and a reply names the same pair as its
// destination and reply serial. A call from ":1.7" with serial 5 is thus matched by a reply to
// ":1.7" for serial 5.
GDBusMessage* LaunchWatch::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  auto* self = static_cast<LaunchWatch*>(data);
  if (!incoming) return message;
  const auto type = g_dbus_message_get_message_type(message);
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    const char* sender = g_dbus_message_get_sender(message);
    self->calls_.emplace(sender ? sender : "", g_dbus_message_get_serial(message));
  } else {
    const char* to = g_dbus_message_get_destination(message);
    // Replies to calls that were not launches find no entry and are not counted. Erasing the entry
    // keeps one call from counting twice. An error reply counts as an answer too.
    if (self->calls_.erase({to ? to : "", g_dbus_message_get_reply_serial(message)}) > 0) {
      ++self->answered_;
      // The default main loop sleeps in another thread and would not notice the new count by
      // itself; the wakeup lets a waiting condition be read again.
      g_main_context_wakeup(nullptr);
    }
  }
  // A filter owns the message it is given. Returning null drops the message, so the reference has
  // to be released here.
  g_object_unref(message);
  return nullptr;
}

// Without a bus both subscription ids stay 0, which the destructor reads as nothing to undo.
RunnerHarness::RunnerHarness(const std::string& busPolicy) : bus_(busPolicy) {
  if (!bus_.ok()) return;
  callSubscription_ = g_dbus_connection_signal_subscribe(bus_.connection(), nullptr, kProbeInterface, "Call",
                                                         kProbePath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onCall, this,
                                                         nullptr);
  // Every signal on the bus wakes the test's loop: a wait that reads the program's state over the
  // bus (its window, its menu) reads it again when the program says something changed, and the
  // probe says so for its window.
  anySignal_ = g_dbus_connection_signal_subscribe(
      bus_.connection(), nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer) {}, nullptr,
      nullptr);
}

RunnerHarness::~RunnerHarness() {
  stopPrimary();
  for (guint id : ownedNames_) g_bus_unown_name(id);
  if (watcherRegistration_) g_dbus_connection_unregister_object(bus_.connection(), watcherRegistration_);
  if (watcherNode_) g_dbus_node_info_unref(watcherNode_);
  if (callSubscription_) g_dbus_connection_signal_unsubscribe(bus_.connection(), callSubscription_);
  if (anySignal_) g_dbus_connection_signal_unsubscribe(bus_.connection(), anySignal_);
  drainMainLoop();
}

// The same folder is given to programs as XDG_CONFIG_HOME in launcher(), so a file written here
// before a start is where the program looks for it.
std::string RunnerHarness::configFile(const std::string& relative) const { return home_.file("config/" + relative); }

// The strings are borrowed from the signal's parameters and last only as long as the callback, so
// they are copied into calls_.
void RunnerHarness::onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                           gpointer self) {
  const char *channel, *method, *argument;
  g_variant_get(parameters, "(&s&s&s)", &channel, &method, &argument);
  static_cast<RunnerHarness*>(self)->calls_.push_back({channel, method, argument});
}

// Builds on the environment of the test process and replaces what would lead to the user's own
// session. The caller owns the result and must release it.
GSubprocessLauncher* RunnerHarness::launcher() {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "HOME", home_.path().c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", home_.file("config").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", home_.file("data").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", home_.file("cache").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "NO_AT_BRIDGE", "1", TRUE);
  // With no display chosen, the program inherits the DISPLAY of the test process.
  if (!display_.empty()) g_subprocess_launcher_setenv(launcher, "DISPLAY", display_.c_str(), TRUE);
  // Applied after the settings above, so setEnv can replace any of them, and a name given twice
  // keeps its later value. GSETTINGS_BACKEND comes afterwards and cannot be changed this way.
  for (const auto& [name, value] : env_) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  // The memory backend keeps settings inside the process, so a test neither reads nor changes the
  // user's stored ones.
  g_subprocess_launcher_setenv(launcher, "GSETTINGS_BACKEND", "memory", TRUE);
  return launcher;
}

bool RunnerHarness::startPrimary(const std::vector<std::string>& args, const char* readyName) {
  std::vector<const char*> argv{nullptr};
  std::string exe = executable_.empty() ? bundleExecutable() : executable_;
  argv[0] = exe.c_str();
  // argv holds pointers into exe and args, so both must stay unchanged until the spawn below. The
  // list has to end with a null pointer.
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) l = launcher();
  GError* error = nullptr;
  primary_ = g_subprocess_launcher_spawnv(l, argv.data(), &error);
  if (!primary_) {
    g_printerr("cannot start %s: %s\n", exe.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  bool appeared = false;
  // If the name already has an owner, the watch reports it as well, so a name taken before this
  // line is not missed.
  guint watch = g_bus_watch_name_on_connection(
      bus_.connection(), readyName ? readyName : kProbeName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
      &appeared, nullptr);
  // The second condition ends the wait early when the program dies during startup. The wait then
  // succeeds with appeared still false, which is why the result needs both.
  bool ok = runUntil([&] { return appeared || !primaryRunning(); }, std::chrono::seconds(20));
  // The watch points at a local variable, so it must go before the function returns.
  g_bus_unwatch_name(watch);
  return ok && appeared;
}

// Each instance gets SIGTERM and up to 15 seconds to end before it is killed, so a stop can take
// about 30 seconds when both linger. Calling it with nothing started does nothing.
void RunnerHarness::stopPrimary() {
  if (secondary_) {
    if (g_subprocess_get_identifier(secondary_)) g_subprocess_send_signal(secondary_, SIGTERM);
    if (waitStatus(secondary_) == -1) g_subprocess_force_exit(secondary_);
    g_clear_object(&secondary_);
  }
  if (!primary_) return;
  if (primaryRunning()) {
    g_subprocess_send_signal(primary_, SIGTERM);
    // Only -1 means that the process is still there; an ending by SIGTERM is reported as 143 and
    // needs no kill.
    if (waitStatus(primary_) == -1) {
      g_subprocess_force_exit(primary_);
      g_subprocess_wait(primary_, nullptr, nullptr);
    }
  }
  g_clear_object(&primary_);
}

void RunnerHarness::signalPrimary(int signal) {
  if (primaryRunning()) g_subprocess_send_signal(primary_, signal);
}

// GLib gives a process id as text while the child runs and null once it has seen the child end, so
// a primary_ that is set may still be an ended process.
bool RunnerHarness::primaryRunning() const {
  return primary_ && g_subprocess_get_identifier(primary_) != nullptr;
}

// Keeps its process in a local variable, so an instance held by startSecondary is not disturbed. A
// program that could not be started gives -1, like one that did not end in time.
int RunnerHarness::runSecondary(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::string exe = executable_.empty() ? bundleExecutable() : executable_;
  argv.push_back(exe.c_str());
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) l = launcher();
  g_autoptr(GSubprocess) second = g_subprocess_launcher_spawnv(l, argv.data(), nullptr);
  return second ? waitStatus(second) : -1;
}

// The process is kept in secondary_ for waitForSecondaryExit, secondaryBecomesPrimary and
// stopPrimary to work on.
bool RunnerHarness::startSecondary(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::string exe = executable_.empty() ? bundleExecutable() : executable_;
  argv.push_back(exe.c_str());
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) l = launcher();
  secondary_ = g_subprocess_launcher_spawnv(l, argv.data(), nullptr);
  return secondary_ != nullptr;
}

bool RunnerHarness::secondaryRunning() const {
  return secondary_ && g_subprocess_get_identifier(secondary_) != nullptr;
}

// Compares the process id behind the probe's name with that of the secondary, then moves the
// secondary into primary_, so that later calls about the primary mean the new instance.
bool RunnerHarness::secondaryBecomesPrimary() {
  if (!secondary_) return false;
  // Read once at the start, because GLib stops giving the id when the process ends. If it has
  // already ended, the text is empty and matches no owner.
  const std::string pid = g_subprocess_get_identifier(secondary_) ? g_subprocess_get_identifier(secondary_) : "";
  // The probe's name may still read as the ended instance's for a moment: its owner is asked for
  // its process.
  std::string owner;
  guint watch = g_bus_watch_name_on_connection(
      bus_.connection(), kProbeName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* name_owner, gpointer owner) {
        *static_cast<std::string*>(owner) = name_owner;
      },
      [](GDBusConnection*, const char*, gpointer owner) { static_cast<std::string*>(owner)->clear(); }, &owner,
      nullptr);
  auto owned = [&] {
    if (owner.empty()) return false;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    // When the owner leaves the bus before it is asked about, the call fails and the id stays 0,
    // which is not the id of a program.
    guint32 id = 0;
    if (reply) g_variant_get(reply, "(u)", &id);
    return std::to_string(id) == pid;
  };
  bool ok = runUntil([&] { return owned() || !secondaryRunning(); }, std::chrono::seconds(20));
  g_bus_unwatch_name(watch);
  // The wait also ends when the secondary exits, so ownership is asked for once more before the
  // move.
  if (!ok || !owned()) return false;
  g_clear_object(&primary_);
  primary_ = std::exchange(secondary_, nullptr);
  return true;
}

int RunnerHarness::waitForSecondaryExit() { return secondary_ ? waitStatus(secondary_) : -1; }

int RunnerHarness::waitForPrimaryExit() { return primary_ ? waitStatus(primary_) : -1; }

// The call is asynchronous and the main loop runs while it is pending. Signals are recorded
// meanwhile, and objects the test itself serves can answer the program, which a blocking call
// would prevent.
std::string RunnerHarness::invoke(const std::string& channel, const std::string& method, GVariant* argument) {
  // The method takes an array of variants as an optional argument: a string 'x' is sent as
  // [<'x'>], and a null argument as an empty array.
  GVariant* wrapped = argument ? g_variant_new_variant(argument) : nullptr;
  GVariant* arg = g_variant_new_array(G_VARIANT_TYPE_VARIANT, argument ? &wrapped : nullptr, argument ? 1 : 0);
  struct Call {
    bool done = false;
    std::string answer;
  } call;
  g_dbus_connection_call(
      bus_.connection(), kProbeName, kProbePath, kProbeInterface, "Invoke",
      g_variant_new("(ss@av)", channel.c_str(), method.c_str(), arg), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      10000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          const char* answer = nullptr;
          g_variant_get(reply, "(&s)", &answer);
          c->answer = answer;
        } else {
          // A failure of the bus call gets its own prefix, so it cannot be taken for an answer
          // from the channel.
          c->answer = std::string("dbus:") + error->message;
        }
        c->done = true;
      },
      &call);
  runUntil([&] { return call.done; });
  return call.answer;
}

// Waits for the call to finish but drops the reply, and an error ends the wait just as a reply
// does. Check the effect separately, for example through window().
void RunnerHarness::probe(const char* method, GVariant* parameters) {
  bool done = false;
  g_dbus_connection_call(
      bus_.connection(), kProbeName, kProbePath, kProbeInterface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      10000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  runUntil([&] { return done; });
}

// The reply is a tuple around one dictionary, which child 0 unwraps. A failed call gives an empty
// dictionary instead of null, so lookup() can be used on the result without a check. The caller
// releases it.
GVariant* RunnerHarness::window() {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus_.connection(), kProbeName, kProbePath, kProbeInterface, "Window", nullptr,
                                  G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  return reply ? g_variant_get_child_value(reply, 0) : g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

std::vector<std::string> RunnerHarness::entrypointArguments() {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus_.connection(), kProbeName, kProbePath, kProbeInterface, "Arguments", nullptr,
                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  std::vector<std::string> out;
  if (!reply) return out;
  // The format allocates just the array and borrows the strings from reply, so the array alone is
  // freed and the strings are copied first. A failed call looks the same as a program started
  // without arguments.
  g_autofree const char** strv = nullptr;
  g_variant_get(reply, "(^a&s)", &strv);
  for (const char** s = strv; s && *s; ++s) out.emplace_back(*s);
  return out;
}

// Searches everything recorded since the last clearCalls(), so a call made earlier satisfies it at
// once. Clear first to wait for a new one; the argument is not compared.
bool RunnerHarness::waitForCall(const std::string& channel, const std::string& method) {
  return runUntil([&] {
    for (const auto& c : calls_)
      if (c[0] == channel && c[1] == method) return true;
    return false;
  });
}

void RunnerHarness::settle() {
  // The runner sends its commands before answering the call that caused them, and the probe's
  // signals travel on the same connection as its replies, so one answered call flushes them.
  invoke("corvanta/mpris", "probeSettle");
}

// Blocks until the tool ends without running the default main loop, so a tool cannot get an answer
// from an object that the test serves.
ToolResult RunnerHarness::tool(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) l = launcher();
  // launcher() sets no flags, so output would go to the test's own streams. The pipes are what
  // lets it be collected below.
  g_subprocess_launcher_set_flags(l, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  ToolResult result;
  g_autoptr(GSubprocess) process = g_subprocess_launcher_spawnv(l, args.data(), nullptr);
  if (!process) return result;
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  if (!g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, &err, nullptr)) return result;
  // A tool ended by a signal gives -1 here, unlike waitStatus, and so does one that could not be
  // started.
  result.status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
  result.out = out ? out : "";
  result.err = err ? err : "";
  while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

// --session finds the private bus through the address that launcher() puts in the environment.
ToolResult RunnerHarness::mprisCall(const std::string& method, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.corvanta",
                                "--object-path", "/org/mpris/MediaPlayer2", "--method", method};
  argv.insert(argv.end(), args.begin(), args.end());
  return tool(argv);
}

// gdbus prints errors on the other stream, so a failed read gives an empty string.
std::string RunnerHarness::playerProperty(const std::string& name) {
  return mprisCall("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2.Player", name}).out;
}

// Returns false when another connection holds the name, because GDBus then reports the name as
// lost.
bool RunnerHarness::ownName(const char* name) {
  // Heap state: the lost callback may run long after this call, until the name is given up.
  auto* state = new int(0);  // 1 acquired, 2 lost
  guint id = g_bus_own_name_on_connection(
      bus_.connection(), name, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer s) { *static_cast<int*>(s) = 1; },
      [](GDBusConnection*, const char*, gpointer s) { *static_cast<int*>(s) = 2; }, state,
      [](gpointer s) { delete static_cast<int*>(s); });
  runUntil([&] { return *state != 0; });
  bool acquired = *state == 1;
  // Recorded even when the name was not acquired, since the request stays open until it is given
  // up, and giving it up is also what frees state.
  ownedNames_.push_back(id);
  return acquired;
}

bool RunnerHarness::waitForName(const char* name) {
  bool owned = false;
  const guint watch = g_bus_watch_name_on_connection(
      bus_.connection(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
      &owned, nullptr);
  runUntil([&] { return owned; });
  g_bus_unwatch_name(watch);
  return owned;
}

// Exports the object before taking the name, so a program that reacts to the name finds the object
// in place.
bool RunnerHarness::serveTrayWatcher() {
  static const char kWatcherXml[] = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" name="service" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" name="service" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* params,
         GDBusMethodInvocation* invocation, gpointer self) {
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
          const char* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          // Items pass either their object path or their bus name.
          std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
          static_cast<RunnerHarness*>(self)->trayItems_.push_back(item);
        }
        // Both methods return nothing, so a host registration is accepted here without being
        // recorded.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
         gpointer self) -> GVariant* {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        // The one property left is the list of items. The explicit length lets an empty list
        // through as an empty array.
        std::vector<const char*> items;
        for (const auto& i : static_cast<RunnerHarness*>(self)->trayItems_) items.push_back(i.c_str());
        return g_variant_new_strv(items.data(), static_cast<gssize>(items.size()));
      },
      nullptr,
      {nullptr}};
  watcherNode_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  watcherRegistration_ = g_dbus_connection_register_object(bus_.connection(), "/StatusNotifierWatcher",
                                                           watcherNode_->interfaces[0], &vtable, this, nullptr,
                                                           nullptr);
  return watcherRegistration_ != 0 && ownName("org.kde.StatusNotifierWatcher");
}

}  // namespace corvanta::test
