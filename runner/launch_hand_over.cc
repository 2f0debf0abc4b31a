#include "runner/launch_hand_over.h"

#include <sys/stat.h>

#include "engine/view.h"
#include "runner/links_channel.h"

std::string application_object_path(const char* application_id) {
  std::string path = std::string("/") + application_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

bool process_runs_executable(pid_t pid, const char* path) {
  if (pid <= 0 || !path) return false;
  g_autofree char* exe = g_strdup_printf("/proc/%d/exe", static_cast<int>(pid));
  // A file replaced or removed after the process started still runs, from its old contents.
  g_autofree char* target = g_file_read_link(exe, nullptr);
  if (!target || g_str_has_suffix(target, " (deleted)")) return false;
  struct stat running {};
  struct stat file {};
  if (stat(exe, &running) != 0 || stat(path, &file) != 0) return false;
  return running.st_dev == file.st_dev && running.st_ino == file.st_ino;
}

HandOverStep HandOverDecisions::step(HandOverStep next) {
  if (final_) return *final_;
  if (next != HandOverStep::kWait && next != HandOverStep::kCheckOwner) final_ = next;
  return next;
}

HandOverStep HandOverDecisions::answered(int status) {
  if (status == 0) return step(HandOverStep::kTaken);
  if (status == kLaunchRefused) return step(HandOverStep::kWaitForEnd);
  // A status of its own: an instance that does not take launches this way, as GLib's remote
  // activation would find it.
  return step(HandOverStep::kCheckOwner);
}

HandOverStep HandOverDecisions::failed() { return step(HandOverStep::kCheckOwner); }

HandOverStep HandOverDecisions::fallback_due() {
  // This build's instance takes the queued command line when it can; anything more would be a
  // second launch.
  return step(same_build_ ? HandOverStep::kWait : HandOverStep::kCheckOwner);
}

HandOverStep HandOverDecisions::name_vanished() { return step(HandOverStep::kStartInstance); }

HandOverStep HandOverDecisions::owner_checked(bool still_owner) {
  // Only a command line that failed or timed out gets here: it is in no queue, so an activation
  // is the only launch the instance receives.
  return step(still_owner ? HandOverStep::kSendFallback : HandOverStep::kStartInstance);
}

void launch_locally(GApplication* application, const char* first) {
  if (is_own_deep_link(first)) {
    g_autoptr(GFile) file = g_file_new_for_uri(first);
    GFile* files[] = {file};
    g_application_open(application, files, 1, "");
  } else {
    g_application_activate(application);
  }
}

namespace {

// How long a refused launch waits for the ending instance to be gone before it starts its own.
constexpr guint kEndingInstanceWaitMs = corvanta::engine::View::kExitWaitMs + 5000;
// Registrations tried before a launch gives up: one more than the instances that may end meanwhile.
constexpr int kRegistrationAttempts = 3;
// Where the running instance's command line prints to this process: the path GLib's own remote
// command line exports, with GLib's interface.
constexpr char kCommandLinePath[] = "/org/gtk/Application/CommandLine";
constexpr char kCommandLineXml[] = R"XML(<node>
  <interface name="org.gtk.private.CommandLine">
    <method name="Print"><arg type="s" name="message" direction="in"/></method>
    <method name="PrintError"><arg type="s" name="message" direction="in"/></method>
  </interface>
</node>)XML";

// The bus calls and name watches of a launch that looks for the running instance, on a context of
// their own while this lives: nothing queued on the global context (the toolkit's, GLib's) runs in
// between, and nothing of theirs is left for it.
class LaunchContext {
 public:
  LaunchContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~LaunchContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  LaunchContext(const LaunchContext&) = delete;
  LaunchContext& operator=(const LaunchContext&) = delete;

  GMainContext* get() const { return context_; }

  // Turns the context until `done` holds.
  template <typename Done>
  void run_until(Done done) {
    while (!done()) g_main_context_iteration(context_, TRUE);
  }

  // Runs what is already queued, so nothing queued runs after the data it points at is gone.
  void drain() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }

 private:
  GMainContext* context_;
};

// The unique name of the process that owns the application's name, or "" when none does.
std::string instance_owner(GDBusConnection* bus) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", CORVANTA_APPLICATION_ID), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      kHandOverTimeoutMs, nullptr, nullptr);
  const char* owner = nullptr;
  if (reply) g_variant_get(reply, "(&s)", &owner);
  return owner ? owner : "";
}

