// The stand-in service's library endpoints beyond the media listing: recent plays, artists, the
// month recap, a chat's index window and the requests that only start work on the service.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

using Json = nlohmann::json;

// Searches with find because the account is const here and a lookup must not add an entry; an item
// without plays this month gives 0.
std::int64_t playsThisMonth(const DevUserData& account, const std::string& id) {
  auto it = account.playsThisMonth.find(id);
  return it == account.playsThisMonth.end() ? 0 : it->second;
}

Json recordJson(const DevUserData& account, const DemoMedia& m) {
  return mediaJson(m, sourceTitleOf(account.library, m.chatId));
}

// Feeds three places at once: the recent list, the month's count that recap reads, and the item's
// own play count that artists and the library totals read. The item is looked up first, so an
// unknown id changes none of them.
DevResponse recordPlay(const DevRequest& request, DevUserData& account) {
  Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("media_id") || !body["media_id"].is_string()) {
    return refusal(422, "media_id is required");
  }
  const std::string id = body["media_id"].get<std::string>();
  DemoMedia* media = findMedia(account.library, id);
  if (!media) return refusal(404, "media_not_found");
  auto& recent = account.recentPlays;
  // Removing the id before putting it in front keeps it in the list once: playing c with a, b, c
  // stored gives c, a, b. The recap adds up plays over this list and would count a repeated id
  // twice.
  recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
  recent.insert(recent.begin(), id);
  ++account.playsThisMonth[id];
  ++media->playCount;
  return jsonAnswer(201, Json::object());
}

// Counts the preparing of the unindexed chat: its media appear a few listings later.
DevResponse prepareMedia(const DevRequest& request, DevUserData& account) {
  Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("chat_ids") || !body["chat_ids"].is_array())
    return refusal(422, "chat_ids is required");
  for (const Json& id : body["chat_ids"]) {
    if (!id.is_number_integer()) return refusal(422, "chat_ids holds integers");
    // A negative count means that preparing has not begun. Testing for it keeps a repeated request
    // from starting the countdown over.
    if (id.get<std::int64_t>() == kUnindexedChat && account.library.unindexedListingsLeft < 0)
      account.library.unindexedListingsLeft = kListingsUntilPrepared;
  }
  return jsonAnswer(202, Json::object());
}

DevResponse recentPlays(const DevUserData& account) {
  Json items = Json::array();
  // The dereference needs every id in the list to name an item of the library; recordPlay looks
  // the item up before it adds the id.
  for (const auto& id : account.recentPlays) items.push_back(recordJson(account, *findMedia(account.library, id)));
  return jsonAnswer(200, {{"items", items}});
}

// The artists of the account's media, each spelling as tagged: what "/telegram/media" finds under
// that name.
DevResponse artists(const DevRequest& request, const DevUserData& account) {
  // Without a query the search text is empty, which is found in every name, so all the artists are
  // listed.
  const std::string query = asciiLower(queryOr(request, "query"));
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> counts;  // name → media, plays
  for (const auto& m : account.library.media) {
    if (m.artist.empty() || asciiLower(m.artist).find(query) == std::string::npos) continue;
    // A new name starts at zero plays and zero media. The key is the tag exactly as written, so
    // two spellings that differ in case stay separate entries even though the search ignores case.
    auto& entry = counts[m.artist];
    entry.first += 1;
    entry.second += m.playCount;
  }
  std::vector<Json> entries;
  for (const auto& [name, c] : counts) entries.push_back({{"name", name}, {"media_count", c.first}, {"play_count", c.second}});
  // The map delivers the names in order and the stable sort keeps that order among equal counts,
  // so pages do not shift between requests.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Json& a, const Json& b) { return a["media_count"] > b["media_count"]; });
  // A negative offset becomes 0, and one past the end gives an empty list. The limit is held
  // between 1 and 500, so 0 asks for one entry and 9999 for 500.
  const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(0, intOr(request, "offset", 0)));
  const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 50), 1, 500));
  Json items = Json::array();
  for (std::size_t i = offset; i < entries.size() && items.size() < limit; ++i) items.push_back(entries[i]);
  return jsonAnswer(200, {{"items", items}});
}

// "YYYY-MM" of the month `back` months before the current one (UTC).
std::string demoMonth(int back) {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{today};
  // Counts in whole months rather than days, so the year rolls over properly: one month back from
  // January 2027 is "2026-12". It also avoids days that the earlier month does not have.
  const std::chrono::year_month month = date.year() / date.month() - std::chrono::months(back);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(month.year()), static_cast<unsigned>(month.month()));
  return text;
}

