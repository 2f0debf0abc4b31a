#pragma once

// The one JSON form of the support conversation and its messages: read from the service and from
// the per-user cache, written only to the cache. A value of the wrong JSON type under a known key
// fails the whole read with json::JsonFormatError; unknown keys are ignored. The written form never
// carries a sync error, and its times are UTC.

#include <string>

#include "core/json/json_reader.h"
#include "features/support/domain/support_records.h"

namespace corvanta::json {
class JsonWriter;
}

namespace corvanta::support {

struct SupportMessageJson {
  static SupportMessage fromJson(const json::JsonObject& object);
  static void write(json::JsonWriter& writer, const SupportMessage& message);
  static std::string toJson(const SupportMessage& message);
};

struct SupportConversationJson {
  static SupportConversation fromJson(const json::JsonObject& object);
  static void write(json::JsonWriter& writer, const SupportConversation& conversation);
  static std::string toJson(const SupportConversation& conversation);
};

}  // namespace corvanta::support
