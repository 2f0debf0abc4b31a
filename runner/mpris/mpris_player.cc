// The player interface "org.mpris.MediaPlayer2.Player": state from the cache, commands to the
// application.

#include "runner/mpris/mpris.h"

using corvanta::engine::EncodableValue;

namespace {

// Answers property reads, method calls and property writes for the player interface. Reads are
// built from the state cached on MyApplication, with the position worked out at the moment of the
// read. Commands and writes leave that cache alone: they go to the application through mpris_send,
// and the cached values follow once the application reports its new state. The same
// has_seekable_media test backs both the CanSeek property and the seek methods, so what is
// announced agrees with what is acted on.
gboolean has_seekable_media(MyApplication* self) { return self->has_media && self->duration_us > 0; }

gboolean not_empty(const char* s) { return s && *s; }

}  // namespace

const char* mpris_playback_status(MyApplication* self) {
  // Tested first, since the playing flag can still be set when the media is gone.
  if (!self->has_media) return "Stopped";
  return self->playing ? "Playing" : "Paused";
}

GVariant* mpris_metadata(MyApplication* self) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // The track id entry is present even without a track, and an object path variant needs a valid
  // path, hence the placeholder constant.
  const char* track = not_empty(self->track_id) ? self->track_id : kMprisNoTrackPath;
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(track));
  if (not_empty(self->title)) g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(self->title));
  if (not_empty(self->artist)) {
    // xesam:artist is defined as a list of strings, so the single name is wrapped in an array of
    // one.
    const char* artists[] = {self->artist, nullptr};
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  if (not_empty(self->album)) g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(self->album));
  if (self->duration_us > 0)
    g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(self->duration_us));
  if (not_empty(self->art_url))
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(self->art_url));
  return g_variant_builder_end(&builder);
}

// Null marks an unknown name, which the getter turns into an error. mpris_emit_properties_changed
// takes its values from here too, so a name in its list needs a branch here.
GVariant* mpris_player_property(MyApplication* self, const char* name) {
  if (g_strcmp0(name, "PlaybackStatus") == 0) return g_variant_new_string(mpris_playback_status(self));
  if (g_strcmp0(name, "LoopStatus") == 0) return g_variant_new_string(self->loop_status ? self->loop_status : "None");
  if (g_strcmp0(name, "Rate") == 0 || g_strcmp0(name, "MinimumRate") == 0 || g_strcmp0(name, "MaximumRate") == 0)
    return g_variant_new_double(1.0);
  if (g_strcmp0(name, "Shuffle") == 0) return g_variant_new_boolean(self->shuffle);
  if (g_strcmp0(name, "Metadata") == 0) return mpris_metadata(self);
  if (g_strcmp0(name, "Volume") == 0) return g_variant_new_double(self->volume);
  if (g_strcmp0(name, "Position") == 0) return g_variant_new_int64(mpris_current_position(self));
  if (g_strcmp0(name, "CanGoNext") == 0) return g_variant_new_boolean(self->can_go_next);
  if (g_strcmp0(name, "CanGoPrevious") == 0) return g_variant_new_boolean(self->can_go_previous);
  if (g_strcmp0(name, "CanSeek") == 0) return g_variant_new_boolean(has_seekable_media(self));
  if (g_strcmp0(name, "CanPlay") == 0 || g_strcmp0(name, "CanPause") == 0) return g_variant_new_boolean(self->has_media);
  if (g_strcmp0(name, "CanControl") == 0) return g_variant_new_boolean(TRUE);
  return nullptr;
}

gint64 mpris_clamp_seek_target(MyApplication* self, gint64 target) {
  if (target < 0) target = 0;
  if (self->duration_us > 0 && target > self->duration_us) target = self->duration_us;
  return target;
}

void mpris_player_method_call(MyApplication* self, const char* method_name, GVariant* parameters,
                              GDBusMethodInvocation* invocation) {
  static const struct {
    const char* member;
    const char* command;
  } kCommands[] = {{"Next", "next"}, {"Previous", "previous"}, {"Pause", "pause"},
                   {"PlayPause", "playPause"}, {"Stop", "stop"}, {"Play", "play"}};
  // These commands go out even without media, ahead of the seekable check.
  for (const auto& c : kCommands) {
    if (g_strcmp0(method_name, c.member) == 0) {
      mpris_send(self, c.command);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
  }
  // With no media or no known length, a seek gets an empty reply and nothing is sent.
  if (!has_seekable_media(self)) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (g_strcmp0(method_name, "Seek") == 0) {
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    gint64 now = mpris_current_position(self);
    // Saturate instead of overflowing on an absurd offset.
    gint64 target = offset > G_MAXINT64 - now ? G_MAXINT64 : now + offset;
    mpris_send(self, "seek", EncodableValue(static_cast<int64_t>(mpris_clamp_seek_target(self, target))));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (g_strcmp0(method_name, "SetPosition") == 0) {
    const char* track = nullptr;
    gint64 position = 0;
    g_variant_get(parameters, "(&ox)", &track, &position);
    // A request naming another track, such as one made just before a track change, gets an empty
    // reply and moves nothing. The track string is borrowed from parameters, so it is not freed.
    if (g_strcmp0(track, self->track_id) == 0)
      mpris_send(self, "seek", EncodableValue(static_cast<int64_t>(mpris_clamp_seek_target(self, position))));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                "Unsupported MPRIS method");
}

gboolean mpris_player_set_property(MyApplication* self, const char* name, GVariant* value, GError** error) {
  if (g_strcmp0(name, "Shuffle") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    mpris_send(self, "setShuffle", EncodableValue(g_variant_get_boolean(value) != FALSE));
    return TRUE;
  }
  if (g_strcmp0(name, "LoopStatus") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    mpris_send(self, "setLoopStatus", EncodableValue(g_variant_get_string(value, nullptr)));
    return TRUE;
  }
  if (g_strcmp0(name, "Volume") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    double volume = g_variant_get_double(value);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(volume >= 0.0 && volume <= 1.0)) {
      g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Volume must be between 0 and 1");
      return FALSE;
    }
    mpris_send(self, "setVolume", EncodableValue(volume));
    return TRUE;
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s is read-only", name);
  return FALSE;
}
