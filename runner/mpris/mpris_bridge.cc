// The media bridge channel: the application's player state in, the runner's commands out.

#include <cmath>
#include <cstring>

#include "runner/mpris/mpris.h"
#include "runner/my_application_private.h"
#include "runner/tray/track_notification.h"
#include "runner/tray/tray.h"

using corvanta::engine::EncodableMap;
using corvanta::engine::EncodableValue;
using corvanta::engine::MethodCall;
using corvanta::engine::MethodChannel;
using corvanta::engine::MethodResult;

namespace {

// Keeps a cached copy of the application's player state on MyApplication and sends commands back
// over the same method channel. An update passes from mpris_method_call through
// mpris_handle_update_state to mpris_apply_update, which writes the fields and reports whether the
// track stayed the same and whether playback jumped. The caller then emits bus signals, may show a
// track notification and refreshes the tray menu. Position is stored as a value plus a clock
// stamp, so mpris_current_position can work out the present one between updates.
gint64 (*g_clock)() = g_get_monotonic_time;

// Null covers both a missing key and a value of another type; callers take it as not reported and
// keep what they have.
const std::string* string_value(const EncodableValue* v) { return v ? v->getIf<std::string>() : nullptr; }
const bool* bool_value(const EncodableValue* v) { return v ? v->getIf<bool>() : nullptr; }
const int64_t* int_value(const EncodableValue* v) { return v ? v->getIf<int64_t>() : nullptr; }
const double* float_value(const EncodableValue* v) { return v ? v->getIf<double>() : nullptr; }

void copy_string(char** field, const EncodableValue* v) {
  if (const auto* s = string_value(v)) {
    g_free(*field);
    *field = g_strdup(s->c_str());
  }
}

void copy_bool(gboolean* field, const EncodableValue* v) {
  if (const bool* b = bool_value(v)) *field = *b ? TRUE : FALSE;
}

const char* or_empty(const char* s) { return s ? s : ""; }

}  // namespace

void mpris_set_clock_for_testing(gint64 (*clock)()) { g_clock = clock ? clock : g_get_monotonic_time; }

gint64 mpris_now_us() { return g_clock(); }

void mpris_channel_create(MyApplication* self, corvanta::engine::BinaryMessenger& messenger) {
  auto* channel = new MethodChannel(messenger, kMprisChannelName);
  self->mpris_channel = channel;
  // The lambda holds raw pointers; dispose deletes the channel before the view whose messenger it
  // uses.
  channel->setMethodCallHandler([channel, self](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    mpris_method_call(channel, call, std::move(result), self);
  });
}

void mpris_send(MyApplication* self, const char* method, EncodableValue argument) {
  if (!self->mpris_channel) return;
  self->mpris_channel->invokeMethod(method, std::move(argument));
}

// A D-Bus object path element allows only letters, digits and underscores, so the media id is
// hashed to 64 hex digits, which fit whatever it contains. Equal ids give equal paths, which the
// track comparisons rely on. Null or empty input gives null; otherwise the caller frees the
// result.
char* mpris_track_id_for(const char* media_id) {
  if (!media_id || !*media_id) return nullptr;
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, media_id, -1);
  return g_strconcat(kMprisTrackPathPrefix, digest, nullptr);
}

// With 10 s stored and stamped 3 s ago, a playing track reads 13 s, or 12 s if that is its
// duration. A duration of zero sets no cap, and a zero stamp leaves nothing to extrapolate from.
gint64 mpris_current_position(MyApplication* self) {
  gint64 position = self->position_us;
  if (self->playing && self->position_stamp_us > 0) position += mpris_now_us() - self->position_stamp_us;
  if (self->duration_us > 0 && position > self->duration_us) position = self->duration_us;
  return position < 0 ? 0 : position;
}

