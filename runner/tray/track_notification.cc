/*
 * Announces a new track through the desktop's notification service over D-Bus. The due check only
 * decides; sending is a separate step that builds the arguments from the application's current
 * media fields and does not wait for the answer. The id in the reply goes into the next call as
 * the notification to replace, so a later track takes over the earlier bubble.
 */
#include "runner/tray/track_notification.h"

gboolean track_notification_due(MyApplication* self, const MprisUpdateOutcome& outcome) {
  return !outcome.same_track && outcome.has_title_key && self->has_media && self->window &&
         !gtk_widget_get_visible(GTK_WIDGET(self->window)) && self->mpris_connection && self->title &&
         *self->title;
}

// The title goes in as a plain D-Bus string, which must not be null; the due check has made sure
// of that. Only the artist is escaped, because notification bodies may carry markup.
GVariant* track_notification_parameters(MyApplication* self) {
  g_autofree char* body = g_markup_escape_text(self->artist ? self->artist : "", -1);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(CORVANTA_APPLICATION_ID));
  if (self->art_url && *self->art_url)
    g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(self->art_url));
  return g_variant_new("(susss@asa{sv}i)", "Corvanta", self->notification_id, CORVANTA_APPLICATION_ID, self->title,
                       body, g_variant_new_strv(nullptr, 0), &hints, -1);
}

void track_notification_show(MyApplication* self) {
  if (!self->mpris_connection) return;
  // The reply may come after the window closed; keep the application alive until then.
  g_dbus_connection_call(self->mpris_connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", track_notification_parameters(self),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, now_playing_notified,
                         g_object_ref(self));
}

// Takes over the reference added when the call was sent and drops it on return.
void now_playing_notified(GObject* source, GAsyncResult* result, gpointer application) {
  g_autoptr(MyApplication) self = MY_APPLICATION(application);
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;  // no notification service: nothing to replace next time
  g_variant_get(reply, "(u)", &self->notification_id);
}