// The month's top tracks as (media index, plays); the demo months each play other tracks.
std::vector<std::pair<std::size_t, std::int64_t>> demoMonthTracks(int back) {
  switch (back) {
    case 1:
      return {{0, 9}, {3, 7}, {1, 5}, {6, 3}, {2, 2}};
    case 2:
      return {{4, 6}, {5, 4}, {7, 2}};
    default:
      return {};
  }
}

// The current month counts the account's plays; the three before it are demo months (the oldest
// without plays, so the recap's "Nothing counted yet" shows beside the library card).
DevResponse recap(const DevRequest& request, const DevUserData& account) {
  std::vector<std::string> months;
  std::int64_t currentPlays = 0;
  for (const auto& id : account.recentPlays) currentPlays += playsThisMonth(account, id);
  // The current month is offered only once something was played in it. Since the first entry is
  // also the default, a fresh account opens on last month instead.
  if (currentPlays > 0) months.push_back(demoMonth(0));
  for (int back = 1; back <= 3; ++back) months.push_back(demoMonth(back));
  const std::string month = queryOr(request, "month", months.front());

  Json tracks = Json::array();
  std::map<std::int64_t, std::int64_t> chatPlays;
  std::int64_t total = 0;
  // Keeps the track list, the plays by chat and the total in step; every counted track has to go
  // through here.
  auto add = [&](const DemoMedia& media, std::int64_t plays) {
    tracks.push_back({{"media", recordJson(account, media)}, {"plays", plays}});
    chatPlays[media.chatId] += plays;
    total += plays;
  };
  if (month == demoMonth(0)) {
    for (const auto& id : account.recentPlays)
      if (const std::int64_t plays = playsThisMonth(account, id)) add(*findMedia(account.library, id), plays);
  } else {
    for (int back = 1; back <= 3; ++back) {
      // With at least seven items in the library, one month back gives 9 + 7 + 5 + 3 + 2 = 26
      // plays. Tracks whose index the library does not reach are left out, and the total shrinks
      // with them.
      if (month != demoMonth(back)) continue;
      for (const auto& [index, plays] : demoMonthTracks(back))
        if (index < account.library.media.size()) add(account.library.media[index], plays);
    }
  }
  Json chats = Json::array();
  for (const auto& [chatId, plays] : chatPlays) {
    std::string title = sourceTitleOf(account.library, chatId);
    Json chat = {{"chat_id", chatId}, {"plays", plays}};
    // The title is left out rather than sent empty when the chat has none.
    if (!title.empty()) chat["title"] = title;
    chats.push_back(chat);
  }
  // A chat that left the library keeps its plays but has no title.
  if (month == demoMonth(2)) chats.push_back({{"chat_id", 999999}, {"plays", 1}});

  // These totals go by each item's overall play count, not by the chosen month. A played item adds
  // its length once, however often it was played, and only audio counts as unplayed. A played
  // track of 200 s, an unplayed one of 300 s and an unplayed video of 100 s give 600, 200 and 1.
  std::int64_t librarySeconds = 0, playedSeconds = 0, unplayed = 0;
  for (const auto& media : account.library.media) {
    librarySeconds += media.durationSeconds;
    if (media.playCount > 0)
      playedSeconds += media.durationSeconds;
    else if (media.kind == "audio")
      ++unplayed;
  }
  return jsonAnswer(200, {{"month", month},
                          {"months", months},
                          {"total_plays", total},
                          {"tracks", tracks},
                          {"chats", chats},
                          {"library",
                           {{"library_seconds", librarySeconds},
                            {"played_seconds", playedSeconds},
                            {"unplayed_tracks", unplayed}}}});
}

