#pragma once

// The desktop notification of a new track while the window is hidden in the tray.

#include "runner/mpris/mpris.h"

// Whether an update with this outcome announces its track.
gboolean track_notification_due(MyApplication* self, const MprisUpdateOutcome& outcome);

// The arguments of org.freedesktop.Notifications.Notify for the current track (floating).
GVariant* track_notification_parameters(MyApplication* self);

// Sends the notification; its id replaces `notification_id` when the reply arrives.
void track_notification_show(MyApplication* self);

void now_playing_notified(GObject* source, GAsyncResult* result, gpointer application);
