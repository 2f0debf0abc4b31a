#pragma once

// The application object's fields, shared by the runner's parts (window, links, media-player
// service, tray) and by their tests.

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "runner/my_application.h"

namespace corvanta::engine {
class MethodChannel;
class View;
}  // namespace corvanta::engine

struct _MyApplication {
  GtkApplication parent_instance;

  char** entrypoint_arguments;
  AppIndicator* tray_indicator;
  guint idle_source_id;  // the window's icon and the tray, waiting for their moment after the first frame
  guint terminate_source_id;  // SIGTERM quits as the tray's Quit does
  GtkWindow* window;
  gboolean keep_in_tray;

  corvanta::engine::MethodChannel* links_channel;
  gboolean links_ready;
  char* pending_link;

  corvanta::engine::MethodChannel* mpris_channel;
  guint mpris_owner_id;
  guint mpris_root_registration_id;
  guint mpris_player_registration_id;
  GDBusConnection* mpris_connection;
  GDBusNodeInfo* mpris_node_info;

  char* title;
  char* track_id;
  char* artist;
  char* album;
  char* art_url;
  gboolean has_media;
  gboolean playing;
  gint64 position_us;
  gint64 position_stamp_us;
  gint64 seek_revision;
  gint64 duration_us;
  double volume;
  char* properties_signature;
  gboolean can_go_next;
  gboolean can_go_previous;
  gboolean is_favorite;
  gboolean shuffle;
  char* loop_status;

  guint notification_id;
  GHashTable* tray_labels;
  guint tray_labels_revision;
  char* tray_signature;

  // The engine view that hosts the application library; owned.
  corvanta::engine::View* view;
  // Set when the application library cannot be loaded or fails to start.
  int exit_status;
  // Between a quit and the end of the main loop: the window is hidden, the application is held and
  // saves; a launch or a link meanwhile calls the quit off.
  gboolean quitting;
  // The save ended and the main loop is told to end: nothing calls it off any more.
  gboolean leaving;
  // Another launch took the bus name while this process registered (see my_application_launch_again).
  gboolean launch_again;
};

// Shows the window with all its children and presents it; nothing without a window.
void show_window_from_tray(GtkMenuItem* item, MyApplication* self);
// Quits: saves the window size when visible, hides the window, sets the tray passive, pauses the
// sound and lets the application save before the main loop ends (see begin_quit).
void quit_from_tray(GtkMenuItem* item, MyApplication* self);
