// The tray indicator: icon, menu widgets, activation and scrolling.

#include <dlfcn.h>

#include "runner/asset_icon.h"
#include "runner/mpris/mpris.h"
#include "runner/tray/tray.h"

using corvanta::engine::EncodableValue;

namespace {

// The indicator library is opened when the tray is first made, after the window's first frame,
// rather than linked: its libraries (and the menu exporter's) would load before that frame.
struct IndicatorApi {
  decltype(&app_indicator_new) create = nullptr;
  decltype(&app_indicator_set_title) set_title = nullptr;
  decltype(&app_indicator_set_status) set_status = nullptr;
  decltype(&app_indicator_set_menu) set_menu = nullptr;
  decltype(&app_indicator_set_secondary_activate_target) set_secondary_activate_target = nullptr;
};

template <class Fn>
bool bind_symbol(void* handle, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  return slot != nullptr;
}

// The library's functions, or null (with one warning) when it cannot be opened.
const IndicatorApi* indicator_api() {
  static const IndicatorApi* api = [] () -> const IndicatorApi* {
    void* handle = dlopen(kIndicatorLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    static IndicatorApi loaded;
    if (handle && bind_symbol(handle, "app_indicator_new", loaded.create) &&
        bind_symbol(handle, "app_indicator_set_title", loaded.set_title) &&
        bind_symbol(handle, "app_indicator_set_status", loaded.set_status) &&
        bind_symbol(handle, "app_indicator_set_menu", loaded.set_menu) &&
        bind_symbol(handle, "app_indicator_set_secondary_activate_target", loaded.set_secondary_activate_target))
      return &loaded;
    const char* why = handle ? "a function is missing" : dlerror();
    g_warning("No tray icon: %s cannot be used (%s)", kIndicatorLibrary, why ? why : "unknown error");
    return nullptr;
  }();
  return api;
}

// What a command item sends; lives as long as the item's signal connection.
struct TrayCommand {
  MyApplication* application;
  char* command;
};

void tray_command(GtkMenuItem*, TrayCommand* record) { mpris_send(record->application, record->command); }

void tray_command_free(gpointer data, GClosure*) {
  auto* record = static_cast<TrayCommand*>(data);
  g_free(record->command);
  g_free(record);
}

}  // namespace

void tray_activate(AppIndicator*, int, int, MyApplication* self) { show_window_from_tray(nullptr, self); }

void tray_scroll(AppIndicator*, int, GdkScrollDirection direction, MyApplication* self) {
  int step = tray_scroll_step(direction);
  if (step != 0) mpris_send(self, "adjustVolume", EncodableValue(step));
}

void tray_indicator_create(MyApplication* self) {
  if (self->tray_indicator) return;
  const IndicatorApi* api = indicator_api();
  if (!api) return;
  g_autofree char* icon = asset_icon_path("tray_icon.svg");
  self->tray_indicator = api->create("corvanta", icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  api->set_title(self->tray_indicator, "Corvanta");
  // Older indicator libraries have no activation signal; there the icon only opens the menu.
  if (g_signal_lookup("activate-event", G_OBJECT_TYPE(self->tray_indicator)) != 0)
    g_signal_connect(self->tray_indicator, "activate-event", G_CALLBACK(tray_activate), self);
  g_signal_connect(self->tray_indicator, "scroll-event", G_CALLBACK(tray_scroll), self);
  refresh_tray_menu(self);
  api->set_status(self->tray_indicator, APP_INDICATOR_STATUS_ACTIVE);
}

gboolean refresh_tray_menu(MyApplication* self) {
  if (!self->tray_indicator) return FALSE;
  const IndicatorApi* api = indicator_api();
  char* signature = tray_menu_signature(self);
  if (g_strcmp0(signature, self->tray_signature) == 0) {
    g_free(signature);
    return FALSE;
  }
  g_free(self->tray_signature);
  self->tray_signature = signature;

  using Kind = TrayMenuEntry::Kind;
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* play_pause = nullptr;
  for (const auto& entry : tray_menu_entries(self)) {
    GtkWidget* item = entry.kind == Kind::separator ? gtk_separator_menu_item_new()
                                                    : gtk_menu_item_new_with_label(entry.label.c_str());
    gtk_widget_set_sensitive(item, entry.sensitive);
    if (entry.kind == Kind::command) {
      auto* record = g_new0(TrayCommand, 1);
      record->application = self;
      record->command = g_strdup(entry.command);
      g_signal_connect_data(item, "activate", G_CALLBACK(tray_command), record, tray_command_free, GConnectFlags(0));
      if (g_strcmp0(entry.command, "playPause") == 0) play_pause = item;
    } else if (entry.kind == Kind::show) {
      g_signal_connect(item, "activate", G_CALLBACK(show_window_from_tray), self);
    } else if (entry.kind == Kind::quit) {
      g_signal_connect(item, "activate", G_CALLBACK(quit_from_tray), self);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  // The old target dies with the old menu; the indicator must let go of it first.
  api->set_secondary_activate_target(self->tray_indicator, nullptr);
  api->set_menu(self->tray_indicator, GTK_MENU(menu));
  // A middle click on the icon toggles playback while there is something to play.
  api->set_secondary_activate_target(self->tray_indicator, play_pause);
  return TRUE;
}

void tray_indicator_set_passive(MyApplication* self) {
  if (self->tray_indicator) indicator_api()->set_status(self->tray_indicator, APP_INDICATOR_STATUS_PASSIVE);
}

void tray_indicator_set_active(MyApplication* self) {
  if (self->tray_indicator) indicator_api()->set_status(self->tray_indicator, APP_INDICATOR_STATUS_ACTIVE);
}

void tray_indicator_release(MyApplication* self) {
  if (!self->tray_indicator) return;
  tray_indicator_set_passive(self);
  g_clear_object(&self->tray_indicator);
}
