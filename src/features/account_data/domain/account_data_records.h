#pragma once

// What the service tells the account about its own data: the data summary (what is stored, the
// consents given and how long each kind of data is kept), the operator access log and the referral
// record, and the outcome of redeeming a friend's invite code. Lists keep the service's order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::account_data {

// Days the service keeps each kind of data.
struct RetentionDays {
  std::int64_t crashReports = 0;
  std::int64_t feedbackText = 0;
  std::int64_t playCounts = 0;
  std::int64_t supportMessages = 0;
  std::int64_t telemetryEvents = 0;
  friend bool operator==(const RetentionDays&, const RetentionDays&) = default;
};

// One consent decision of the account.
struct ConsentRecord {
  std::string scope;  // the consent scope key, e.g. "analytics"
  bool granted = false;
  std::int64_t textVersion = 0;                      // the wording the user answered
  std::optional<std::int64_t> currentTextVersion;    // the wording current on the service
  time::DateTime decidedAt = time::DateTime::utc({});
  friend bool operator==(const ConsentRecord&, const ConsentRecord&) = default;
};

struct AccountDataSummary {
  std::int64_t chats = 0;
  std::int64_t indexedChats = 0;
  std::int64_t mediaItems = 0;
  std::int64_t playlists = 0;
  std::int64_t telemetryEvents = 0;
  std::int64_t crashReports = 0;
  std::int64_t feedbackSubmissions = 0;
  std::int64_t abuseReports = 0;
  bool supportOpen = false;
  std::int64_t invitedAccounts = 0;
  bool enteredInviteCode = false;
  std::vector<std::string> grantedScopes;
  std::vector<ConsentRecord> consentHistory;
  std::optional<time::DateTime> telegramAuthorizedAt;
  RetentionDays retentionDays;

  // The granted scopes joined with "," in the order received; what the privacy receipt card compares
  // with the key it stored when the user last opened the receipt.
  std::string receiptKey() const;
  friend bool operator==(const AccountDataSummary&, const AccountDataSummary&) = default;
};

// In this order.
enum class OperatorAccessKind { media, sources };

// One time a member of the service's team opened the user's data.
struct OperatorAccess {
  time::DateTime occurredAt = time::DateTime::utc({});
  OperatorAccessKind kind = OperatorAccessKind::media;
  std::optional<std::string> reason;
  friend bool operator==(const OperatorAccess&, const OperatorAccess&) = default;
};

struct Referral {
  std::string code;       // the account's own invite code
  std::string inviteUrl;  // the invite link that carries it
  std::int64_t invitedCount = 0;
  bool canEnterCode = false;  // whether this account may still enter a friend's code
  friend bool operator==(const Referral&, const Referral&) = default;
};

// In this order.
enum class ReferralRedemptionResult {
  accepted,
  unknownCode,
  ownCode,
  alreadyRedeemed,
  windowClosed,
  rateLimited,
  networkError,
  unexpectedResponse,
};

// accepted, alreadyRedeemed and windowClosed: nothing more can be done with a code.
bool isFinal(ReferralRedemptionResult result);

// Readers of the service's answers. A required key that is missing or of another type, or a strict
// time that does not parse, raises json::JsonFormatError naming the value.
AccountDataSummary accountDataSummaryFromJson(std::string_view text);
std::vector<OperatorAccess> operatorAccessLogFromJson(std::string_view text);
Referral referralFromJson(std::string_view text);

}  // namespace corvanta::account_data
