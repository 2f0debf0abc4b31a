/*
 * Wraps a GSource in a move-only owner that destroys the source when it goes. Timeouts and idles
 * are created, given a callback on the heap and attached to a context. The creation reference
 * stays with the owner, so the GSource can still be queried after the main loop has dropped it.
 */
#include "core/glib/source_id.h"

#include <utility>

namespace corvanta::glib {
namespace {

gboolean dispatchCallback(gpointer data) {
  auto* callback = static_cast<SourceId::Callback*>(data);
  return (*callback)() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void deleteCallback(gpointer data) { delete static_cast<SourceId::Callback*>(data); }

GSource* attach(GSource* source, SourceId::Callback callback, GMainContext* context, int priority) {
  g_source_set_priority(source, priority);
  g_source_set_callback(source, dispatchCallback, new SourceId::Callback(std::move(callback)), deleteCallback);
  // Both branches return a counted reference, so the single unref below balances either one.
  GMainContext* target = context ? g_main_context_ref(context) : g_main_context_ref_thread_default();
  g_source_attach(source, target);
  g_main_context_unref(target);
  return source;  // keeps the creation reference as ours
}

}  // namespace

SourceId::SourceId(SourceId&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}

SourceId& SourceId::operator=(SourceId&& other) noexcept {
  if (this != &other) {
    remove();
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

SourceId::~SourceId() { remove(); }

SourceId SourceId::timeout(std::chrono::milliseconds interval, Callback callback, GMainContext* context,
                           int priority) {
  // A negative interval would wrap to a huge unsigned one in the cast, so -5 becomes 0.
  const auto ms = interval.count() < 0 ? 0 : interval.count();
  return SourceId(attach(g_timeout_source_new(static_cast<guint>(ms)), std::move(callback), context, priority));
}

SourceId SourceId::idle(Callback callback, GMainContext* context, int priority) {
  return SourceId(attach(g_idle_source_new(), std::move(callback), context, priority));
}

SourceId SourceId::adopt(guint id) {
  if (id == 0) return SourceId();
  // The lookup returns a borrowed pointer, hence the reference added below.
  GSource* source = g_main_context_find_source_by_id(nullptr, id);
  return SourceId(source ? g_source_ref(source) : nullptr);
}

void SourceId::remove() {
  if (GSource* source = std::exchange(source_, nullptr)) {
    // A callback that returned false has already had its source destroyed, which leaves just our
    // reference to drop.
    if (!g_source_is_destroyed(source)) g_source_destroy(source);
    g_source_unref(source);
  }
}

bool SourceId::active() const { return source_ && !g_source_is_destroyed(source_); }

guint SourceId::id() const { return active() ? g_source_get_id(source_) : 0; }

}  // namespace corvanta::glib
