#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The single-instance desktop application.
MyApplication* my_application_new();

// Non-zero when the application library could not be loaded or failed to start.
int my_application_exit_status(MyApplication* self);

// Another launch became the running instance while this process registered (its application object
// is a remote now): the launch starts again with a new application object, which hands it over.
gboolean my_application_launch_again(MyApplication* self);
