// A stand-in application library for the runner's end-to-end tests. The runner loads it exactly as
// it loads the real one; it records every call the runner makes on the two channels and lets the
// test drive the application's side (calls on the channels, window probes) over the session bus
// under the name "app.corvanta.TestProbe".

#include <gtk/gtk.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app_entry.h"
#include "engine/method_channel.h"

using corvanta::engine::EncodableList;
using corvanta::engine::EncodableMap;
using corvanta::engine::EncodableValue;
using corvanta::engine::MethodCall;
using corvanta::engine::MethodChannel;
using corvanta::engine::MethodResponse;
using corvanta::engine::MethodResult;

namespace {

constexpr char kProbeXml[] = R"XML(<node>
  <interface name="app.corvanta.TestProbe">
    <method name="Invoke">
      <arg direction="in" name="channel" type="s"/>
      <arg direction="in" name="method" type="s"/>
      <arg direction="in" name="argument" type="av"/>
      <arg direction="out" name="answer" type="s"/>
    </method>
    <method name="Received"><arg direction="out" name="calls" type="a(sss)"/></method>
    <method name="Arguments"><arg direction="out" name="arguments" type="as"/></method>
    <method name="Window"><arg direction="out" name="facts" type="a{sv}"/></method>
    <method name="CloseWindow"/>
    <method name="HoldExit"/>
    <method name="FinishExit"/>
    <method name="HoldShutdown"/>
    <method name="FinishShutdown"/>
    <method name="BlockOnLaunch">
      <arg direction="in" name="hold_ms" type="u"/>
      <arg direction="in" name="end" type="b"/>
    </method>
    <method name="Maximize"/>
    <method name="Fullscreen"/>
    <method name="Resize">
      <arg direction="in" name="width" type="i"/>
      <arg direction="in" name="height" type="i"/>
    </method>
    <signal name="WindowChanged"/>
    <signal name="Call">
      <arg name="channel" type="s"/>
      <arg name="method" type="s"/>
      <arg name="argument" type="s"/>
    </signal>
  </interface>
</node>)XML";

struct Probe {
  std::vector<std::string> arguments;
  std::unique_ptr<MethodChannel> links;
  std::unique_ptr<MethodChannel> mpris;
  GtkWidget* view = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::vector<std::array<std::string, 3>> calls;
  // Exits' saves that the test ends (HoldExit, then FinishExit, the earliest first) rather than ones
  // that end at once.
  bool holdExit = false;
  std::deque<std::pair<void (*)(void*), void*>> saves;
  // The end of the process held while the main loop still turns (HoldShutdown, then FinishShutdown),
  // as an application that waits there for its last writes.
  bool holdShutdown = false;
  bool shutdownFinished = false;
};

Probe* g_probe = nullptr;

// When the first launch reached the process (monotonic microseconds; 0 = none yet). Seen by the
// bus's own thread, so also while the main thread is busy.
std::atomic<gint64> g_launch_arrived{0};

GDBusMessage* notice_launch(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_interface(message), "org.gtk.Application") == 0) {
    gint64 none = 0;
    g_launch_arrived.compare_exchange_strong(none, g_get_monotonic_time());
  }
  return message;
}

// A busy main thread: it returns to the main loop (or, with `end`, ends the process without a
// word, as a crash would) only `hold_ms` after a launch has reached the process. A test that never
// sends one is let go after half a minute.
void block_on_launch(guint hold_ms, gboolean end) {
  g_dbus_connection_flush_sync(g_probe->bus, nullptr, nullptr);
  const gint64 start = g_get_monotonic_time();
  for (;;) {
    const gint64 now = g_get_monotonic_time();
    const gint64 arrived = g_launch_arrived.load();
    if (arrived && now - arrived >= gint64{hold_ms} * 1000) break;
    if (now - start > 30 * G_USEC_PER_SEC) break;
    g_usleep(2000);
  }
  if (end) _exit(0);
}

