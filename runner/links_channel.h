#pragma once

// "corvanta/links": deep links into the running application.

#include <memory>

#include "engine/method_channel.h"
#include "runner/my_application_private.h"

inline constexpr char kLinksChannelName[] = "corvanta/links";
inline constexpr char kDeepLinkPrefix[] = "corvanta://open/";

// Whether `uri` is a deep link of the program's own scheme.
gboolean is_own_deep_link(const char* uri);

// Creates the channel on the engine's messenger and installs its handler.
void links_channel_create(MyApplication* self, corvanta::engine::BinaryMessenger& messenger);

void links_method_call(corvanta::engine::MethodChannel* channel, const corvanta::engine::MethodCall& call,
                       std::unique_ptr<corvanta::engine::MethodResult> result, MyApplication* self);

// Sends `pending_link` as "open" once the application has called "ready".
void send_pending_link(MyApplication* self);
