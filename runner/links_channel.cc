/*
 * Passes deep links to the application over a method channel, keeping one in `pending_link` until
 * the channel exists and "ready" has come.
 */
#include "runner/links_channel.h"

#include <cstring>

using corvanta::engine::EncodableValue;
using corvanta::engine::MethodCall;
using corvanta::engine::MethodChannel;
using corvanta::engine::MethodResult;

gboolean is_own_deep_link(const char* uri) { return uri && g_str_has_prefix(uri, kDeepLinkPrefix); }

void links_channel_create(MyApplication* self, corvanta::engine::BinaryMessenger& messenger) {
  auto* channel = new MethodChannel(messenger, kLinksChannelName);
  self->links_channel = channel;
  // The handler holds raw pointers, so `self` and the channel must outlive it.
  channel->setMethodCallHandler([channel, self](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    links_method_call(channel, call, std::move(result), self);
  });
}

void links_method_call(MethodChannel*, const MethodCall& call, std::unique_ptr<MethodResult> result,
                       MyApplication* self) {
  if (call.method != "ready") {
    result->notImplemented();
    return;
  }
  // Set before the send below, which returns early while this is FALSE.
  self->links_ready = TRUE;
  result->success();
  send_pending_link(self);
}

void send_pending_link(MyApplication* self) {
  if (!self->links_ready || !self->pending_link || !self->links_channel) return;
  // Stealing leaves the field NULL, so a repeated "ready" does not send the same link twice.
  g_autofree char* link = g_steal_pointer(&self->pending_link);
  self->links_channel->invokeMethod("open", EncodableValue(std::string(link)));
}
