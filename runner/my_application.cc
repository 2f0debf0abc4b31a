#include "runner/my_application.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>

#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "engine/project.h"
#include "engine/view.h"
#include "plugins/secure_storage/secure_storage.h"
#include "runner/asset_icon.h"
#include "runner/generated_plugin_registrant.h"
#include "runner/launch_hand_over.h"
#include "runner/library_preload.h"
#include "runner/links_channel.h"
#include "runner/mpris/mpris.h"
#include "runner/my_application_private.h"
#include "runner/tray/tray.h"
#include "runner/window_size.h"

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr char kViewBackground[] = "#0D0C14";
constexpr char kTrayWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr int kTrayQueryTimeoutMs = 1000;

// Whether a tray host can show the indicator: the one blocking bus call, bounded to a second.
gboolean tray_host_exists() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return FALSE;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kTrayWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kTrayQueryTimeoutMs,
      nullptr, nullptr);
  if (!reply) return FALSE;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  return owned;
}

void apply_title(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  gboolean is_x11 = FALSE;
  const char* wm_name = nullptr;
#ifdef GDK_WINDOWING_X11
  if (screen && GDK_IS_X11_SCREEN(screen)) {
    is_x11 = TRUE;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  if (!window_uses_header_bar(is_x11, wm_name)) {
    gtk_window_set_title(window, "Corvanta");
    return;
  }
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), "Corvanta");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_widget_show(header);
  gtk_window_set_titlebar(window, header);
}

#ifdef GDK_WINDOWING_X11
// The toolkit announces each frame to a window manager that answers when it has shown it; it asks
// the X server after every frame whether the manager does, and with no manager on the screen that
// answer is never kept: a round trip a frame, a moving mark's dozen a second. The announcement is
// only made where a manager answers it.
void follow_frame_answers(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (!surface || !GDK_IS_X11_WINDOW(surface) || !screen || !GDK_IS_X11_SCREEN(screen)) return;
  gdk_x11_window_set_frame_sync_enabled(
      surface, gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN")));
}
#endif

void sync_frames_with_window_manager(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  g_signal_connect(window, "realize", G_CALLBACK(follow_frame_answers), nullptr);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (screen && GDK_IS_X11_SCREEN(screen))
    g_signal_connect_object(screen, "window-manager-changed", G_CALLBACK(follow_frame_answers), window, G_CONNECT_SWAPPED);
#endif
}

void apply_default_size(GtkWindow* window) {
  g_autofree char* path = window_ini_path();
  int saved_width = 0, saved_height = 0;
  gboolean loaded = window_ini_read(path, &saved_width, &saved_height);

  GdkRectangle work_area;
  const GdkRectangle* area = nullptr;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    gdk_monitor_get_workarea(monitor, &work_area);
    area = &work_area;
  }
  int width = 0, height = 0;
  window_size_choose(loaded, saved_width, saved_height, area, &width, &height);
  gtk_window_set_default_size(window, width, height);
}

void apply_icon(GtkWindow* window) {
  g_autofree char* icon = asset_icon_path("window_icon.svg");
  if (g_file_test(icon, G_FILE_TEST_EXISTS))
    gtk_window_set_icon_from_file(window, icon, nullptr);
  else if (g_strcmp0(icon, CORVANTA_APPLICATION_ID) == 0)
    gtk_window_set_icon_name(window, icon);
}

// The window's icon and the tray come a moment after the window is on screen: the SVG loader and the
// tray's libraries take 20-30 ms of the main thread, which would otherwise fall before the first
// frame, or between it and the application's next one (a returning user's signed-in frame).
constexpr guint kFinishWindowDelayMs = 1000;

gboolean finish_window_when_idle(gpointer data) {
  auto* self = MY_APPLICATION(data);
  self->idle_source_id = 0;
  if (self->window) apply_icon(self->window);
  tray_indicator_create(self);
  return G_SOURCE_REMOVE;
}

// At once when the window goes before the moment came: hidden into the tray, it needs the icon.
void finish_window_now(MyApplication* self) {
  if (!self->idle_source_id) return;
  g_source_remove(self->idle_source_id);
  finish_window_when_idle(self);
}

void first_frame_cb(MyApplication* self, corvanta::engine::View* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view->widget());
  if (gtk_widget_is_toplevel(toplevel)) {
    gtk_widget_show(toplevel);
    // The map goes to the server now, not after whatever else this turn of the loop runs.
    gdk_display_flush(gtk_widget_get_display(toplevel));
  }
  if (!self->idle_source_id)
    self->idle_source_id =
        g_timeout_add_full(G_PRIORITY_LOW, kFinishWindowDelayMs, finish_window_when_idle, self, nullptr);
}

// A maximized or full-screen window has the monitor's size, not one the user chose.
void save_window_size(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
  if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (width < 1 || height < 1) return;
  g_autofree char* path = window_ini_path();
  window_ini_write(path, width, height);  // a failure only loses the remembered size
}

