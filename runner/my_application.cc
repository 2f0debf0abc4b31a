#include "runner/my_application.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/project.h"
#include "engine/view.h"
#include "runner/generated_plugin_registrant.h"

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
  GtkWindow* window;
  corvanta::engine::View* view;
  int exit_status;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kMinWidth = 360;
constexpr int kMinHeight = 480;

void first_frame_cb(MyApplication* self) {
  if (self->window) gtk_widget_show(GTK_WIDGET(self->window));
}

}  // namespace

static void my_application_activate(GApplication* application) {
  auto* self = MY_APPLICATION(application);
  if (self->window) {
    gtk_widget_show_all(GTK_WIDGET(self->window));
    gtk_window_present(self->window);
    return;
  }

  auto project = corvanta::engine::Project::createDefault();
  std::vector<std::string> args;
  for (char** a = self->entrypoint_arguments; a && *a; ++a) args.emplace_back(*a);
  project.setEntrypointArguments(std::move(args));

  std::string error;
  auto view = corvanta::engine::View::create(project, &error);
  if (!view) {
    g_printerr("corvanta_desktop: %s\n", error.c_str());
    self->exit_status = 1;
    g_application_quit(application);
    return;
  }

  self->window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), "Corvanta");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_widget_show(header);
  gtk_window_set_titlebar(self->window, header);
  gtk_window_set_default_size(self->window, kDefaultWidth, kDefaultHeight);
  gtk_widget_set_size_request(GTK_WIDGET(self->window), kMinWidth, kMinHeight);

  GdkRGBA background;
  gdk_rgba_parse(&background, "#0D0C14");
  view->setBackgroundColor(background);
  view->setFirstFrameCallback([self] { first_frame_cb(self); });
  gtk_widget_show(view->widget());
  gtk_container_add(GTK_CONTAINER(self->window), view->widget());
  register_plugins(view->pluginRegistry());
  view->start([self](int status) {
    g_printerr("corvanta_desktop: the application failed to start (status %d)\n", status);
    self->exit_status = status;
    g_application_quit(G_APPLICATION(self));
  });
  gtk_widget_grab_focus(view->widget());
  self->view = view.release();
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  auto* self = MY_APPLICATION(application);
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_dispose(GObject* object) {
  auto* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  delete self->view;
  self->view = nullptr;
  self->window = nullptr;
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  g_set_prgname(CORVANTA_APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", CORVANTA_APPLICATION_ID, "flags",
                                     G_APPLICATION_HANDLES_OPEN, nullptr));
}

int my_application_exit_status(MyApplication* self) { return self->exit_status; }
