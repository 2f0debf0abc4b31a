/*
 * Exercises the owning wrappers around GLib references, errors, main-loop sources, signal handlers
 * and D-Bus registrations by watching their effect on real GLib objects. The usual pattern is to
 * create a wrapper in an inner scope, then check after the scope that what it owned has been
 * released. Sources and D-Bus callbacks only run while the main loop turns, so the tests pump it
 * with drainMainLoop() or runUntil(). The D-Bus test needs a session bus and is skipped without
 * one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <gio/gio.h>

#include "core/glib/dbus_handles.h"
#include "core/glib/gobject_ptr.h"
#include "core/glib/signal_connection.h"
#include "core/glib/source_id.h"
#include "core/glib/unique_ptrs.h"
#include "core/glib/variant_ptr.h"
#include "tests/support/main_loop.h"

namespace corvanta::glib {
namespace {

using namespace std::chrono_literals;

// Reads the count straight from the instance, so the object must still be alive.
guint refCount(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(GLibKitTest, ObjectAndVariantReferencesAreTakenAsAsked) {
  GObject* raw = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  {
    // g_object_new returns one reference. adopt() takes that one over without adding another, so
    // the count stays 1.
    auto owned = GObjectPtr<GObject>::adopt(raw);
    EXPECT_EQ(refCount(raw), 1u);
    // ref() and the copy add one reference each, giving 3. The move below only transfers one, so
    // the count holds and the source is left empty.
    auto extra = GObjectPtr<GObject>::ref(raw);
    auto copy = extra;
    EXPECT_EQ(refCount(raw), 3u);
    GObjectPtr<GObject> moved = std::move(copy);
    EXPECT_EQ(refCount(raw), 3u);
    EXPECT_FALSE(copy);
  }  // every reference went: finalized (no leak under the sanitizer)

  GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  ASSERT_TRUE(g_object_is_floating(floating));
  // An initially unowned object starts with a floating reference. Sinking turns that reference
  // into an owned one without raising the count, hence 1 and not 2.
  auto sunk = GObjectPtr<GObject>::refSink(floating);
  EXPECT_FALSE(g_object_is_floating(floating));
  EXPECT_EQ(refCount(floating), 1u);

  auto value = VariantPtr::sink(g_variant_new_string("corvanta"));
  EXPECT_FALSE(g_variant_is_floating(value.get()));
  // Copying takes a further reference to the same variant, so both wrappers can release
  // independently.
  VariantPtr second = value;
  EXPECT_STREQ(g_variant_get_string(second.get(), nullptr), "corvanta");

  ErrorSlot error;
  char* contents = nullptr;
  EXPECT_FALSE(g_file_get_contents("/nonexistent/file", &contents, nullptr, error.out()));
  ASSERT_TRUE(error);
  // Carries the error's domain and code over into a C++ exception type, which matches() compares.
  GLibError converted(error.get());
  EXPECT_TRUE(converted.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

TEST(GLibKitTest, SourceIdRemovesItsSourceWhenItGoes) {
  int fired = 0;
  {
    auto source = SourceId::idle([&fired] {
      ++fired;
      // Returning true would keep the idle source firing on each loop turn, so a count of 0 after
      // draining proves that the scope's end removed it.
      return true;
    });
    EXPECT_TRUE(source.active());
  }
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fired, 0);

  SourceId moved;
  {
    auto once = SourceId::timeout(0ms, [&fired] {
      ++fired;
      return false;
    });
    // The move empties once, so the end of the scope does not remove the timer and it still fires.
    moved = std::move(once);
  }
  EXPECT_TRUE(corvanta::test::runUntil([&fired] { return fired == 1; }));
  // Returning false made GLib drop the source. The wrapper has to notice this, or it would later
  // try to remove an id that no longer exists.
  EXPECT_FALSE(moved.active());

  auto adopted = SourceId::adopt(g_idle_add(
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &fired));
  // Removed before the loop runs again, so the repeating callback never gets to raise fired above
  // 1.
  adopted.remove();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fired, 1);
}

TEST(GLibKitTest, SignalConnectionDisconnectsAndSurvivesItsInstance) {
  GSimpleAction* action = g_simple_action_new("play", G_VARIANT_TYPE_STRING);
  std::vector<std::string> got;
  {
    auto connection = SignalConnection::connectWithValues(
        action, "activate", [&got](const GValue* params, guint count, GValue*) {
          ASSERT_EQ(count, 2u);
          got.push_back(g_variant_get_string(static_cast<GVariant*>(g_value_get_variant(&params[1])), nullptr));
        });
    g_action_activate(G_ACTION(action), g_variant_new_string("one"));
    EXPECT_TRUE(connection.connected());
  }
  g_action_activate(G_ACTION(action), g_variant_new_string("two"));
  EXPECT_EQ(got, std::vector<std::string>{"one"});

  int plain = 0;
  auto outlives = SignalConnection::connect(action, "activate", [&plain] { ++plain; });
  g_action_activate(G_ACTION(action), g_variant_new_string("three"));
  // Drops the last reference, which finalizes the action and its handlers with it. The connection
  // must learn of this rather than disconnect from a freed instance.
  g_object_unref(action);  // the instance goes first
  EXPECT_EQ(plain, 1);
  EXPECT_FALSE(outlives.connected());
  outlives.disconnect();  // harmless
}

// Calls a method without blocking the main loop (the handler runs on it) and spins until the reply.
VariantPtr callEcho(GDBusConnection* bus, const char* text) {
  // Lives on this stack frame while the callback writes to it through a raw pointer, so the loop
  // has to spin below until done is set.
  struct Reply {
    bool done = false;
    VariantPtr value;
  } reply;
  // The connection calls itself by its own unique name, so caller and handler share one main loop.
  g_dbus_connection_call(
      bus, g_dbus_connection_get_unique_name(bus), "/app/corvanta/Test", "app.corvanta.Test", "Echo",
      g_variant_new("(s)", text), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reply*>(data);
        // The finish call returns null on failure and the error is ignored, so callers see a
        // failed call as an empty VariantPtr.
        r->value = VariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        r->done = true;
      },
      &reply);
  corvanta::test::runUntil([&reply] { return reply.done; });
  return reply.value;
}

// Must agree with the handlers registered below: Echo takes and returns one string, and Volume is
// a readable double.
const char kIntrospection[] =
    "<node><interface name='app.corvanta.Test'>"
    "<method name='Echo'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<property name='Volume' type='d' access='read'/>"
    "</interface></node>";

TEST(GLibKitTest, BusNameAndObjectRegistrationAreReleasedWithTheirOwners) {
  ErrorSlot error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  // Test programs run side by side on one bus: each takes a name of its own.
  const std::string busName = "app.corvanta.KitTest.p" + std::to_string(getpid());

  // Owned by the test and released at its end; the interface passed to registerObject() is
  // borrowed from it.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  bool acquired = false;
  {
    auto name = BusNameOwnership::own(G_BUS_TYPE_SESSION, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                      {.busAcquired = {}, .nameAcquired = [&acquired](GDBusConnection*) { acquired = true; },
                                       .nameLost = {}});
    ObjectRegistration::Handlers handlers;
    handlers.methodCall = [](GDBusConnection*, const char*, const char*, GVariant* parameters,
                             GDBusMethodInvocation* invocation) {
      const char* text = nullptr;
      // "&s" borrows the string from parameters without copying. Building the reply copies it, so
      // nothing outlives the call.
      g_variant_get(parameters, "(&s)", &text);
      // An invocation must be answered exactly once; this call also gives up the handler's
      // reference to it.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
    };
    handlers.getProperty = [](GDBusConnection*, const char*, const char*, GError**) {
      return g_variant_new_double(0.5);
    };
    auto object = ObjectRegistration::registerObject(bus.get(), "/app/corvanta/Test", node->interfaces[0], handlers);
    EXPECT_TRUE(corvanta::test::runUntil([&acquired] { return acquired; }));

    // Registering the same path twice is refused with an error, not a crash.
    EXPECT_THROW(ObjectRegistration::registerObject(bus.get(), "/app/corvanta/Test", node->interfaces[0], {}),
                 GLibError);

    auto owned = callEcho(bus.get(), "سلام");
    ASSERT_TRUE(owned);
    const char* echoed = nullptr;
    // echoed points into owned, which therefore has to stay alive until the comparison.
    g_variant_get(owned.get(), "(&s)", &echoed);
    EXPECT_STREQ(echoed, "سلام");
  }
  // Both went: the path is free again and the name has no owner.
  EXPECT_FALSE(callEcho(bus.get(), "x"));
  // Blocking is fine here because the bus daemon answers, not a handler waiting for this main
  // loop.
  GVariant* owner = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // Starts as TRUE so that a value left unset would fail the check.
  gboolean hasOwner = TRUE;
  g_variant_get(owner, "(b)", &hasOwner);
  g_variant_unref(owner);
  EXPECT_FALSE(hasOwner);
  g_dbus_node_info_unref(node);
}

}  // namespace
}  // namespace corvanta::glib
