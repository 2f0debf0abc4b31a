/*
 * Turns the service's JSON answers into the account-data records and holds two small rules on
 * those records. Each public reader parses the text, insists on an object at the root through
 * rootObject, and then copies the values out key by key. List entries go through their own
 * converters, which check that the entry is an object before reading it. Most keys are strict and
 * abort the whole read when they are wrong; the few lenient ones fall back to a default or stay
 * empty.
 */
#include "features/account_data/domain/account_data_records.h"

#include "core/json/json_reader.h"

namespace corvanta::account_data {
namespace {

// Checked before asObject so that an array or a bare value at the root is reported as a format
// error. The line after the check relies on fail not returning.
json::JsonObject rootObject(const json::JsonDocument& doc) {
  const json::JsonValue root = doc.root();
  if (!root.isObject()) root.fail("expected an object");
  return root.asObject();
}

// A required time that must parse; the service's text says whether it is UTC.
time::DateTime strictTime(const json::JsonObject& o, std::string_view key) {
  // Three things can fail in turn: the key is missing, the value is not text, or the text does not
  // parse. The dereference at the end is valid because fail does not come back.
  const json::JsonValue value = o.required(key);
  if (!value.isString()) value.fail("expected an ISO 8601 time");
  auto parsed = time::parseIso8601(value.asStringView());
  if (!parsed) value.fail("not an ISO 8601 time");
  return *parsed;
}

// An entry that breaks a rule raises out of the reader's loop, so one bad record fails the whole
// summary rather than being dropped from the history.
ConsentRecord consentRecordOf(const json::JsonValue& value) {
  if (!value.isObject()) value.fail("expected an object");
  const json::JsonObject o = value.asObject();
  ConsentRecord r;
  r.scope = o.requiredString("scope");
  // Only the exact text "granted" counts as consent; another action, or none, is read as not
  // granted.
  r.granted = o.tryString("action") == "granted";
  r.textVersion = o.requiredInt("text_version");
  // Left empty when the service names no current wording; the screen then does not mark the
  // decision as outdated.
  r.currentTextVersion = o.optionalInt("current_text_version");
  r.decidedAt = strictTime(o, "decided_at");
  return r;
}

OperatorAccess operatorAccessOf(const json::JsonValue& value) {
  if (!value.isObject()) value.fail("expected an object");
  const json::JsonObject o = value.asObject();
  OperatorAccess a;
  a.occurredAt = strictTime(o, "occurred_at");
  // "read_user_sources" is the one action recognised by name. Whatever else arrives, including no
  // action, is shown as access to media.
  a.kind = o.tryString("action") == "read_user_sources" ? OperatorAccessKind::sources : OperatorAccessKind::media;
  a.reason = o.optionalString("reason");
  return a;
}

}  // namespace

// The scopes "analytics" and "media_forward" give "analytics,media_forward", and no scopes give an
// empty key. The order counts: the same two scopes the other way round make a different key.
std::string AccountDataSummary::receiptKey() const {
  std::string key;
  for (const auto& scope : grantedScopes) {
    if (!key.empty()) key += ',';
    key += scope;
  }
  return key;
}

// The other outcomes return false, among them unknownCode, ownCode and rateLimited. A new enum
// value is not final until it is added here.
bool isFinal(ReferralRedemptionResult result) {
  return result == ReferralRedemptionResult::accepted || result == ReferralRedemptionResult::alreadyRedeemed ||
         result == ReferralRedemptionResult::windowClosed;
}

AccountDataSummary accountDataSummaryFromJson(std::string_view text) {
  const auto doc = json::JsonDocument::parse(text);
  const json::JsonObject o = rootObject(doc);
  AccountDataSummary s;
  s.chats = o.requiredInt("chats");
  s.indexedChats = o.requiredInt("indexed_chats");
  s.mediaItems = o.requiredInt("media_items");
  s.playlists = o.requiredInt("playlists");
  s.telemetryEvents = o.requiredInt("telemetry_events");
  s.crashReports = o.requiredInt("crash_reports");
  s.feedbackSubmissions = o.requiredInt("feedback_submissions");
  s.abuseReports = o.requiredInt("abuse_reports");
  s.supportOpen = o.requiredBool("support_open");
  // This count and the flag below it may be absent from an answer; they then read as 0 and false,
  // unlike the required counts above.
  s.invitedAccounts = o.intOr("invited_accounts", 0);
  s.enteredInviteCode = o.boolOr("entered_invite_code", false);
  s.grantedScopes = o.requiredArray("granted_scopes").strings();
  for (const json::JsonValue& entry : o.requiredArray("consent_history")) s.consentHistory.push_back(consentRecordOf(entry));
  // Lenient: an authorization time the service could not give is left out.
  if (auto authorized = o.tryString("telegram_authorized_at")) s.telegramAuthorizedAt = time::parseIso8601(*authorized);
  // The nested object and its five periods are all required, so a summary without them is rejected
  // rather than shown with 0 days.
  const json::JsonObject days = o.requiredObject("retention_days");
  s.retentionDays.crashReports = days.requiredInt("crash_reports");
  s.retentionDays.feedbackText = days.requiredInt("feedback_text");
  s.retentionDays.playCounts = days.requiredInt("play_counts");
  s.retentionDays.supportMessages = days.requiredInt("support_messages");
  s.retentionDays.telemetryEvents = days.requiredInt("telemetry_events");
  return s;
}

// "items" must be present, but it may be empty, which gives an empty log.
std::vector<OperatorAccess> operatorAccessLogFromJson(std::string_view text) {
  const auto doc = json::JsonDocument::parse(text);
  const json::JsonObject o = rootObject(doc);
  std::vector<OperatorAccess> log;
  for (const json::JsonValue& entry : o.requiredArray("items")) log.push_back(operatorAccessOf(entry));
  return log;
}

// No key has a fallback here: an answer lacking one of the four is rejected as a whole.
Referral referralFromJson(std::string_view text) {
  const auto doc = json::JsonDocument::parse(text);
  const json::JsonObject o = rootObject(doc);
  Referral r;
  r.code = o.requiredString("code");
  r.inviteUrl = o.requiredString("invite_url");
  r.invitedCount = o.requiredInt("invited_count");
  r.canEnterCode = o.requiredBool("can_enter_code");
  return r;
}

}  // namespace corvanta::account_data