EncodableValue from_variant(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UNIT)) return EncodableValue();
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    g_autoptr(GVariant) inner = g_variant_get_variant(v);
    return from_variant(inner);
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return EncodableValue(g_variant_get_boolean(v) != FALSE);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return EncodableValue(int64_t{g_variant_get_int64(v)});
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return EncodableValue(int64_t{g_variant_get_int32(v)});
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return EncodableValue(g_variant_get_double(v));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return EncodableValue(g_variant_get_string(v, nullptr));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE("a{s*}"))) {
    EncodableMap map;
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    GVariant* entry;
    while ((entry = g_variant_iter_next_value(&iter))) {
      g_autoptr(GVariant) key = g_variant_get_child_value(entry, 0);
      g_autoptr(GVariant) value = g_variant_get_child_value(entry, 1);
      map.emplace_back(EncodableValue(g_variant_get_string(key, nullptr)), from_variant(value));
      g_variant_unref(entry);
    }
    return EncodableValue(std::move(map));
  }
  if (g_variant_is_container(v)) {
    EncodableList list;
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    GVariant* child;
    while ((child = g_variant_iter_next_value(&iter))) {
      list.push_back(from_variant(child));
      g_variant_unref(child);
    }
    return EncodableValue(std::move(list));
  }
  return EncodableValue();
}

std::string to_text(const EncodableValue& v) {
  if (v.isNull()) return "null";
  if (const bool* b = v.getIf<bool>()) return *b ? "true" : "false";
  if (const int64_t* i = v.getIf<int64_t>()) return std::to_string(*i);
  if (const double* d = v.getIf<double>()) {
    char buffer[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_dtostr(buffer, sizeof buffer, *d);
  }
  if (const auto* s = v.getIf<std::string>()) return *s;
  return "<container>";
}

void record(const std::string& channel, const std::string& method, const std::string& argument) {
  g_probe->calls.push_back({channel, method, argument});
  if (g_probe->bus)
    g_dbus_connection_emit_signal(g_probe->bus, nullptr, "/app/corvanta/TestProbe", "app.corvanta.TestProbe", "Call",
                                  g_variant_new("(sss)", channel.c_str(), method.c_str(), argument.c_str()), nullptr);
}

void record(const std::string& channel, const MethodCall& call) { record(channel, call.method, to_text(call.arguments)); }

bool window_shown() {
  GtkWidget* toplevel = g_probe ? gtk_widget_get_toplevel(g_probe->view) : nullptr;
  return toplevel && gtk_widget_is_toplevel(toplevel) && gtk_widget_get_visible(toplevel);
}

GtkWindow* probe_window() {
  GtkWidget* top = gtk_widget_get_toplevel(g_probe->view);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

GVariant* window_facts() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  GtkWindow* window = probe_window();
  if (!window) return g_variant_builder_end(&b);
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  const char* title = gtk_window_get_title(window);
  g_variant_builder_add(&b, "{sv}", "title", g_variant_new_string(title ? title : ""));
  g_variant_builder_add(&b, "{sv}", "headerBar", g_variant_new_boolean(titlebar && GTK_IS_HEADER_BAR(titlebar)));
  if (titlebar && GTK_IS_HEADER_BAR(titlebar)) {
    const char* header_title = gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar));
    g_variant_builder_add(&b, "{sv}", "headerTitle", g_variant_new_string(header_title ? header_title : ""));
  }
  int w = 0, h = 0;
  gtk_window_get_default_size(window, &w, &h);
  g_variant_builder_add(&b, "{sv}", "defaultWidth", g_variant_new_int32(w));
  g_variant_builder_add(&b, "{sv}", "defaultHeight", g_variant_new_int32(h));
  gtk_widget_get_size_request(GTK_WIDGET(window), &w, &h);
  g_variant_builder_add(&b, "{sv}", "minWidth", g_variant_new_int32(w));
  g_variant_builder_add(&b, "{sv}", "minHeight", g_variant_new_int32(h));
  gtk_window_get_size(window, &w, &h);
  g_variant_builder_add(&b, "{sv}", "width", g_variant_new_int32(w));
  g_variant_builder_add(&b, "{sv}", "height", g_variant_new_int32(h));
  g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(gtk_widget_get_visible(GTK_WIDGET(window))));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
  g_variant_builder_add(&b, "{sv}", "maximized", g_variant_new_boolean((state & GDK_WINDOW_STATE_MAXIMIZED) != 0));
  g_variant_builder_add(&b, "{sv}", "fullscreen", g_variant_new_boolean((state & GDK_WINDOW_STATE_FULLSCREEN) != 0));
  g_variant_builder_add(&b, "{sv}", "hasIcon", g_variant_new_boolean(gtk_window_get_icon(window) != nullptr));
  // The X window's WM_CLASS as the window manager reads it: "instance\0class\0".
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (surface && gdk_property_get(surface, gdk_atom_intern_static_string("WM_CLASS"),
                                  gdk_atom_intern_static_string("STRING"), 0, 1024, FALSE, &type, &format, &length,
                                  &data)) {
    std::string wm_class(reinterpret_cast<const char*>(data), length > 0 ? length : 0);
    g_free(data);
    const auto end = wm_class.find('\0');
    g_variant_builder_add(&b, "{sv}", "wmClassInstance", g_variant_new_string(wm_class.substr(0, end).c_str()));
    if (end != std::string::npos)
      g_variant_builder_add(&b, "{sv}", "wmClass", g_variant_new_string(wm_class.c_str() + end + 1));
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    g_variant_builder_add(&b, "{sv}", "workWidth", g_variant_new_int32(area.width));
    g_variant_builder_add(&b, "{sv}", "workHeight", g_variant_new_int32(area.height));
  }
  return g_variant_builder_end(&b);
}