// The application has saved what it keeps (or its time for that is up): the main loop ends. From
// here on a launch can no longer call the quit off: a second process's launch is refused (so that it
// starts an instance of its own once this one is gone), and nothing shows the window again.
void leave(MyApplication* self) {
  if (!self->quitting) return;
  self->quitting = FALSE;
  self->leaving = TRUE;
  g_application_release(G_APPLICATION(self));
  g_application_quit(G_APPLICATION(self));
}

// The end of the program, done while the main loop still runs: the window goes and the sound stops
// at once, the process stays held while the application saves, and only then does the loop end.
// Until then the bus name stays this process's, so a second launch comes here and calls it off.
void begin_quit(MyApplication* self) {
  if (self->quitting || self->leaving) return;
  if (self->window && gtk_widget_get_visible(GTK_WIDGET(self->window))) save_window_size(self->window);
  tray_indicator_set_passive(self);
  self->quitting = TRUE;
  g_application_hold(G_APPLICATION(self));
  if (self->window) gtk_widget_hide(GTK_WIDGET(self->window));
  // Nothing plays once the window is gone, also while the application saves.
  if (self->has_media) mpris_send(self, "pause");
  if (!self->view) {
    leave(self);
    return;
  }
  self->view->prepareExit([self] { leave(self); });
}

// A launch, a link, the tray's Show or a raise while quitting: the user wants the program, so it
// stays.
void stay_instead_of_quitting(MyApplication* self) {
  if (!self->quitting) return;
  self->quitting = FALSE;
  if (self->view) self->view->stay();
  tray_indicator_set_active(self);
  g_application_release(G_APPLICATION(self));
}

gboolean hide_window_on_close(GtkWidget* window, GdkEvent*, MyApplication* self) {
  if (self->keep_in_tray && tray_host_exists()) {
    save_window_size(GTK_WINDOW(window));
    finish_window_now(self);
    gtk_widget_hide(window);
    return TRUE;
  }
  begin_quit(self);
  return TRUE;
}

}  // namespace

void show_window_from_tray(GtkMenuItem*, MyApplication* self) {
  // A window shown now would go with the process a moment later.
  if (!self->window || self->leaving) return;
  stay_instead_of_quitting(self);
  gtk_widget_show_all(GTK_WIDGET(self->window));
  gtk_window_present(self->window);
}

void quit_from_tray(GtkMenuItem*, MyApplication* self) { begin_quit(self); }

// The desktop's logout ends the process with SIGTERM: it quits as the tray's Quit does, so that the
// application saves what it keeps before the process ends.
static gboolean quit_on_terminate(gpointer data) {
  quit_from_tray(nullptr, MY_APPLICATION(data));
  return G_SOURCE_CONTINUE;
}

static void my_application_activate(GApplication* application) {
  auto* self = MY_APPLICATION(application);
  if (self->leaving) return;
  stay_instead_of_quitting(self);
  if (self->window) {
    show_window_from_tray(nullptr, self);
    return;
  }

  self->window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  g_signal_connect(self->window, "delete-event", G_CALLBACK(hide_window_on_close), self);
  apply_title(self->window);
  sync_frames_with_window_manager(self->window);
  apply_default_size(self->window);
  gtk_widget_set_size_request(GTK_WIDGET(self->window), kWindowMinimumWidth, kWindowMinimumHeight);

  auto project = corvanta::engine::Project::createDefault();
  std::vector<std::string> args;
  for (char** a = self->entrypoint_arguments; a && *a; ++a) args.emplace_back(*a);
  project.setEntrypointArguments(std::move(args));
  std::string error;
  auto view = corvanta::engine::View::create(project, &error);
  if (!view) {
    g_warning("Unable to start the application: %s", error.c_str());
    self->exit_status = 1;
    g_application_quit(application);
    return;
  }
  self->view = view.release();
  GdkRGBA background;
  gdk_rgba_parse(&background, kViewBackground);
  self->view->setBackgroundColor(background);
  gtk_widget_show(self->view->widget());
  gtk_container_add(GTK_CONTAINER(self->window), self->view->widget());
  corvanta::engine::View* engine_view = self->view;
  self->view->setFirstFrameCallback([self, engine_view] { first_frame_cb(self, engine_view); });

  gtk_widget_realize(self->view->widget());
  register_plugins(self->view->pluginRegistry());

  links_channel_create(self, self->view->messenger());

  g_autoptr(GError) parse_error = nullptr;
  self->mpris_node_info = g_dbus_node_info_new_for_xml(kMprisIntrospectionXml, &parse_error);
  if (self->mpris_node_info) {
    mpris_channel_create(self, self->view->messenger());
    self->mpris_owner_id = g_bus_own_name(G_BUS_TYPE_SESSION, kMprisBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                          mpris_bus_acquired, nullptr, mpris_name_lost, self, nullptr);
  } else {
    g_warning("Unable to parse MPRIS interface: %s", parse_error->message);
  }

  gtk_widget_grab_focus(self->view->widget());

  // The application's entry point runs on a later turn, with plug-ins and channels in place.
  self->view->start([self](int status) {
    g_warning("The application failed to start (status %d)", status);
    self->exit_status = status;
    g_application_quit(G_APPLICATION(self));
  });
}