// Whether the instance runs this very executable. An instance the bus cannot place (another
// user's, another namespace's) counts as another build.
bool instance_is_this_build(GDBusConnection* bus, const std::string& owner) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kHandOverTimeoutMs, nullptr,
      nullptr);
  if (!reply) return false;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  return process_runs_executable(static_cast<pid_t>(pid), "/proc/self/exe");
}

// Waits until no process owns the application's name on the bus (at once when none does), for at
// most `timeout_ms`; whether it is free.
gboolean wait_until_name_is_free(guint timeout_ms) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return TRUE;
  LaunchContext context;
  gboolean free = FALSE;
  gboolean late = FALSE;
  const guint watch = g_bus_watch_name_on_connection(
      bus, CORVANTA_APPLICATION_ID, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const char*, gpointer free) { *static_cast<gboolean*>(free) = TRUE; }, &free, nullptr);
  GSource* timer = g_timeout_source_new(timeout_ms);
  g_source_set_callback(
      timer,
      [](gpointer late) -> gboolean {
        *static_cast<gboolean*>(late) = TRUE;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(timer, context.get());
  context.run_until([&] { return free || late; });
  g_source_destroy(timer);
  g_source_unref(timer);
  g_bus_unwatch_name(watch);
  context.drain();
  return free;
}

// The activation or the link's open, as GLib's own remote sends it: no answer awaited.
void send_activation(GDBusConnection* bus, const std::string& owner, const char* first, GVariant* platform_data) {
  const std::string path = application_object_path(CORVANTA_APPLICATION_ID);
  if (is_own_deep_link(first)) {
    const char* uris[] = {first, nullptr};
    g_dbus_connection_call(bus, owner.c_str(), path.c_str(), "org.gtk.Application", "Open",
                           g_variant_new("(^ass@a{sv})", uris, "", platform_data), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  } else {
    g_dbus_connection_call(bus, owner.c_str(), path.c_str(), "org.gtk.Application", "Activate",
                           g_variant_new("(@a{sv})", platform_data), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
  }
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void print_from_running_instance(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const char* message = nullptr;
  g_variant_get(parameters, "(&s)", &message);
  if (g_strcmp0(method, "PrintError") == 0)
    g_printerr("%s", message);
  else
    g_print("%s", message);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// One hand-over under way: what the bus's answers, the name's changes and the timer reach.
struct HandOverRun {
  explicit HandOverRun(GDBusConnection* bus) : bus(bus), cancellable(g_cancellable_new()) {}
  ~HandOverRun() { g_object_unref(cancellable); }
  HandOverRun(const HandOverRun&) = delete;
  HandOverRun& operator=(const HandOverRun&) = delete;

  void take(HandOverStep step) {
    last = step;
    if (step != HandOverStep::kCheckOwner) return;
    ++pending;
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", CORVANTA_APPLICATION_ID), G_VARIANT_TYPE("(s)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, on_owner, this);
  }

  static void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<HandOverRun*>(data);
    --run->pending;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    if (!reply) return run->take(run->decisions.failed());
    int status = 0;
    g_variant_get(reply, "(i)", &status);
    run->take(run->decisions.answered(status));
  }

  static void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<HandOverRun*>(data);
    --run->pending;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    const char* now = nullptr;
    if (reply) g_variant_get(reply, "(&s)", &now);
    run->take(run->decisions.owner_checked(now && run->owner == now));
  }

  static void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer data) {
    auto* run = static_cast<HandOverRun*>(data);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The owner is read after this watch began: a change away from it is its end, and one before it
    // was read is in what was read.
    if (!run->owner.empty() && run->owner == old_owner) run->take(run->decisions.name_vanished());
  }

  static gboolean on_fallback_due(gpointer data) {
    auto* run = static_cast<HandOverRun*>(data);
    run->take(run->decisions.fallback_due());
    return G_SOURCE_REMOVE;
  }

  GDBusConnection* bus;
  std::string owner;  // the unique name of the instance addressed
  HandOverDecisions decisions{false};
  HandOverStep last = HandOverStep::kWait;
  GCancellable* cancellable;
  int pending = 0;  // calls whose callbacks have yet to run
};

enum class HandOver {
  kNoInstance,  // no process owns the name (any more): this one registers as the instance
  kTaken,       // the running instance has the launch
  kRefused,     // the running instance is ending: this one starts once it is gone
};

// Hands this process's command line to the running instance, when there is one, and waits for
// what `HandOverDecisions` says ends the hand-over.
HandOver hand_launch_to_running_instance(GApplication* application, char** arguments, const char* first) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return HandOver::kNoInstance;
  LaunchContext context;

  // Watched before the owner is read, so that no end of that owner goes unseen.
  HandOverRun state(bus);
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      CORVANTA_APPLICATION_ID, G_DBUS_SIGNAL_FLAGS_NONE, HandOverRun::on_owner_changed, &state, nullptr);
  state.owner = instance_owner(bus);
  if (state.owner.empty()) {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    context.drain();
    return HandOver::kNoInstance;
  }
  const std::string owner = state.owner;
  state.decisions = HandOverDecisions(instance_is_this_build(bus, owner));

  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  g_autofree char* cwd = g_get_current_dir();
  g_variant_builder_add(&platform, "{sv}", "cwd", g_variant_new_bytestring(cwd));
  // The desktop's start-up notice, so that the running instance's window may take the focus.
  G_APPLICATION_GET_CLASS(application)->add_platform_data(application, &platform);
  g_autoptr(GVariant) platform_data = g_variant_ref_sink(g_variant_builder_end(&platform));

  static const GDBusInterfaceVTable kCommandLineVTable = {print_from_running_instance, nullptr, nullptr, {nullptr}};
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kCommandLineXml, nullptr);
  const guint registration = g_dbus_connection_register_object(bus, kCommandLinePath, node->interfaces[0],
                                                               &kCommandLineVTable, nullptr, nullptr, nullptr);
  const char* no_arguments[] = {nullptr};
  ++state.pending;
  // The command line goes to the process judged above, not to whoever owns the name by then.
  g_dbus_connection_call(bus, owner.c_str(), application_object_path(CORVANTA_APPLICATION_ID).c_str(),
                         "org.gtk.Application", "CommandLine",
                         g_variant_new("(o^aay@a{sv})", kCommandLinePath,
                                       arguments ? arguments : const_cast<char**>(no_arguments), platform_data),
                         G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, state.cancellable,
                         HandOverRun::on_answer, &state);
  GSource* timer = g_timeout_source_new(kHandOverTimeoutMs);
  g_source_set_callback(timer, HandOverRun::on_fallback_due, &state, nullptr);
  g_source_attach(timer, context.get());

  context.run_until([&] { return state.decisions.finished(); });

  g_source_destroy(timer);
  g_source_unref(timer);
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_cancellable_cancel(state.cancellable);
  context.run_until([&] { return state.pending == 0; });
  if (registration) g_dbus_connection_unregister_object(bus, registration);
  context.drain();

  switch (state.last) {
    case HandOverStep::kSendFallback:
      send_activation(bus, owner, first, platform_data);
      return HandOver::kTaken;
    case HandOverStep::kWaitForEnd:
      return HandOver::kRefused;
    case HandOverStep::kStartInstance:
      return HandOver::kNoInstance;
    default:
      return HandOver::kTaken;
  }
}

}  // namespace