// Tells the test that what the window facts say may have changed, so that a wait on them reads
// them again.
void window_changed() {
  if (g_probe->bus)
    g_dbus_connection_emit_signal(g_probe->bus, nullptr, "/app/corvanta/TestProbe", "app.corvanta.TestProbe",
                                  "WindowChanged", nullptr, nullptr);
}

void on_view_changed(GtkWidget*) { window_changed(); }
void on_view_allocated(GtkWidget*, GdkRectangle*) { window_changed(); }
gboolean on_window_state(GtkWidget*, GdkEvent*) {
  window_changed();
  return FALSE;
}

void on_icon_set(GObject*, GParamSpec*) { window_changed(); }

// The view's map, unmap and size follow its window's; the window's state and icon are its own.
void on_view_placed(GtkWidget* view, GtkWidget*) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(top) || g_object_get_data(G_OBJECT(top), "probe-watched")) return;
  g_object_set_data(G_OBJECT(top), "probe-watched", GINT_TO_POINTER(1));
  g_signal_connect(top, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  g_signal_connect(top, "notify::icon", G_CALLBACK(on_icon_set), nullptr);
}

void watch_window() {
  g_signal_connect(g_probe->view, "map", G_CALLBACK(on_view_changed), nullptr);
  g_signal_connect(g_probe->view, "unmap", G_CALLBACK(on_view_changed), nullptr);
  g_signal_connect(g_probe->view, "size-allocate", G_CALLBACK(on_view_allocated), nullptr);
  g_signal_connect(g_probe->view, "hierarchy-changed", G_CALLBACK(on_view_placed), nullptr);
  on_view_placed(g_probe->view, nullptr);
}

void probe_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Invoke") == 0) {
    const char* channel_name = nullptr;
    const char* name = nullptr;
    g_autoptr(GVariant) argument = nullptr;
    g_variant_get(parameters, "(&s&s@av)", &channel_name, &name, &argument);
    MethodChannel* channel = g_strcmp0(channel_name, "corvanta/links") == 0 ? g_probe->links.get()
                                                                             : g_probe->mpris.get();
    // An empty list means no argument; otherwise its one element is the argument.
    EncodableValue value;
    if (g_variant_n_children(argument) > 0) {
      g_autoptr(GVariant) first = g_variant_get_child_value(argument, 0);
      value = from_variant(first);
    }
    channel->invokeMethod(name, std::move(value), [invocation](const MethodResponse& response) {
      std::string kind = response.kind == MethodResponse::Kind::success ? "success"
                         : response.kind == MethodResponse::Kind::error ? "error:" + response.code
                                                                          : "notImplemented";
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", kind.c_str()));
    });
    return;
  }
  if (g_strcmp0(method, "Received") == 0) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(sss)"));
    for (const auto& c : g_probe->calls) g_variant_builder_add(&b, "(sss)", c[0].c_str(), c[1].c_str(), c[2].c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &b));
    return;
  }
  if (g_strcmp0(method, "Arguments") == 0) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& a : g_probe->arguments) g_variant_builder_add(&b, "s", a.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
    return;
  }
  if (g_strcmp0(method, "Window") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", window_facts()));
    return;
  }
  if (g_strcmp0(method, "HoldExit") == 0) g_probe->holdExit = true;
  // Ends the earliest exit's save still under way, also one the runner called off since.
  if (g_strcmp0(method, "FinishExit") == 0 && !g_probe->saves.empty()) {
    auto [saved, data] = g_probe->saves.front();
    g_probe->saves.pop_front();
    saved(data);
  }
  if (g_strcmp0(method, "BlockOnLaunch") == 0) {
    guint hold_ms = 0;
    gboolean end = FALSE;
    g_variant_get(parameters, "(ub)", &hold_ms, &end);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    block_on_launch(hold_ms, end);
    return;
  }
  if (g_strcmp0(method, "HoldShutdown") == 0) g_probe->holdShutdown = true;
  if (g_strcmp0(method, "FinishShutdown") == 0) g_probe->shutdownFinished = true;
  GtkWindow* window = probe_window();
  if (window && g_strcmp0(method, "CloseWindow") == 0) gtk_window_close(window);
  // Without a window manager a shown window never changes its state; one that is shown again takes
  // the state it was given while hidden.
  if (window && (g_strcmp0(method, "Maximize") == 0 || g_strcmp0(method, "Fullscreen") == 0)) {
    gtk_widget_hide(GTK_WIDGET(window));
    if (g_strcmp0(method, "Maximize") == 0) {
      gtk_window_maximize(window);
    } else {
      gtk_window_fullscreen(window);
    }
    gtk_widget_show(GTK_WIDGET(window));
  }
  if (window && g_strcmp0(method, "Resize") == 0) {
    int w = 0, h = 0;
    g_variant_get(parameters, "(ii)", &w, &h);
    gtk_window_resize(window, w, h);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kProbeVtable = {probe_method_call, nullptr, nullptr, {nullptr}};

void install_handler(MethodChannel* channel) {
  std::string name = channel->name();
  channel->setMethodCallHandler([name](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    record(name, call);
    result->success();
  });
}

}  // namespace

