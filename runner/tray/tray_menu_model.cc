// What the tray menu holds for a given state; the indicator code turns it into widgets.

#include <cstring>

#include "runner/tray/tray.h"

using corvanta::engine::EncodableMap;
using corvanta::engine::EncodableValue;

namespace {

struct DefaultLabel {
  const char* key;
  const char* text;
};

// Holds a text for each key that tray_menu_entries asks for. A key added there needs a row here,
// since the null for an unknown key must not be turned into a std::string.
constexpr DefaultLabel kDefaultLabels[] = {
    {"play", "Play"},
    {"pause", "Pause"},
    {"previous", "Previous media"},
    {"next", "Next media"},
    {"addFavorite", "Add to favorites"},
    {"removeFavorite", "Remove from favorites"},
    {"show", "Show Corvanta"},
    {"quit", "Quit Corvanta"},
};

const char* or_empty(const char* s) { return s ? s : ""; }

}  // namespace

// The result belongs to the label table or to the static defaults, so callers must not free it,
// and must copy it if it has to outlive the next label merge.
const char* tray_label(MyApplication* self, const char* key) {
  if (self->tray_labels) {
    auto* text = static_cast<const char*>(g_hash_table_lookup(self->tray_labels, key));
    if (text && *text) return text;
  }
  for (const auto& d : kDefaultLabels)
    if (std::strcmp(d.key, key) == 0) return d.text;
  return nullptr;
}

// Anything but a map is ignored, and so are pairs whose key or value is not a string. Labels
// absent from the map keep their earlier text.
void tray_merge_labels(MyApplication* self, const EncodableValue& labels) {
  const auto* map = labels.getIf<EncodableMap>();
  if (!map) return;
  if (!self->tray_labels) self->tray_labels = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [k, v] : *map) {
    const auto* key = k.getIf<std::string>();
    const auto* value = v.getIf<std::string>();
    if (!key || !value) continue;
    auto* stored = static_cast<const char*>(g_hash_table_lookup(self->tray_labels, key->c_str()));
    // An equal text must not raise the revision, which is part of the menu signature and would
    // force a rebuild.
    if (stored && *value == stored) continue;
    // Frees the old key and text, so pointers tray_label returned for this key end here.
    g_hash_table_replace(self->tray_labels, g_strdup(key->c_str()), g_strdup(value->c_str()));
    self->tray_labels_revision++;
  }
}

// With revision 0, media playing, next available, previous not, no favorite, title "Song" and
// artist "Band" this gives "0|1|1|1|0|0|Song|Band". State newly read by tray_menu_entries has to
// be added here too, or its changes would not reach the menu.
char* tray_menu_signature(MyApplication* self) {
  return g_strdup_printf("%u|%d|%d|%d|%d|%d|%s|%s", self->tray_labels_revision, self->has_media ? 1 : 0,
                         self->playing ? 1 : 0, self->can_go_next ? 1 : 0, self->can_go_previous ? 1 : 0,
                         self->is_favorite ? 1 : 0, or_empty(self->title), or_empty(self->artist));
}

// Without media the menu is just show, separator and quit. Media with a title gives ten rows:
// heading, separator, four commands, separator and those three.
std::vector<TrayMenuEntry> tray_menu_entries(MyApplication* self) {
  using Kind = TrayMenuEntry::Kind;
  std::vector<TrayMenuEntry> entries;
  if (self->has_media) {
    if (self->title && *self->title) {
      std::string heading = self->title;
      if (self->artist && *self->artist) heading += std::string(" \u2014 ") + self->artist;
      entries.push_back({Kind::title, heading, false, nullptr});
      entries.push_back({Kind::separator, "", true, nullptr});
    }
    entries.push_back({Kind::command, tray_label(self, self->playing ? "pause" : "play"), true, "playPause"});
    entries.push_back({Kind::command, tray_label(self, "previous"), self->can_go_previous != FALSE, "previous"});
    entries.push_back({Kind::command, tray_label(self, "next"), self->can_go_next != FALSE, "next"});
    entries.push_back(
        {Kind::command, tray_label(self, self->is_favorite ? "removeFavorite" : "addFavorite"), true, "toggleFavorite"});
    entries.push_back({Kind::separator, "", true, nullptr});
  }
  entries.push_back({Kind::show, tray_label(self, "show"), true, nullptr});
  entries.push_back({Kind::separator, "", true, nullptr});
  entries.push_back({Kind::quit, tray_label(self, "quit"), true, nullptr});
  return entries;
}

int tray_scroll_step(GdkScrollDirection direction) {
  switch (direction) {
    case GDK_SCROLL_DOWN:
      return 5;
    case GDK_SCROLL_UP:
      return -5;
    default:
      return 0;
  }
}
