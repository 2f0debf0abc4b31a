#pragma once

// The tray indicator and its menu, built from the media bridge's state.

#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "runner/my_application_private.h"

// The label for a menu key: the application's localized text when it sent a non-empty one,
// else the English default. NULL for an unknown key.
const char* tray_label(MyApplication* self, const char* key);

// Merges a "trayLabels" map; each changed label raises `tray_labels_revision`.
void tray_merge_labels(MyApplication* self, const corvanta::engine::EncodableValue& labels);

// The text that changes exactly when the menu must be rebuilt. Newly allocated.
char* tray_menu_signature(MyApplication* self);

// One row of the tray menu, as built.
struct TrayMenuEntry {
  enum class Kind { title, separator, command, show, quit };
  Kind kind;
  std::string label;
  bool sensitive = true;
  const char* command = nullptr;  // for Kind::command: the media bridge method it sends
};

// The menu for the current state, top to bottom.
std::vector<TrayMenuEntry> tray_menu_entries(MyApplication* self);

// The volume step a scroll on the icon sends: +5 down, -5 up, 0 otherwise.
int tray_scroll_step(GdkScrollDirection direction);

// The indicator's library, opened at run time by tray_indicator_create.
inline constexpr char kIndicatorLibrary[] = "libayatana-appindicator3.so.1";

// Creates the indicator (once) and shows it; nothing when its library cannot be opened.
void tray_indicator_create(MyApplication* self);

// Rebuilds the menu when its signature changed. TRUE when it was rebuilt.
gboolean refresh_tray_menu(MyApplication* self);

// Sets the indicator passive (hides the icon) and keeps it.
void tray_indicator_set_passive(MyApplication* self);
// Shows the icon of an indicator set passive again.
void tray_indicator_set_active(MyApplication* self);

// Sets the indicator passive and releases it.
void tray_indicator_release(MyApplication* self);

void tray_activate(AppIndicator* indicator, int x, int y, MyApplication* self);
void tray_scroll(AppIndicator* indicator, int delta, GdkScrollDirection direction, MyApplication* self);
