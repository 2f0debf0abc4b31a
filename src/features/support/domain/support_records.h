#pragma once

// The account's one support conversation with the service's support team, its messages, and the
// outbox entry the app keeps for a message it has not yet seen on the service.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/time/date_time.h"

namespace corvanta::support {

enum class SupportConversationStatus { open, waitingSupport, waitingUser, closed };
enum class SupportMessageDirection { outbound, inbound };
enum class SupportMessageState { sending, sent, failed };
enum class SupportSyncError { sessionExpired, unavailable };

// Wire texts: "waiting_support", "inbound", "sent", "session_expired", ...
std::string_view wireName(SupportConversationStatus status);
std::string_view wireName(SupportMessageDirection direction);
std::string_view wireName(SupportMessageState state);
std::string_view wireName(SupportSyncError error);

// Inbound for exactly "inbound"; outbound for anything else, none included.
SupportMessageDirection parseSupportMessageDirection(std::optional<std::string_view> text);

struct SupportMessage {
  std::string id;  // empty when the service gave none
  std::optional<std::string> clientMessageId;  // none for support's messages
  SupportMessageDirection direction = SupportMessageDirection::outbound;
  std::string body;
  SupportMessageState state = SupportMessageState::sending;
  time::DateTime createdAt = time::DateTime::utc(time::Instant{});

  friend bool operator==(const SupportMessage&, const SupportMessage&) = default;
};

struct SupportConversation {
  std::string id;
  SupportConversationStatus status = SupportConversationStatus::open;
  std::vector<SupportMessage> messages;  // oldest first, as the service sends them; never sorted
  std::optional<std::string> accountUsername;
  std::optional<time::DateTime> lastMessageAt;
  std::optional<SupportSyncError> syncError;
  std::optional<std::string> closedBy;
  std::optional<std::string> satisfaction;
  std::optional<time::DateTime> waitingSince;
  std::optional<std::int64_t> targetHours;

  // The messages whose state is not failed, in order: what every screen and count works on.
  std::vector<SupportMessage> visibleMessages() const;

  friend bool operator==(const SupportConversation&, const SupportConversation&) = default;
};

// The diagnostics attached to a message: a JSON object, shared and never changed once made.
class SupportDiagnostics {
 public:
  SupportDiagnostics() = default;
  // `object` must be a JSON object.
  explicit SupportDiagnostics(std::shared_ptr<const nlohmann::ordered_json> object) : object_(std::move(object)) {}

  // The object; an empty one for a default-made value.
  const nlohmann::ordered_json& object() const;
  bool empty() const;

  friend bool operator==(const SupportDiagnostics& a, const SupportDiagnostics& b);

 private:
  std::shared_ptr<const nlohmann::ordered_json> object_;
};

// An outbox entry.
struct PendingSupportMessage {
  std::string localId;  // equals clientMessageId for entries made by this app
  std::string body;     // trimmed
  bool hasFailed = false;
  std::optional<std::string> clientMessageId;
  std::optional<std::string> serverMessageId;
  std::optional<SupportDiagnostics> diagnostics;

  friend bool operator==(const PendingSupportMessage&, const PendingSupportMessage&) = default;
};

}  // namespace corvanta::support
