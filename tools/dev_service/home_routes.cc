// The account's Home layout on the stand-in service: the system shelves, some of them on, with at
// most eight on at once. A GET answers with an "etag" (304 when "if-none-match" names it); a PUT
// must name the current "version" (409 otherwise), replaces the shelves (and the discovery chats
// when it sends them) and answers the whole new layout with the next version. A new source group
// gets its own shelf, on while there is room.

#include <nlohmann/json.hpp>

#include <string>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

constexpr char kPath[] = "/account/home-layout";
// Used for the check of a PUT, for the choice whether a new group's shelf starts on, and as
// "max_enabled" in the answer, so clients learn the same limit.
constexpr int kMaxEnabled = 8;

// The order of this table is the order of the shelves on the page. Six of them start on, which
// leaves room for two more under the limit of eight.
nlohmann::json defaultShelves() {
  const std::pair<const char*, bool> kShelves[] = {
      {"recent", true},          {"favorites", true},          {"new_from_channels", true},
      {"most_played", true},     {"offline", true},            {"rediscover", false},
      {"long_plays", false},     {"saved", false},             {"channels", true},
      {"groups", false},         {"private", false},           {"private_playlists", false},
      {"partner_playlists", false}, {"playlist_merge", false}, {"recent:video", false},
      {"favorites:video", false},
  };
  nlohmann::json shelves = nlohmann::json::array();
  for (const auto& [key, enabled] : kShelves) shelves.push_back({{"key", key}, {"enabled", enabled}, {"playlist_ids", nlohmann::json::array()}});
  return shelves;
}

// The version travels as text, and a PUT must send it back as a string; a number is refused with
// 422.
std::string versionOf(const DevHomeLayout& layout) { return std::to_string(layout.revision); }
// The quotes are part of the value, so revision 3 gives "home-layout-3" with its quotes. It
// depends on the revision alone, so any change to the layout has to raise the revision, or clients
// would keep getting 304 for old content.
std::string etagOf(const DevHomeLayout& layout) { return "\"home-layout-" + versionOf(layout) + "\""; }

DevResponse layoutAnswer(const DevHomeLayout& layout) {
  nlohmann::json shelves = nlohmann::json::array();
  int position = 0;
  for (const auto& shelf : layout.shelves) {
    nlohmann::json out = shelf;
    // The position is worked out from the order at each answer and put on a copy; the stored
    // shelves do not carry it.
    out["position"] = position++;
    shelves.push_back(std::move(out));
  }
  DevResponse answer = jsonAnswer(200, {{"shelves", shelves},
                                        {"max_enabled", kMaxEnabled},
                                        {"version", versionOf(layout)},
                                        {"discovery_chat_ids", layout.discoveryChatIds}});
  answer.headers["etag"] = etagOf(layout);
  return answer;
}

// "playlist_ids" may be left out and then counts as an empty list. The object test has to come
// first, since value() throws on anything else. Unknown or repeated keys are not looked for.
bool isShelf(const nlohmann::json& shelf) {
  if (!shelf.is_object() || !shelf.value("key", nlohmann::json()).is_string() ||
      shelf["key"].get<std::string>().empty() || !shelf.value("enabled", nlohmann::json()).is_boolean())
    return false;
  const auto ids = shelf.value("playlist_ids", nlohmann::json::array());
  if (!ids.is_array()) return false;
  for (const auto& id : ids) {
    if (!id.is_string()) return false;
  }
  return true;
}

// An empty list passes, which lets a client clear its discovery chats.
bool isChatIdList(const nlohmann::json& ids) {
  if (!ids.is_array()) return false;
  for (const auto& id : ids) {
    if (!id.is_number_integer()) return false;
  }
  return true;
}

DevHomeLayout& layoutOf(DevUserData& account) {
  // Fills in the defaults on first use, so code that needs the shelves should come through here.
  // Only null counts as unset: an account that saved an empty list of shelves keeps it empty.
  if (account.home.shelves.is_null()) account.home.shelves = defaultShelves();
  return account.home;
}

}  // namespace

// With the six default shelves on, the first two groups get a shelf that is on and the third one
// that is off. No existing shelf with the same key is looked for, so call it once for each group.
void addHomeShelfForGroup(DevUserData& account, const std::string& groupId) {
  DevHomeLayout& layout = layoutOf(account);
  int enabled = 0;
  for (const auto& shelf : layout.shelves) enabled += shelf["enabled"].get<bool>() ? 1 : 0;
  layout.shelves.push_back(
      {{"key", "custom:" + groupId}, {"enabled", enabled < kMaxEnabled}, {"playlist_ids", nlohmann::json::array()}});
  // Makes a layout that a client read earlier out of date: its PUT gets 409 and its etag no longer
  // matches.
  ++layout.revision;
}

void registerHomeRoutes(DevService& service, DevServiceState& state) {

  service.route("GET", kPath, state.forUser([](const DevRequest& request, DevUserData& account) {
    const DevHomeLayout& layout = layoutOf(account);
    auto asked = request.headers.find("if-none-match");
    // The header must equal the current etag as a whole; a list of etags or "*" gets the full
    // layout.
    if (asked != request.headers.end() && asked->second == etagOf(layout)) {
      DevResponse unchanged(304, "");
      unchanged.headers["etag"] = etagOf(layout);
      return unchanged;
    }
    return layoutAnswer(layout);
  }));

  // Every check runs before the first write, so a refused PUT leaves the stored layout as it was.
  service.route("PUT", kPath, state.forUser([](const DevRequest& request, DevUserData& account) {
    DevHomeLayout& layout = layoutOf(account);
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("version", nlohmann::json()).is_string() ||
        !body.value("shelves", nlohmann::json()).is_array())
      return refusal(422, "version and shelves are required");
    // Keeps one client from overwriting another: if two read version "3" and both save, the first
    // moves it to "4" and the second is refused.
    if (body["version"].get<std::string>() != versionOf(layout)) return refusal(409, "The layout changed meanwhile");
    int enabled = 0;
    nlohmann::json shelves = nlohmann::json::array();
    for (const auto& shelf : body["shelves"]) {
      if (!isShelf(shelf)) return refusal(422, "Every shelf needs a key, enabled and string playlist ids");
      if (shelf["enabled"].get<bool>()) ++enabled;
      // Copies just the three known fields, so a "position" that the client sends back from a GET
      // is dropped and the order of the array counts instead.
      shelves.push_back({{"key", shelf["key"]},
                         {"enabled", shelf["enabled"]},
                         {"playlist_ids", shelf.value("playlist_ids", nlohmann::json::array())}});
    }
    if (enabled > kMaxEnabled) return refusal(422, "Too many shelves are on");
    // When the field is absent, the stored chats stay as they are.
    if (body.contains("discovery_chat_ids")) {
      if (!isChatIdList(body["discovery_chat_ids"])) return refusal(422, "discovery_chat_ids must be chat ids");
      layout.discoveryChatIds = body["discovery_chat_ids"];
    }
    layout.shelves = std::move(shelves);
    ++layout.revision;
    return layoutAnswer(layout);
  }));
}

}  // namespace corvanta::dev
