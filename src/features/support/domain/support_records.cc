/*
 * Gives the support records their wire texts and the few operations that need more than a plain
 * struct. The wireName overloads supply the texts that the JSON code writes, and that code's
 * parsers must recognise the same spellings. SupportDiagnostics shares one immutable JSON object
 * among its copies, and a null pointer stands for no content.
 */
#include "features/support/domain/support_records.h"

#include <nlohmann/json.hpp>

namespace corvanta::support {

std::string_view wireName(SupportConversationStatus status) {
  // The switch has no default, so a compiler can warn about a status added without a text. The
  // return after it serves only values outside the enum.
  switch (status) {
    case SupportConversationStatus::open:
      return "open";
    case SupportConversationStatus::waitingSupport:
      return "waiting_support";
    case SupportConversationStatus::waitingUser:
      return "waiting_user";
    case SupportConversationStatus::closed:
      return "closed";
  }
  return "open";
}

std::string_view wireName(SupportMessageDirection direction) {
  return direction == SupportMessageDirection::inbound ? "inbound" : "outbound";
}

std::string_view wireName(SupportMessageState state) {
  switch (state) {
    case SupportMessageState::sending:
      return "sending";
    case SupportMessageState::sent:
      return "sent";
    case SupportMessageState::failed:
      return "failed";
  }
  return "sending";
}

std::string_view wireName(SupportSyncError error) {
  return error == SupportSyncError::sessionExpired ? "session_expired" : "unavailable";
}

SupportMessageDirection parseSupportMessageDirection(std::optional<std::string_view> text) {
  return text == std::optional<std::string_view>("inbound") ? SupportMessageDirection::inbound
                                                            : SupportMessageDirection::outbound;
}

// Returns copies, so the result stays valid when the conversation changes.
std::vector<SupportMessage> SupportConversation::visibleMessages() const {
  std::vector<SupportMessage> visible;
  visible.reserve(messages.size());
  for (const auto& message : messages)
    if (message.state != SupportMessageState::failed) visible.push_back(message);
  return visible;
}

const nlohmann::ordered_json& SupportDiagnostics::object() const {
  // A static object lets the method return a reference even when no object is held.
  static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::object();
  return object_ ? *object_ : kEmpty;
}

bool SupportDiagnostics::empty() const { return !object_ || object_->empty(); }

bool operator==(const SupportDiagnostics& a, const SupportDiagnostics& b) {
  // Settles two default-made values and copies sharing one object without comparing contents. Past
  // the next check, both pointers are set.
  if (a.object_ == b.object_) return true;
  if (!a.object_ || !b.object_) return false;
  return *a.object_ == *b.object_;
}

}  // namespace corvanta::support
