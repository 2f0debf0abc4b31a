// The support conversation of the stand-in service: one conversation per account, none until its
// first message. A few seconds after each message of the user, support answers with a canned reply
// and the conversation waits for the user (polling shows it). Messages are recognised by their
// "client_message_id", so a repeated delivery gives the message already kept.
//
// `DevSwitches::supportUnavailable` makes "/support/messages" answer 503 with a detail, as the
// service does when no one staffs support.

#include <glib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

// In microseconds, the unit of g_get_real_time(): 4 * 1,000,000 = 4,000,000.
constexpr gint64 kReplyAfterMicroseconds = 4 * G_USEC_PER_SEC;
constexpr const char* kCannedReply =
    "Thanks for writing to us. We have read your message and will look into it; you can keep adding "
    "details here.";
// A name that passes the app's check of Telegram user names.
constexpr const char* kSupportUsername = "corvanta_support";

// An empty id marks a conversation that the map has just created and that still needs its id. The
// two time strings stay empty until the first message sets them, and replyDueAt holds a value only
// while support owes a reply.
struct DevSupportConversation {
  std::string id;
  std::string status = "open";
  std::optional<std::string> closedBy;
  std::optional<std::string> satisfaction;
  std::string waitingSince;
  std::string lastMessageAt;
  nlohmann::json messages = nlohmann::json::array();
  std::optional<gint64> replyDueAt;  // real time (µs) of support's next reply
};

using Conversations = std::map<std::string, DevSupportConversation>;  // by user id

nlohmann::json toJson(const DevSupportConversation& c, const std::string& username) {
  // Unset values go out as JSON null rather than as empty strings or missing keys, so the object
  // has the same keys in every state.
  return {{"id", c.id},
          {"status", c.status},
          {"account_username", username},
          {"last_message_at", c.lastMessageAt.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.lastMessageAt)},
          {"sync_error", nullptr},
          {"closed_by", c.closedBy ? nlohmann::json(*c.closedBy) : nlohmann::json(nullptr)},
          {"satisfaction", c.satisfaction ? nlohmann::json(*c.satisfaction) : nlohmann::json(nullptr)},
          {"waiting_since", c.waitingSince.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.waitingSince)},
          {"target_hours", 24},
          {"messages", c.messages}};
}

// Support's reply, once it is due.
void answerIfDue(DevSupportConversation& c) {
  // No timer runs: the reply comes into being when a request looks at the conversation after the
  // due time. A poll 3 seconds after the message adds nothing, one after 5 seconds adds the reply.
  if (!c.replyDueAt || g_get_real_time() < *c.replyDueAt) return;
  // Clearing the due time is what limits this to one reply; otherwise every later poll would add
  // another.
  c.replyDueAt.reset();
  const std::string now = utcNow();
  // The direction is seen from the user: "inbound" comes from support, "outbound" from the user.
  // The time is that of the request that noticed the reply was due, so it can be later than the
  // due time.
  c.messages.push_back({{"id", "msg-" + randomHex(8)},
                        {"client_message_id", nullptr},
                        {"direction", "inbound"},
                        {"body", kCannedReply},
                        {"state", "sent"},
                        {"created_at", now}});
  c.status = "waiting_user";
  c.waitingSince = now;
  c.lastMessageAt = now;
}

}  // namespace

