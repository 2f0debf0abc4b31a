#pragma once

// The media bridge ("corvanta/mpris") and the MPRIS2 media-player service it feeds.

#include <memory>

#include "engine/method_channel.h"
#include "runner/my_application_private.h"

inline constexpr char kMprisChannelName[] = "corvanta/mpris";
inline constexpr char kMprisBusName[] = "org.mpris.MediaPlayer2.corvanta";
inline constexpr char kMprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisTrackPathPrefix[] = "/org/mpris/MediaPlayer2/track/";
inline constexpr char kMprisNoTrackPath[] = "/org/mpris/MediaPlayer2/track/none";
// A reported position this far from the expected one counts as a seek.
inline constexpr gint64 kMprisSeekToleranceUs = 1500000;

extern const char kMprisIntrospectionXml[];
extern const GDBusInterfaceVTable kMprisVtable;

// ---- bridge (mpris_bridge.cc) ----

// What one "updateState" changed, for the steps that follow the merge.
struct MprisUpdateOutcome {
  gboolean same_track = FALSE;
  gboolean seeked = FALSE;
  gboolean has_title_key = FALSE;
};

// Creates "corvanta/mpris" on the engine's messenger and installs its handler.
void mpris_channel_create(MyApplication* self, corvanta::engine::BinaryMessenger& messenger);

void mpris_method_call(corvanta::engine::MethodChannel* channel, const corvanta::engine::MethodCall& call,
                       std::unique_ptr<corvanta::engine::MethodResult> result, MyApplication* self);

// Merges an "updateState" map into the cached state (nothing when it is not a map).
MprisUpdateOutcome mpris_apply_update(MyApplication* self, const corvanta::engine::EncodableValue& state);

// The whole "updateState" handling after the merge: announce, Seeked, notification, tray.
void mpris_handle_update_state(MyApplication* self, const corvanta::engine::EncodableValue& state);

// The playback position now, in microseconds, from the last report and the monotonic clock.
gint64 mpris_current_position(MyApplication* self);

// The text that changes exactly when a property a client shows changes. Newly allocated.
char* mpris_properties_signature(MyApplication* self);

// "/org/mpris/MediaPlayer2/track/<sha256 hex>", or NULL for a missing or empty id. Newly allocated.
char* mpris_track_id_for(const char* media_id);

// Sends a command to the application; nothing without the channel.
void mpris_send(MyApplication* self, const char* method,
                corvanta::engine::EncodableValue argument = corvanta::engine::EncodableValue());

// The monotonic clock the position rule reads; tests replace it. NULL restores the real one.
void mpris_set_clock_for_testing(gint64 (*clock)());
gint64 mpris_now_us();

// ---- service (mpris_service.cc, mpris_root.cc, mpris_player.cc) ----

void mpris_bus_acquired(GDBusConnection* connection, const char* name, gpointer application);
void mpris_name_lost(GDBusConnection* connection, const char* name, gpointer application);

// A new floating value, or NULL for an unknown property.
GVariant* mpris_property(MyApplication* self, const char* interface_name, const char* property_name);
GVariant* mpris_root_property(MyApplication* self, const char* property_name);
GVariant* mpris_player_property(MyApplication* self, const char* property_name);
GVariant* mpris_metadata(MyApplication* self);
const char* mpris_playback_status(MyApplication* self);

void mpris_emit_properties_changed(MyApplication* self);
void mpris_emit_seeked(MyApplication* self);

// A target for Seek / SetPosition: 0 when negative, limited to the known duration.
gint64 mpris_clamp_seek_target(MyApplication* self, gint64 target);

// The handlers of kMprisVtable, also called directly by tests.
void handle_mpris_method_call(GDBusConnection* connection, const char* sender, const char* object_path,
                              const char* interface_name, const char* method_name, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer application);
GVariant* handle_mpris_get_property(GDBusConnection* connection, const char* sender, const char* object_path,
                                    const char* interface_name, const char* property_name, GError** error,
                                    gpointer application);
gboolean handle_mpris_set_property(GDBusConnection* connection, const char* sender, const char* object_path,
                                   const char* interface_name, const char* property_name, GVariant* value,
                                   GError** error, gpointer application);

// Player methods other than the six commands (Seek, SetPosition); root methods.
void mpris_root_method_call(MyApplication* self, const char* method_name, GDBusMethodInvocation* invocation);
void mpris_player_method_call(MyApplication* self, const char* method_name, GVariant* parameters,
                              GDBusMethodInvocation* invocation);
gboolean mpris_player_set_property(MyApplication* self, const char* property_name, GVariant* value, GError** error);

// Releases everything the service holds on the bus.
void mpris_service_release(MyApplication* self);
