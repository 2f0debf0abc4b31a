// The root interface "org.mpris.MediaPlayer2": identity and window commands.

#include <gio/gdesktopappinfo.h>

#include "runner/mpris/mpris.h"

GVariant* mpris_root_property(MyApplication*, const char* property_name) {
  if (g_strcmp0(property_name, "CanQuit") == 0 || g_strcmp0(property_name, "CanRaise") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property_name, "HasTrackList") == 0) return g_variant_new_boolean(FALSE);
  if (g_strcmp0(property_name, "Identity") == 0) return g_variant_new_string("Corvanta");
  if (g_strcmp0(property_name, "DesktopEntry") == 0) {
    // Announce the entry only when the desktop can actually find it.
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new(CORVANTA_APPLICATION_ID ".desktop");
    return g_variant_new_string(info ? CORVANTA_APPLICATION_ID : "");
  }
  if (g_strcmp0(property_name, "SupportedUriSchemes") == 0 || g_strcmp0(property_name, "SupportedMimeTypes") == 0)
    return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

void mpris_root_method_call(MyApplication* self, const char* method_name, GDBusMethodInvocation* invocation) {
  if (g_strcmp0(method_name, "Raise") == 0) {
    // While a quit saves, the application is on its way out: the runner calls the quit off itself.
    if (self->quitting)
      show_window_from_tray(nullptr, self);
    else
      mpris_send(self, "raise");
  } else if (g_strcmp0(method_name, "Quit") == 0) {
    mpris_send(self, "quit");
  } else {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "Unsupported MPRIS method");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}