MprisUpdateOutcome mpris_apply_update(MyApplication* self, const EncodableValue& state) {
  MprisUpdateOutcome outcome;
  if (!state.is<EncodableMap>()) return outcome;

  const EncodableValue* title = state.find("title");
  const EncodableValue* media_id = state.find("mediaId");
  const EncodableValue* artist = state.find("artist");
  const EncodableValue* album = state.find("album");
  const EncodableValue* art_url = state.find("artUrl");
  const EncodableValue* has_media = state.find("hasMedia");
  const EncodableValue* playing = state.find("playing");
  const EncodableValue* position = state.find("positionMicros");
  const EncodableValue* duration = state.find("durationMicros");
  const EncodableValue* volume = state.find("volume");
  const EncodableValue* seek_revision = state.find("seekRevision");
  const EncodableValue* can_go_next = state.find("canGoNext");
  const EncodableValue* can_go_previous = state.find("canGoPrevious");
  const EncodableValue* is_favorite = state.find("isFavorite");
  const EncodableValue* shuffle = state.find("shuffle");
  const EncodableValue* loop_status = state.find("loopStatus");
  const EncodableValue* tray_labels = state.find("trayLabels");
  outcome.has_title_key = title != nullptr;

  const std::string* id_text = string_value(media_id);
  char* new_track_id = mpris_track_id_for(id_text ? id_text->c_str() : nullptr);
  // Must run before track_id and has_media are overwritten below, as it compares with the previous
  // state. The first track after a spell without media therefore counts as a new one.
  outcome.same_track = self->has_media && g_strcmp0(self->track_id, new_track_id) == 0;
  g_free(self->track_id);
  self->track_id = new_track_id;

  copy_string(&self->title, title);
  copy_string(&self->artist, artist);
  copy_string(&self->album, album);
  copy_string(&self->art_url, art_url);
  copy_bool(&self->has_media, has_media);

  if (const bool* p = bool_value(playing)) {
    // Rebase first, so the time played so far is kept when the flag flips.
    self->position_us = mpris_current_position(self);
    // The stamp must move along with the rebased position, or the time already added would be
    // counted again on the next read.
    self->position_stamp_us = mpris_now_us();
    self->playing = *p ? TRUE : FALSE;
  }

  // A changed revision marks a seek even when the jump is too small for the drift test; on a new
  // track the number is only stored.
  if (const int64_t* revision = int_value(seek_revision)) {
    if (outcome.same_track && *revision != self->seek_revision) outcome.seeked = TRUE;
    self->seek_revision = *revision;
  }

  if (const int64_t* reported = int_value(position)) {
    if (!outcome.seeked && outcome.same_track) {
      gint64 expected = mpris_current_position(self);
      // A report of 28 s where 30 s was expected gives -2,000,000; both signs are tested so that
      // backward jumps count too.
      gint64 drift = *reported - expected;
      if (drift > kMprisSeekToleranceUs || drift < -kMprisSeekToleranceUs) outcome.seeked = TRUE;
    }
    self->position_us = *reported;
    self->position_stamp_us = mpris_now_us();
  }

  if (const int64_t* d = int_value(duration)) self->duration_us = *d;
  // CLAMP would let NaN through, since both its comparisons are false, so NaN keeps the old
  // volume; 1.7 becomes 1.0.
  if (const double* v = float_value(volume)) self->volume = std::isnan(*v) ? self->volume : CLAMP(*v, 0.0, 1.0);
  copy_bool(&self->can_go_next, can_go_next);
  copy_bool(&self->can_go_previous, can_go_previous);
  copy_bool(&self->is_favorite, is_favorite);
  copy_bool(&self->shuffle, shuffle);
  copy_string(&self->loop_status, loop_status);
  if (tray_labels) tray_merge_labels(self, *tray_labels);
  return outcome;
}

// Joins the values behind everything mpris_emit_properties_changed announces, so a property added
// there needs its inputs here or its changes go unannounced. Position is left out, as it moves
// throughout playback. Volume is rounded to four decimals: 0.50001 and 0.50002 give the same text.
char* mpris_properties_signature(MyApplication* self) {
  char volume[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(volume, sizeof volume, "%.4f", self->volume);
  return g_strdup_printf("%d|%s|%d|%d|%d|%d|%s|%" G_GINT64_FORMAT "|%s|%s|%s|%s|%s", self->shuffle ? 1 : 0,
                         or_empty(self->loop_status), self->has_media ? 1 : 0, self->playing ? 1 : 0,
                         self->can_go_next ? 1 : 0, self->can_go_previous ? 1 : 0, volume, self->duration_us,
                         or_empty(self->title), or_empty(self->track_id), or_empty(self->artist),
                         or_empty(self->album), or_empty(self->art_url));
}

void mpris_handle_update_state(MyApplication* self, const EncodableValue& state) {
  MprisUpdateOutcome outcome = mpris_apply_update(self, state);
  if (!state.is<EncodableMap>()) return;
  if (self->mpris_connection) {
    char* signature = mpris_properties_signature(self);
    // With no signature stored yet, the comparison differs and the first update on a connection is
    // announced. The new string is either kept by self or freed below.
    if (g_strcmp0(signature, self->properties_signature) != 0) {
      g_free(self->properties_signature);
      self->properties_signature = signature;
      mpris_emit_properties_changed(self);
    } else {
      g_free(signature);
    }
    if (outcome.seeked) mpris_emit_seeked(self);
  }
  if (!outcome.same_track && track_notification_due(self, outcome)) track_notification_show(self);
  refresh_tray_menu(self);
}

void mpris_method_call(MethodChannel*, const MethodCall& call, std::unique_ptr<MethodResult> result,
                       MyApplication* self) {
  const std::string& method = call.method;
  if (method == "updateState") {
    mpris_handle_update_state(self, call.arguments);
  } else if (method == "raiseWindow") {
    show_window_from_tray(nullptr, self);
  } else if (method == "quitApplication") {
    quit_from_tray(nullptr, self);
  } else if (method == "setKeepInTray") {
    if (const bool* keep = call.arguments.getIf<bool>()) self->keep_in_tray = *keep ? TRUE : FALSE;
  } else {
    result->notImplemented();
    return;
  }
  // The engine's in-process messenger always delivers the answer, so there is no failure to log.
  result->success();
}
