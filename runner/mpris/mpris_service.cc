// The MPRIS2 object on the session bus: introspection, the shared vtable, bus-name handlers and
// the change signals.

#include "runner/mpris/mpris.h"

// Puts the player on the session bus as one object with two interfaces, described by this XML and
// served by one vtable whose handlers pick the root or player functions by interface name. The XML
// has to be parsed into mpris_node_info before the name is requested, because mpris_bus_acquired
// looks both interfaces up there. From then on the bridge calls the emit functions after updates,
// and mpris_service_release undoes the setup. The properties marked readwrite are the ones
// mpris_player_set_property has branches for, so the two must change together.
const char kMprisIntrospectionXml[] = R"XML(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg direction="in" name="Offset" type="x"/>
    </method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)XML";

// Registration passes self as user data, which comes back as the handlers' application argument.
// No reference is taken for it, so the objects must be unregistered before the application object
// goes.
const GDBusInterfaceVTable kMprisVtable = {handle_mpris_method_call, handle_mpris_get_property,
                                           handle_mpris_set_property, {nullptr}};

// GDBus expects one reply per invocation, so each branch either answers or leaves that duty to the
// function it calls.
void handle_mpris_method_call(GDBusConnection*, const char*, const char*, const char* interface_name,
                              const char* method_name, GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer application) {
  auto* self = MY_APPLICATION(application);
  if (g_strcmp0(interface_name, kMprisRootInterface) == 0) {
    mpris_root_method_call(self, method_name, invocation);
  } else if (g_strcmp0(interface_name, kMprisPlayerInterface) == 0) {
    mpris_player_method_call(self, method_name, parameters, invocation);
  } else {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "Unsupported MPRIS interface");
  }
}

GVariant* mpris_property(MyApplication* self, const char* interface_name, const char* property_name) {
  if (g_strcmp0(interface_name, kMprisRootInterface) == 0) return mpris_root_property(self, property_name);
  if (g_strcmp0(interface_name, kMprisPlayerInterface) == 0) return mpris_player_property(self, property_name);
  return nullptr;
}

GVariant* handle_mpris_get_property(GDBusConnection*, const char*, const char*, const char* interface_name,
                                    const char* property_name, GError** error, gpointer application) {
  GVariant* value = mpris_property(MY_APPLICATION(application), interface_name, property_name);
  // GDBus needs the error set whenever the getter returns null.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property_name);
  return value;
}

gboolean handle_mpris_set_property(GDBusConnection*, const char*, const char*, const char* interface_name,
                                   const char* property_name, GVariant* value, GError** error,
                                   gpointer application) {
  // The root interface has no writable property, so only player writes go further.
  if (g_strcmp0(interface_name, kMprisPlayerInterface) != 0) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s is read-only", property_name);
    return FALSE;
  }
  return mpris_player_set_property(MY_APPLICATION(application), property_name, value, error);
}

// GLib calls this before it requests the name, so the objects are in place by the time clients can
// find them under it.
void mpris_bus_acquired(GDBusConnection* connection, const char*, gpointer application) {
  auto* self = MY_APPLICATION(application);
  g_clear_object(&self->mpris_connection);
  // The callback only borrows the connection; a reference of its own keeps it usable for later
  // signals and for unregistering.
  self->mpris_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  GDBusInterfaceInfo* root = g_dbus_node_info_lookup_interface(self->mpris_node_info, kMprisRootInterface);
  GDBusInterfaceInfo* player = g_dbus_node_info_lookup_interface(self->mpris_node_info, kMprisPlayerInterface);

  g_autoptr(GError) error = nullptr;
  self->mpris_root_registration_id =
      g_dbus_connection_register_object(connection, kMprisObjectPath, root, &kMprisVtable, self, nullptr, &error);
  // Zero means failure, with error filled in. Returning here also ensures that error is still null
  // for the second registration, as GLib requires.
  if (self->mpris_root_registration_id == 0) {
    g_warning("Unable to register MPRIS service: %s", error->message);
    return;
  }
  self->mpris_player_registration_id =
      g_dbus_connection_register_object(connection, kMprisObjectPath, player, &kMprisVtable, self, nullptr, &error);
  if (self->mpris_player_registration_id == 0) g_warning("Unable to register MPRIS player: %s", error->message);
}

// GLib also calls this when no bus connection could be made. Only a warning follows: the channel
// and the cached state keep working.
void mpris_name_lost(GDBusConnection*, const char*, gpointer) {
  g_warning("MPRIS is unavailable: Corvanta could not own its session D-Bus name");
}

void mpris_emit_properties_changed(MyApplication* self) {
  if (!self->mpris_connection) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  // Position is left out because it moves throughout playback, and the rates and CanControl
  // because they are constant. Each name needs a branch in mpris_player_property, as a null value
  // cannot be packed.
  for (const char* name : {"PlaybackStatus", "Metadata", "Shuffle", "LoopStatus", "Volume", "CanGoNext",
                           "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}) {
    g_variant_builder_add(&changed, "{sv}", name, mpris_player_property(self, name));
  }
  g_autoptr(GError) error = nullptr;
  // The null destination broadcasts the signal. g_variant_new consumes the builder, so it needs no
  // clearing, and the null for the last array gives an empty list of invalidated names, since the
  // values themselves are sent.
  if (!g_dbus_connection_emit_signal(self->mpris_connection, nullptr, kMprisObjectPath,
                                     "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                     g_variant_new("(sa{sv}as)", kMprisPlayerInterface, &changed, nullptr), &error)) {
    g_warning("Unable to announce MPRIS properties: %s", error->message);
  }
}

void mpris_emit_seeked(MyApplication* self) {
  if (!self->mpris_connection) return;
  g_autoptr(GError) error = nullptr;
  // mpris_apply_update has already stored the reported position, so the signal carries the place
  // jumped to: for 90 s it sends 90,000,000, or slightly more while playing.
  if (!g_dbus_connection_emit_signal(self->mpris_connection, nullptr, kMprisObjectPath, kMprisPlayerInterface,
                                     "Seeked", g_variant_new("(x)", mpris_current_position(self)), &error)) {
    g_warning("Unable to announce an MPRIS seek: %s", error->message);
  }
}

// The name goes first, so clients stop finding the service before its objects vanish.
// Unregistering needs the connection, so that reference is dropped last. Ids are zeroed and the
// connection cleared so that a second call does nothing, which matters because GObject may run
// dispose more than once.
void mpris_service_release(MyApplication* self) {
  if (self->mpris_owner_id) {
    g_bus_unown_name(self->mpris_owner_id);
    self->mpris_owner_id = 0;
  }
  if (self->mpris_connection) {
    if (self->mpris_player_registration_id)
      g_dbus_connection_unregister_object(self->mpris_connection, self->mpris_player_registration_id);
    if (self->mpris_root_registration_id)
      g_dbus_connection_unregister_object(self->mpris_connection, self->mpris_root_registration_id);
  }
  self->mpris_player_registration_id = 0;
  self->mpris_root_registration_id = 0;
  g_clear_object(&self->mpris_connection);
}