static void my_application_open(GApplication* application, GFile** files, gint n_files, const gchar*) {
  auto* self = MY_APPLICATION(application);
  if (n_files < 1) return;
  g_autofree char* uri = g_file_get_uri(files[n_files - 1]);
  if (!is_own_deep_link(uri)) return;
  if (self->window) {
    g_free(self->pending_link);
    self->pending_link = g_strdup(uri);
    g_application_activate(application);
    send_pending_link(self);
    return;
  }
  g_strfreev(self->entrypoint_arguments);
  char* only[] = {uri, nullptr};
  self->entrypoint_arguments = g_strdupv(only);
  g_application_activate(application);
}

// A second process's launch, in the running instance.
static int my_application_command_line(GApplication* application, GApplicationCommandLine* command_line) {
  auto* self = MY_APPLICATION(application);
  if (self->leaving) return kLaunchRefused;
  int argc = 0;
  g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
  launch_locally(application, argc > 1 ? argv[1] : nullptr);
  return 0;
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  auto* self = MY_APPLICATION(application);
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = g_strdupv(*arguments && **arguments ? *arguments + 1 : *arguments);
  self->launch_again = FALSE;
  const char* first = self->entrypoint_arguments ? self->entrypoint_arguments[0] : nullptr;

  switch (launch_hand_over_or_register(application, *arguments, first)) {
    case LaunchOutcome::kHandedOver:
      *exit_status = 0;
      return TRUE;
    case LaunchOutcome::kFailed:
      *exit_status = 1;
      return TRUE;
    case LaunchOutcome::kLaunchAgain:
      self->launch_again = TRUE;
      *exit_status = 0;
      return TRUE;
    case LaunchOutcome::kInstance:
      break;
  }
  launch_locally(application, first);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  // Only the primary instance gets here. Fontconfig's first scan runs on a thread of its own while
  // the toolkit starts and the application library loads, which use no fonts.
  warm_font_configuration();
  // Its answers arrive while the toolkit and the application start, not after the first frame.
  corvanta::plugins::openSecretServiceEarly();
  // The application library loads on a thread of its own beside the rest of the toolkit's start
  // (its theme). What of that start opens modules comes first, so as not to wait for that load:
  // the toolkit's arguments and display, and GIO's modules, which the theme's first resource loads.
  gtk_init(nullptr, nullptr);
  g_vfs_get_default();
  preload_application_library(corvanta::engine::Project::createDefault().libraryPath());
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  auto* self = MY_APPLICATION(application);
  if (!self->terminate_source_id) self->terminate_source_id = g_unix_signal_add(SIGTERM, quit_on_terminate, self);
}

static void my_application_shutdown(GApplication* application) {
  auto* self = MY_APPLICATION(application);
  // A quit saved before the loop ended (begin_quit); this is for an end that came another way.
  if (self->window) gtk_widget_hide(GTK_WIDGET(self->window));
  if (self->view) self->view->shutdown();
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  auto* self = MY_APPLICATION(object);
  g_clear_pointer(&self->properties_signature, g_free);
  g_clear_pointer(&self->tray_signature, g_free);
  if (self->idle_source_id) g_source_remove(self->idle_source_id);
  self->idle_source_id = 0;
  if (self->terminate_source_id) g_source_remove(self->terminate_source_id);
  self->terminate_source_id = 0;
  tray_indicator_release(self);
  mpris_service_release(self);
  // The channels unhook themselves from the view's messenger, so they go before the view.
  delete self->links_channel;
  self->links_channel = nullptr;
  delete self->mpris_channel;
  self->mpris_channel = nullptr;
  g_clear_pointer(&self->pending_link, g_free);
  g_clear_pointer(&self->mpris_node_info, g_dbus_node_info_unref);
  for (char** s : {&self->title, &self->track_id, &self->artist, &self->album, &self->art_url, &self->loop_status})
    g_clear_pointer(s, g_free);
  g_clear_pointer(&self->tray_labels, g_hash_table_unref);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  delete self->view;
  self->view = nullptr;
  self->window = nullptr;
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->open = my_application_open;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->command_line = my_application_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {
  self->keep_in_tray = TRUE;
  self->volume = 1.0;
}

MyApplication* my_application_new() {
  g_set_prgname(CORVANTA_APPLICATION_ID);
  // A second process hands its launch over as a command line, which the running instance answers.
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", CORVANTA_APPLICATION_ID, "flags",
                                     G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
}

int my_application_exit_status(MyApplication* self) { return self->exit_status; }

gboolean my_application_launch_again(MyApplication* self) { return self->launch_again; }
