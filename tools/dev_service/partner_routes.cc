// The stand-in service's partner invites and blocks: each account finds one incoming invite from the
// demo partner, which it can accept (the playlist then joins its list), decline, or end by blocking
// her; and each partner playlist's listening opt-in, which the demo partner has always given.

#include "tools/dev_service/partner_routes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace partner_routes {
namespace {

using Json = nlohmann::json;

// Keeps an account's dealings with partners: invites, blocked people and listening opt-ins, all
// stored in the account's own data. The invite and block handlers go through partnerData, which
// plants the demo invite on first use. Answered invites are flagged, not removed, because the
// playlist routes later read the accepted flag to add the shared playlist. Listening and outgoing
// invites arrive through partnerPlaylistRequest, whose caller has already found the playlist and
// passes on the facts needed.
DevPartnerData& partnerData(DevUserData& account) {
  DevPartnerData& data = account.partner;
  if (!data.seeded) {
    data.seeded = true;
    data.invites.push_back({"inv-road", "sara-road", "Road songs", kDemoPartnerName, kDemoPartnerTelegramId,
                            kDemoPartnerChatId});
  }
  return data;
}

bool isBlocked(const DevPartnerData& data, std::int64_t telegramId) {
  return std::find(data.blocked.begin(), data.blocked.end(), telegramId) != data.blocked.end();
}

DevResponse listInvites(DevUserData& account) {
  DevPartnerData& data = partnerData(account);
  Json items = Json::array();
  for (const auto& invite : data.invites) {
    if (invite.answered || isBlocked(data, invite.ownerTelegramId)) continue;
    items.push_back({{"id", invite.id},
                     {"playlist_id", invite.playlistId},
                     {"name", invite.name},
                     {"owner_display_name", invite.ownerName},
                     {"owner_telegram_id", invite.ownerTelegramId}});
  }
  return jsonAnswer(200, {{"items", items}});
}

// "/partner-invites/<id>/accept" and "/partner-invites/<id>/decline".
DevResponse answerInvite(const DevRequest& request, DevUserData& account) {
  // The path must begin with this prefix, as the registered route does.
  // "/partner-invites/inv-road/accept" splits into the id "inv-road" and the action "accept"; a
  // further slash would stay in the action and fail the check below.
  const std::string rest = request.path.substr(std::string("/partner-invites/").size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return refusal(404, "Not found");
  const std::string id = rest.substr(0, slash);
  const std::string action = rest.substr(slash + 1);
  if (action != "accept" && action != "decline") return refusal(404, "Not found");
  DevPartnerData& data = partnerData(account);
  for (auto& invite : data.invites) {
    // An answered invite is passed over, so a second answer gets 404 and a declined invite cannot
    // be accepted afterwards.
    if (invite.id != id || invite.answered) continue;
    invite.answered = true;
    // Nothing is added to a playlist here; joinAcceptedInvites acts on this flag at the account's
    // next playlist request.
    invite.accepted = action == "accept";
    return DevResponse{204, ""};
  }
  return refusal(404, "Invite not found");
}

DevResponse block(const DevRequest& request, DevUserData& account) {
  const Json body = Json::parse(request.body, nullptr, false);
  // The order matters: the value is read as a number only after the object, the key and the
  // integer type are confirmed.
  if (!body.is_object() || !body.contains("blocked_telegram_id") || !body["blocked_telegram_id"].is_number_integer() ||
      body["blocked_telegram_id"].get<std::int64_t>() <= 0) {
    return refusal(422, "blocked_telegram_id is required");
  }
  // Plants the invite before the block is applied, so blocking also ends it for an account that
  // never listed its invites.
  DevPartnerData& data = partnerData(account);
  const auto id = body["blocked_telegram_id"].get<std::int64_t>();
  // Blocking the same person again stores nothing new and is answered with 201 as before.
  if (!isBlocked(data, id)) data.blocked.push_back(id);
  for (auto& invite : data.invites) {
    // Leaves accepted untouched, so a playlist joined earlier stays in the list.
    if (invite.ownerTelegramId == id) invite.answered = true;
  }
  return jsonAnswer(201, {{"blocked_telegram_id", id}, {"report", body.value("report", false)}});
}

// A playlist without a stored choice counts as not opted in. The partner's play count is added
// only when both sides have opted in; otherwise the key is absent, not zero.
Json listeningJson(const DevUserData& account, const std::string& playlistId, const DevPartnerPlaylist& playlist) {
  auto mine = account.partner.listening.find(playlistId);
  const bool viewer = mine != account.partner.listening.end() && mine->second;
  // The demo partner has opted in to every joined playlist.
  const bool partner = playlist.joined;
  Json json = {{"mine", viewer}, {"partner", partner}, {"visible", viewer && partner}};
  if (viewer && partner) json["yesterday_plays"] = kDemoPartnerYesterdayPlays;
  return json;
}

}  // namespace
}  // namespace partner_routes

DevResponse partnerPlaylistRequest(const DevRequest& request, DevUserData& account, const std::string& playlistId,
                                   const std::string& action, const DevPartnerPlaylist& playlist) {
  using namespace partner_routes;
  // Checked before the action, so an ordinary playlist gets 409 even for an action that does not
  // exist.
  if (!playlist.partner) return refusal(409, "not_a_partner_playlist");
  if (action == "invites" && request.method == "POST") {
    // A playlist joined through someone else's invite belongs to that person, so the account
    // cannot invite to it.
    if (!playlist.viewerIsOwner) return refusal(409, "own_invite");
    return jsonAnswer(201, {{"playlist_id", playlistId}});
  }
  if (action == "listening" && request.method == "GET") return jsonAnswer(200, listeningJson(account, playlistId, playlist));
  if (action == "listening" && request.method == "PUT") {
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("enabled") || !body["enabled"].is_boolean()) {
      return refusal(422, "enabled is required");
    }
    // Stored before the answer is built, so the reply shows the new state, including the play
    // count when it has just become visible.
    account.partner.listening[playlistId] = body["enabled"].get<bool>();
    return jsonAnswer(200, listeningJson(account, playlistId, playlist));
  }
  return refusal(404, "Not found");
}

void registerPartnerRoutes(DevService& service, DevServiceState& state) {
  using namespace partner_routes;
  service.route("GET", "/partner-invites",
                state.forUser([](const DevRequest&, DevUserData& account) { return listInvites(account); }));
  service.route("POST", "/partner-invites/*", state.forUser([](const DevRequest& request, DevUserData& account) {
                  return answerInvite(request, account);
                }));
  service.route("POST", "/account/blocks", state.forUser([](const DevRequest& request, DevUserData& account) {
                  return block(request, account);
                }));
}

}  // namespace corvanta::dev