// The end of the program, the main loop still running: recorded as the call "exit" on the channel
// "app", its argument saying whether the window was still shown. The save ends at once, or when the
// test says after HoldExit.
extern "C" __attribute__((visibility("default"))) void corvanta_app_exit(void (*saved)(void*), void* data) {
  record("app", "exit", window_shown() ? "window shown" : "window hidden");
  if (!g_probe->holdExit) return saved(data);
  g_probe->saves.emplace_back(saved, data);
}

// The exit called off: recorded as the call "stay" on the channel "app".
extern "C" __attribute__((visibility("default"))) void corvanta_app_stay() { record("app", "stay", ""); }

// The end of the process: leaves "probe-shutdown" in the configuration folder, saying whether the
// window was still shown. After HoldShutdown it is recorded as the call "shutdown" on the channel
// "app", and the main context turns until FinishShutdown.
extern "C" __attribute__((visibility("default"))) void corvanta_app_shutdown() {
  if (g_probe && g_probe->holdShutdown) {
    record("app", "shutdown", "");
    while (!g_probe->shutdownFinished) g_main_context_iteration(nullptr, TRUE);
  }
  const bool shown = window_shown();
  g_autofree char* dir = g_build_filename(g_get_user_config_dir(), nullptr);
  g_mkdir_with_parents(dir, 0700);
  g_autofree char* path = g_build_filename(dir, "probe-shutdown", nullptr);
  g_file_set_contents(path, shown ? "window shown" : "window hidden", -1, nullptr);
}

extern "C" __attribute__((visibility("default"))) int corvanta_app_main(const CorvantaAppHost* host) {
  if (!host || host->abi_version != CORVANTA_APP_ABI_VERSION) return 2;
  g_probe = new Probe();
  for (int i = 0; i < host->argc; ++i) g_probe->arguments.emplace_back(host->argv[i]);
  g_probe->view = GTK_WIDGET(host->view);
  g_probe->links = std::make_unique<MethodChannel>(*host->messenger, "corvanta/links");
  g_probe->mpris = std::make_unique<MethodChannel>(*host->messenger, "corvanta/mpris");
  install_handler(g_probe->links.get());
  install_handler(g_probe->mpris.get());

  g_probe->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  g_probe->node = g_dbus_node_info_new_for_xml(kProbeXml, nullptr);
  if (g_probe->bus && g_probe->node) {
    g_dbus_connection_register_object(g_probe->bus, "/app/corvanta/TestProbe", g_probe->node->interfaces[0],
                                      &kProbeVtable, nullptr, nullptr, nullptr);
    g_dbus_connection_add_filter(g_probe->bus, notice_launch, nullptr, nullptr);
    // The name goes last: once the test sees it, the probe is ready.
    g_bus_own_name_on_connection(g_probe->bus, "app.corvanta.TestProbe", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
  }

  watch_window();
  GtkWidget* label = gtk_label_new("probe");
  gtk_widget_show(label);
  gtk_container_add(host->view, label);
  return 0;
}