void registerSupportRoutes(DevService& service, DevServiceState& state) {
  // The handlers share ownership of this map, so it outlives this function and lasts as long as
  // one of them does. It is held in memory only.
  auto conversations = std::make_shared<Conversations>();

  service.route("GET", "/support/conversation", state.forUser([conversations](const DevRequest&, DevUserData& account) {
    auto it = conversations->find(account.user.id);
    // Having no conversation yet is a normal answer, the JSON literal null with status 200.
    // Looking it up with find keeps a poll from creating one.
    if (it == conversations->end()) return DevResponse(200, "null");
    answerIfDue(it->second);
    return jsonAnswer(200, toJson(it->second, account.user.id));
  }));

  service.route("POST", "/support/messages",
                state.forUser([conversations, &state](const DevRequest& request, DevUserData& account) {
                  // The switch is read on each request, so flipping it takes effect without
                  // registering again. It comes before the body is parsed, so a malformed message
                  // also gets 503 while it is on.
                  if (state.switches.supportUnavailable) return refusal(503, "Support is not available right now");
                  // With exceptions turned off, malformed JSON gives a discarded value that is not
                  // an object, so it ends in the 422 below.
                  auto body = nlohmann::json::parse(request.body, nullptr, false);
                  if (!body.is_object() || !body.contains("body") || !body["body"].is_string() ||
                      body["body"].get<std::string>().empty())
                    return refusal(422, "A message needs a body");
                  std::optional<std::string> clientId;
                  if (body.contains("client_message_id") && body["client_message_id"].is_string())
                    clientId = body["client_message_id"].get<std::string>();
                  // This creates the conversation on first use, so it has to follow the body
                  // checks: a rejected first message leaves nothing behind.
                  auto& c = (*conversations)[account.user.id];
                  if (c.id.empty()) c.id = "conv-" + randomHex(6);
                  // Checked before the search for duplicates, so repeating a message already kept
                  // also gets 409 once the conversation is closed.
                  if (c.status == "closed") return refusal(409, "conversation_closed");
                  // A reply already due is added before the new message. This keeps the messages
                  // in order, and without it the new due time set below would replace the old one
                  // and that reply would be lost.
                  answerIfDue(c);
                  if (clientId) {
                    // A repeat gets the stored message with 200 instead of 201, and neither the
                    // status nor the due time moves. Canned replies carry a null id and so never
                    // match. Without a client id, each delivery counts as a new message.
                    for (const auto& message : c.messages)
                      if (message.value("client_message_id", nlohmann::json()) == *clientId)
                        return jsonAnswer(200, {{"message", message}});
                  }
                  const std::string now = utcNow();
                  nlohmann::json message = {{"id", "msg-" + randomHex(8)},
                                            {"client_message_id", clientId ? nlohmann::json(*clientId) : nullptr},
                                            {"direction", "outbound"},
                                            {"body", body["body"]},
                                            {"state", "sent"},
                                            {"created_at", now}};
                  c.messages.push_back(message);
                  c.status = "waiting_support";
                  c.waitingSince = now;
                  c.lastMessageAt = now;
                  // This replaces a due time still pending, so messages in quick succession share
                  // one reply: sent at 0 and 3 seconds, they are answered once, from second 7.
                  c.replyDueAt = g_get_real_time() + kReplyAfterMicroseconds;
                  return jsonAnswer(201, {{"message", message}});
                }));

  service.route("POST", "/support/satisfaction",
                state.forUser([conversations](const DevRequest& request, DevUserData& account) {
                  auto body = nlohmann::json::parse(request.body, nullptr, false);
                  if (!body.is_object() || !body.contains("satisfaction") || !body["satisfaction"].is_string())
                    return refusal(422, "A rating needs a satisfaction");
                  auto it = conversations->find(account.user.id);
                  if (it == conversations->end()) return refusal(404, "No conversation");
                  // Any string is accepted and replaces an earlier rating, whether the
                  // conversation is open or closed.
                  it->second.satisfaction = body["satisfaction"].get<std::string>();
                  return DevResponse(204, "");
                }));

  service.route("POST", "/support/close", state.forUser([conversations](const DevRequest&, DevUserData& account) {
    auto it = conversations->find(account.user.id);
    if (it == conversations->end()) return refusal(404, "No conversation");
    it->second.status = "closed";
    it->second.closedBy = "user";
    // A pending reply must go with the close, or the next poll would run answerIfDue and turn
    // "closed" into "waiting_user".
    it->second.replyDueAt.reset();
    return DevResponse(204, "");
  }));

  service.route("POST", "/support/reopen", state.forUser([conversations](const DevRequest&, DevUserData& account) {
    auto it = conversations->find(account.user.id);
    if (it == conversations->end()) return refusal(404, "No conversation");
    // The id and messages stay, while the marks of the earlier close and its rating are cleared.
    // No reply is scheduled until the user writes again.
    it->second.status = "open";
    it->second.closedBy.reset();
    it->second.satisfaction.reset();
    return DevResponse(204, "");
  }));

  service.route("GET", "/support/telegram", state.forUser([](const DevRequest&, DevUserData&) {
    return jsonAnswer(200, {{"username", kSupportUsername}});
  }));

  // A fixed answer that does not depend on the account or its conversation.
  service.route("GET", "/support/telegram-status", state.forUser([](const DevRequest&, DevUserData&) {
    return jsonAnswer(200, {{"status", "no_alert"}});
  }));
}

}  // namespace corvanta::dev