// "/telegram/chats/<id>/index", "/home-visibility" and "/index-older".
DevResponse chatRequest(const DevRequest& request, DevUserData& account) {
  std::string rest = request.path.substr(std::string("/telegram/chats/").size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return refusal(404, "not_found");
  // Text that is not a number gives chat 0 and no error.
  const std::int64_t chatId = std::atoll(rest.substr(0, slash).c_str());
  const std::string action = rest.substr(slash + 1);
  std::int64_t indexed = 0;
  for (const auto& m : account.library.media) indexed += m.chatId == chatId ? 1 : 0;
  if (request.method == "GET" && action == "index") {
    // The first read of a chat finds its first run under way.
    DevChatIndexRun& run = account.chatIndexRuns[chatId];
    // Taken before the countdown, so the read that finishes a run still reports it as under way.
    // With three reads left, the next three answer true and the fourth answers false.
    const bool indexing = run.readsLeft > 0;
    if (indexing && --run.readsLeft == 0) ++run.runsDone;
    // The window grows by one step with each finished run and counts at least 50 items a step: 12
    // indexed items after one run give 50 * 2 = 100, and 80 after two runs give 240.
    const std::int64_t window = std::max<std::int64_t>(indexed, 50) * (run.runsDone + 1);
    return jsonAnswer(200, {{"chat_id", chatId}, {"indexed_count", indexed}, {"window", window},
                            {"history_complete", !indexing && run.runsDone >= 2}, {"indexing", indexing},
                            {"last_indexed_at", "2026-12-01T09:00:00Z"}});
  }
  // Accepted without storing anything, so no later answer reflects it.
  if (request.method == "PUT" && action == "home-visibility") return DevResponse{204, ""};
  if (request.method == "POST" && action == "index-older") {
    DevChatIndexRun& run = account.chatIndexRuns[chatId];
    // Starts a run that lasts three index reads; asking again during a run sets the count back to
    // three.
    run.readsLeft = 3;
    // The history counts as complete after two finished runs. Lifting the count to one makes this
    // run the last one needed, while a chat that is already further along keeps its count.
    if (queryOr(request, "whole_chat") == "true") run.runsDone = std::max(run.runsDone, 1);
    return jsonAnswer(202, Json::object());
  }
  return refusal(404, "not_found");
}

// The demo group that refuses forwards, and the reason it gives.
constexpr std::int64_t kForwardRefusingChat = -1004;

// Forwards one item: 409 until the account agreed to "media_forward"; the demo group refuses with
// "not_allowed", the library's first item is refused everywhere as "protected", other chats get it.
DevResponse forwardMedia(const DevRequest& request, DevUserData& account) {
  const std::string prefix = "/telegram/media/";
  const std::string suffix = "/forward";
  const std::string& path = request.path;
  // The length test makes sure that at least one character lies between prefix and suffix. For
  // "/telegram/media/m1/forward" that is 26 - 16 - 8 = 2 characters, "m1".
  if (path.size() <= prefix.size() + suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return refusal(404, "not_found");
  const std::string mediaId = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  const auto& media = account.library.media;
  auto item = std::find_if(media.begin(), media.end(), [&](const DemoMedia& m) { return m.id == mediaId; });
  if (item == media.end()) return refusal(404, "media_not_found");
  auto consent = account.consents.find("media_forward");
  // A consent that is on record but not granted is refused just like one that was never given.
  if (consent == account.consents.end() || !consent->second.granted) return refusal(409, "consent_required");
  Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("chat_ids") || !body["chat_ids"].is_array() || body["chat_ids"].empty())
    return refusal(422, "Expected {\"chat_ids\": [integer, ...]}");
  Json delivered = Json::array();
  Json failed = Json::array();
  for (const Json& id : body["chat_ids"]) {
    // One bad id refuses the whole request, and the lists gathered so far are dropped.
    if (!id.is_number_integer()) return refusal(422, "chat_ids holds integers");
    const std::int64_t chatId = id.get<std::int64_t>();
    // Tested before the chat, so the first item is reported as "protected" even for the group that
    // refuses forwards. The answer stays 200 even if every chat failed; the client has to read
    // "failed".
    if (item == media.begin()) {
      failed.push_back({{"chat_id", chatId}, {"reason", "protected"}});
    } else if (chatId == kForwardRefusingChat) {
      failed.push_back({{"chat_id", chatId}, {"reason", "not_allowed"}});
    } else {
      delivered.push_back(chatId);
    }
  }
  return jsonAnswer(200, {{"delivered_chat_ids", delivered}, {"failed", failed}});
}

}  // namespace

void registerLibraryRoutes(DevService& service, DevServiceState& state) {
  service.route("POST", "/telegram/media/*", state.forUser(forwardMedia));
  // This path fits the wildcard above as well, where forwardMedia would answer 404 because it does
  // not end in "/forward". Preparing therefore relies on the service choosing the exact path
  // first.
  service.route("POST", "/telegram/media/prepare", state.forUser(prepareMedia));
  service.route("POST", "/telegram/recent-plays", state.forUser(recordPlay));
  service.route("GET", "/telegram/recent-plays",
                state.forUser([](const DevRequest&, DevUserData& account) { return recentPlays(account); }));
  service.route("GET", "/telegram/artists", state.forUser(artists));
  service.route("GET", "/telegram/recap", state.forUser(recap));
  for (const char* method : {"GET", "PUT", "POST"}) service.route(method, "/telegram/chats/*", state.forUser(chatRequest));
}

}  // namespace corvanta::dev