LaunchOutcome launch_hand_over_or_register(GApplication* application, char** arguments, const char* first) {
  // The running instance is looked for before registering: a registration that finds one asks it
  // for its actions and waits for the answer as long as the bus lets it.
  for (int attempt = 1;; ++attempt) {
    switch (hand_launch_to_running_instance(application, arguments, first)) {
      case HandOver::kTaken:
        return LaunchOutcome::kHandedOver;
      case HandOver::kRefused:
        if (!wait_until_name_is_free(kEndingInstanceWaitMs)) {
          g_warning("The running instance neither took the launch nor ended");
          return LaunchOutcome::kFailed;
        }
        break;
      case HandOver::kNoInstance:
        break;
    }
    // An instance that is ending may fail a registration that reaches it (it no longer answers):
    // once it is gone, the name is this process's to take.
    g_autoptr(GError) error = nullptr;
    if (g_application_register(application, nullptr, &error)) break;
    if (attempt == kRegistrationAttempts || !wait_until_name_is_free(kEndingInstanceWaitMs)) {
      g_warning("Failed to register: %s", error->message);
      return LaunchOutcome::kFailed;
    }
  }
  // Another launch became the instance between the look and the registration: this process starts
  // over with a new application object, which hands its launch to that one.
  return g_application_get_is_remote(application) ? LaunchOutcome::kLaunchAgain : LaunchOutcome::kInstance;
}
