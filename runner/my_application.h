#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The single-instance desktop application.
MyApplication* my_application_new();

// Non-zero when the application library could not be loaded or failed to start.
int my_application_exit_status(MyApplication* self);

// The running instance was ending and refused this process's launch, and is gone now: the launch
// starts again with a new application object, which becomes the running instance.
gboolean my_application_launch_again(MyApplication* self);
