#pragma once

// The window's remembered size: "window.ini" in the user's configuration folder, and the rules
// that turn what it holds into the window's default size.

#include <gdk/gdk.h>

constexpr int kWindowDefaultWidth = 1280;
constexpr int kWindowDefaultHeight = 720;
constexpr int kWindowMinimumWidth = 360;
constexpr int kWindowMinimumHeight = 480;

// "<user config dir>/corvanta/window.ini"; newly allocated.
char* window_ini_path();

// Loads the file; a missing or unreadable key reads as 0. FALSE when the file does not load.
gboolean window_ini_read(const char* path, int* width, int* height);

// Writes the size, creating the folder (mode 0700). FALSE on any failure.
gboolean window_ini_write(const char* path, int width, int height);

// The default size: the saved size when it loaded and is at least the minimum in both
// directions, else 1280 x 720; then clamped to the work area when there is one.
void window_size_choose(gboolean loaded, int saved_width, int saved_height, const GdkRectangle* work_area,
                        int* width, int* height);

// Whether the window gets a header bar: everywhere but X11 under a window manager other than
// "GNOME Shell" (there a plain title looks native).
gboolean window_uses_header_bar(gboolean is_x11_screen, const char* window_manager_name);
