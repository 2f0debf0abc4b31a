// The product team's side of the stand-in service: the user's feedback requests, the roadmap with
// votes, follows and comments, the notification inbox and its preferences, announcements, the newest
// release and the waiting lists for other platforms. Each account starts from the same built-in demo
// data; its votes, follows, comments, reactions, read marks and registrations change that data for
// the rest of the run.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

using Json = nlohmann::json;

// Counts feedback that isOpen() accepts. The demo data starts with two open requests (fb-1
// planned, fb-2 reviewing), so one more is accepted and the next gets 409.
constexpr std::size_t kOpenRequestLimit = 3;
// A sliding hour over all of the account's comments, on roadmap items and announcements together.
constexpr std::size_t kCommentsPerHour = 5;

// One roadmap entry together with this account's own relation to it. Votes are kept per account,
// so one user's vote does not show in another's counts.
struct DemoRoadmapItem {
  std::string id;
  std::string title;
  std::string status;  // wire value
  std::string category;
  // Includes the user's own vote when voted is set; roadmapChange() keeps the two in step.
  std::int64_t votes = 0;
  bool voted = false;
  bool following = false;
  int updatedRank = 0;  // lower is more recent
};

// mine decides whether the comment may be deleted; team only marks the author in the answer.
struct DemoComment {
  std::string id;
  std::string author;
  std::string body;
  bool mine = false;
  bool team = false;
  std::string createdAt;
};

// An empty version or myReaction means "none" and is sent as null. reactions includes the user's
// own reaction, so myReaction and its count have to change together.
struct DemoAnnouncement {
  std::string id;
  std::string title;
  std::string body;
  std::string category;
  std::string version;
  std::string publishedAt;
  std::map<std::string, std::int64_t> reactions;
  std::string myReaction;
};

// Everything the engagement endpoints read or change for one account. makeDemoEngagement() fills
// it at the account's first engagement request, and the handlers then work on it in place.
struct DemoEngagement {
  std::vector<DemoRoadmapItem> roadmap;
  std::map<std::string, std::vector<DemoComment>> comments;  // by "<segment>/<parent id>"
  std::vector<DemoAnnouncement> announcements;
  Json notifications = Json::array();
  Json feedback = Json::array();
  Json preferences;
  std::set<std::string> readBroadcasts;
  // Oldest first, since times are only appended; the rate limit in comments() depends on this when
  // it reads front().
  std::vector<std::chrono::steady_clock::time_point> commentTimes;
  std::set<std::string> interests;
  // When the Telegram messages were switched on: the demo user "presses Start" a little later.
  std::optional<std::chrono::steady_clock::time_point> telegramWaitingSince;
  // Shared by new comments and new feedback, so the numbers run across both: "c-new-1" may be
  // followed by "fb-new-2".
  int nextId = 1;
};

// The seconds the demo user takes to press Start in the bot after switching Telegram messages on.
constexpr std::chrono::seconds kDemoStartPressedAfter{20};

// "waiting" becomes "on" once the demo user has had time to press Start.
void settleTelegramStatus(DemoEngagement& d) {
  // No timer drives this change; it happens when the preferences are read with GET. Without a
  // pending start time there is nothing to settle.
  if (d.preferences.value("telegram_status", "") != "waiting" || !d.telegramWaitingSince) return;
  // The steady clock keeps the wait independent of changes to the system time. After 19 seconds
  // the status is still "waiting"; from 20 seconds on it becomes "on".
  if (std::chrono::steady_clock::now() - *d.telegramWaitingSince < kDemoStartPressedAfter) return;
  d.preferences["telegram_status"] = "on";
  d.telegramWaitingSince.reset();
}

// Builds the starting data. Its times are offsets from the moment of the call, so the demo looks
// equally recent whenever an account first appears. Ids link the parts together: notifications
// point to roadmap items, feedback and announcements by id, so renaming one means changing its
// references too.
DemoEngagement makeDemoEngagement() {
  DemoEngagement d;
  const std::vector<std::tuple<const char*, const char*, const char*, const char*>> items = {
      {"rm-lyrics", "Synced lyrics in the player", "planned", "playback"},
      {"rm-crossfade", "Crossfade between tracks", "in_development", "playback"},
      {"rm-eq", "A ten-band equaliser", "reviewing", "playback"},
      {"rm-gapless", "Gapless albums", "released", "playback"},
      {"rm-smart-lists", "Smart playlists by rules", "beta", "playlists"},
      {"rm-collab", "Collaborative playlists", "released", "playlists"},
      {"rm-folders", "Playlist folders", "received", "playlists"},
      {"rm-offline-wifi", "Download only on Wi-Fi per playlist", "planned", "offline"},
      {"rm-offline-size", "Set a size cap for downloads", "declined", "offline"},
      {"rm-search-lyrics", "Search inside lyrics", "reviewing", "search"},
      {"rm-search-voice", "Search by voice", "duplicate", "search"},
      {"rm-topics", "Follow Telegram topics", "in_development", "telegram"},
      {"rm-tg-stories", "Play audio from stories", "declined", "telegram"},
      {"rm-tray", "Controls in the tray menu", "released", "desktop"},
      {"rm-mini", "A mini player window", "beta", "desktop"},
      {"rm-widgets", "Home screen widgets", "planned", "mobile"},
      {"rm-themes", "More accent colours", "received", "appearance"},
      {"rm-share-clip", "Share a clip of a track", "reviewing", "sharing"},
      {"rm-startup", "Faster start with a large library", "in_development", "performance"},
      {"rm-other-scrobble", "Send plays to a listening log", "planned", "other"},
  };
  int rank = 0;
  for (const auto& [id, title, status, category] : items) {
    // The formula spreads the votes over 3..42 without repeating a number in this list: rank 0
    // gets 3, rank 5 gets 38, and rank 6 gets 5 because 42 % 40 is 2.
    DemoRoadmapItem item{id, title, status, category, 3 + (rank * 7) % 40, false, false, rank};
    // Ranks 0, 5, 10 and 15 count as voted. With rm-gapless below, the account starts with five
    // votes, the number the feedback summary reports.
    item.voted = rank % 5 == 0;
    // The released update of the inbox is for a request the user voted for: Home celebrates it.
    if (item.id == "rm-gapless") item.voted = true;
    // Has to come after the rm-gapless exception, so that this item is followed as well. Ranks 1,
    // 5, 9, 13 and 17 are followed whether voted or not.
    item.following = item.voted || rank % 4 == 1;
    d.roadmap.push_back(item);
    ++rank;
  }
  // The key must be the URL segment, a slash and the parent id, exactly as comments() builds it;
  // otherwise the demo comments would not be found.
  d.comments["roadmap/rm-lyrics"] = {
      {"c-1", "Corvanta team", "We are looking at time-synced lyrics from the files' own tags first.", false, true,
       utcNow(-86400 * 3)},
      {"c-2", "You", "Please keep them readable in dark mode!", true, false, utcNow(-86400)},
  };
  d.comments["announcements/an-1-0"] = {
      {"c-3", "Corvanta team", "Thanks for trying the first release.", false, true, utcNow(-86400 * 6)},
      {"c-4", "You", "The tray controls are great.", true, false, utcNow(-3600 * 5)},
  };
  d.announcements = {
      {"an-1-0", "Corvanta 1.0", "Your Telegram music, on the desktop.", "release", "1.0.0", utcNow(-86400 * 7),
       {{"loved", 12}, {"good", 4}}, "loved"},
      {"an-tray", "Controls in the tray", "Play, pause and skip from the tray menu.", "feature", "", utcNow(-86400 * 4),
       {{"good", 3}}, ""},
      {"an-maintenance", "Short maintenance on Sunday", "Syncing pauses for a few minutes.", "notice", "",
       utcNow(-86400), {}, ""},
  };
  // Listed newest first, and sent in this order. Only the part of a broadcast's id after the last
  // colon, here "spring", is compared when the client marks it as read.
  d.notifications = Json::array({
      {{"id", "broadcast:2026:spring"}, {"kind", "broadcast"}, {"severity", "banner"},
       {"title", "Syncing is slower today"}, {"body", "New chats can take a few minutes to appear."},
       {"created_at", utcNow(-600)}, {"is_unread", true}},
      {{"id", "n-media"}, {"kind", "new_media"}, {"title", "New in Jazz Archive"}, {"body", "5 new tracks"},
       {"chat_id", 1001}, {"created_at", utcNow(-1800)}, {"is_unread", true}},
      {{"id", "n-released"}, {"kind", "roadmap_update"}, {"status", "released"}, {"title", "Gapless albums"},
       {"feedback_id", "rm-gapless"}, {"created_at", utcNow(-3600)}, {"is_unread", true}},
      {{"id", "n-partner-1"}, {"kind", "partner_playlist"}, {"event_type", "item_added"}, {"count", 1},
       {"title", "Us two"}, {"body", "Sara"}, {"playlist_id", "p3"}, {"created_at", utcNow(-7200)}, {"is_unread", true}},
      {{"id", "n-partner-3"}, {"kind", "partner_playlist"}, {"event_type", "item_removed"}, {"count", 3},
       {"title", "Us two"}, {"body", "Sara"}, {"playlist_id", "p3"}, {"created_at", utcNow(-10800)}, {"is_unread", false}},
      {{"id", "n-reply"}, {"kind", "team_reply"}, {"title", "Synced lyrics in the player"},
       {"feedback_id", "fb-1"}, {"created_at", utcNow(-86400)}, {"is_unread", true}},
      {{"id", "n-status"}, {"kind", "request_status"}, {"status", "planned"}, {"title", "Your request"},
       {"feedback_id", "fb-2"}, {"created_at", utcNow(-86400 * 2)}, {"is_unread", false}},
      {{"id", "n-announcement"}, {"kind", "announcement"}, {"category", "release"}, {"title", "Corvanta 1.0"},
       {"announcement_id", "an-1-0"}, {"created_at", utcNow(-86400 * 7)}, {"is_unread", false}},
  });
  d.feedback = Json::array({
      {{"id", "fb-1"}, {"kind", "feature"}, {"body", "Lyrics that follow the song would be lovely."},
       {"status", "planned"}, {"is_merged", true}, {"roadmap_id", "rm-lyrics"},
       {"roadmap_title", "Synced lyrics in the player"}, {"created_at", utcNow(-86400 * 10)},
       {"status_changed_at", utcNow(-86400 * 2)}},
      {{"id", "fb-2"}, {"kind", "bug"}, {"body", "The queue forgets its order after a restart."},
       {"status", "reviewing"}, {"status_note", "We could reproduce it."}, {"created_at", utcNow(-86400 * 5)},
       {"status_changed_at", utcNow(-86400)}},
      {{"id", "fb-3"}, {"kind", "feedback"}, {"body", "Gapless playback works perfectly now, thanks!"},
       {"status", "released"}, {"roadmap_id", "rm-gapless"}, {"roadmap_title", "Gapless albums"},
       {"created_at", utcNow(-86400 * 30)}, {"status_changed_at", utcNow(-86400 * 3)}},
  });
  // The client can change only some of these keys; the PATCH handler lists which, and derives
  // telegram_status itself.
  d.preferences = {{"product_updates", true}, {"request_updates", true}, {"channel_updates", false},
                   {"telegram_messages", false}, {"telegram_bot_username", "CorvantaDemoBot"},
                   {"telegram_status", "off"}, {"whats_new_seen_id", nullptr}};
  return d;
}

// Only the three final states are closed. "planned", "in_development" and "beta" still count
// towards the open request limit, and so does an entry without a status.
bool isOpen(const Json& feedback) {
  const std::string status = feedback.value("status", "received");
  return status != "released" && status != "declined" && status != "duplicate";
}

Json roadmapJson(const DemoRoadmapItem& item) {
  return {{"id", item.id},         {"title", item.title},     {"status", item.status},
          {"category", item.category}, {"vote_count", item.votes}, {"has_voted", item.voted},
          {"is_following", item.following}};
}

Json commentJson(const DemoComment& c) {
  return {{"id", c.id}, {"author", c.author}, {"body", c.body}, {"is_mine", c.mine}, {"from_team", c.team},
          {"created_at", c.createdAt}};
}

Json announcementJson(const DemoAnnouncement& a) {
  // Starts as an object so that an announcement without reactions sends {} and not null.
  Json reactions = Json::object();
  for (const auto& [name, count] : a.reactions) reactions[name] = count;
  return {{"id", a.id},
          {"title", a.title},
          {"body", a.body},
          {"category", a.category},
          {"published_at", a.publishedAt},
          {"version", a.version.empty() ? Json(nullptr) : Json(a.version)},
          {"reactions", reactions},
          {"my_reaction", a.myReaction.empty() ? Json(nullptr) : Json(a.myReaction)}};
}

// Splits at slashes and drops empty parts, so the leading slash adds nothing:
// "/engagement/roadmap/rm-eq/vote" gives four parts with the id at index 2. The handlers depend on
// these positions.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // start may equal the size after a trailing slash; find() then returns npos, no part is added
  // and the loop ends.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The pointer leads into the account's own vector, so changes through it last. It holds as long as
// the vector keeps its size, which no handler here alters.
DemoRoadmapItem* findItem(DemoEngagement& d, const std::string& id) {
  auto it = std::find_if(d.roadmap.begin(), d.roadmap.end(), [&id](const auto& item) { return item.id == id; });
  return it == d.roadmap.end() ? nullptr : &*it;
}

DemoAnnouncement* findAnnouncement(DemoEngagement& d, const std::string& id) {
  auto it = std::find_if(d.announcements.begin(), d.announcements.end(), [&id](const auto& a) { return a.id == id; });
  return it == d.announcements.end() ? nullptr : &*it;
}

bool parentExists(DemoEngagement& d, const std::string& segment, const std::string& id) {
  // Each segment other than "roadmap" is looked up as an announcement. That suffices because
  // comments() is reached only from the roadmap and announcement routes.
  return segment == "roadmap" ? findItem(d, id) != nullptr : findAnnouncement(d, id) != nullptr;
}

// The comment endpoints of both targets: "<segment>/<parent>/comments[/<comment>]".
DevResponse comments(DemoEngagement& d, const DevRequest& request, const std::vector<std::string>& parts) {
  // parts: "engagement", segment, parent, "comments"[, comment id]
  if (parts.size() < 4 || parts[3] != "comments" || !parentExists(d, parts[1], parts[2])) return refusal(404, "Not found");
  // Creates an empty list for a parent without comments. As the parent was checked first, unknown
  // ids add no keys to the map.
  auto& list = d.comments[parts[1] + "/" + parts[2]];
  if (request.method == "GET" && parts.size() == 4) {
    Json items = Json::array();
    for (const auto& c : list) items.push_back(commentJson(c));
    return jsonAnswer(200, {{"items", items}});
  }
  if (request.method == "POST" && parts.size() == 4) {
    auto body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("body") || !body["body"].is_string() ||
        body["body"].get<std::string>().empty()) {
      return refusal(422, "A comment needs a body");
    }
    const auto now = std::chrono::steady_clock::now();
    // Expired times have to go before the count below, or old comments would keep blocking new
    // ones.
    std::erase_if(d.commentTimes, [now](auto at) { return now - at >= std::chrono::hours(1); });
    if (d.commentTimes.size() >= kCommentsPerHour) {
      // The limit lifts when the oldest comment turns one hour old. If it was written 50 minutes
      // ago, retry-after is 600. The cast drops fractions of a second, so the last moment would
      // give 0; the lower bound turns that into 1.
      const auto wait = std::chrono::duration_cast<std::chrono::seconds>(d.commentTimes.front() + std::chrono::hours(1) - now);
      DevResponse limited = refusal(429, "Too many comments");
      limited.headers["retry-after"] = std::to_string(std::max<std::int64_t>(1, wait.count()));
      return limited;
    }
    // Recorded only for accepted comments: invalid or refused attempts neither use up the
    // allowance nor lengthen the wait.
    d.commentTimes.push_back(now);
    DemoComment comment{"c-new-" + std::to_string(d.nextId++), "You", body["body"].get<std::string>(), true, false,
                        utcNow()};
    list.push_back(comment);
    return jsonAnswer(201, commentJson(comment));
  }
  // commentTimes is left alone here, so deleting a comment does not free a place in the hourly
  // limit.
  if (request.method == "DELETE" && parts.size() == 5) {
    auto it = std::find_if(list.begin(), list.end(), [&parts](const auto& c) { return c.id == parts[4]; });
    if (it == list.end()) return refusal(404, "Not found");
    // An unknown id has already been answered with 404; 403 means that the comment exists but
    // belongs to someone else.
    if (!it->mine) return refusal(403, "Not your comment");
    list.erase(it);
    return DevResponse(204, "");
  }
  return refusal(404, "Not found");
}

// Handles everything below one roadmap item. Comment paths go first, because deleting a comment
// has five parts and would fail the length check that follows.
DevResponse roadmapChange(DemoEngagement& d, const DevRequest& request, const std::vector<std::string>& parts) {
  // parts: "engagement", "roadmap", id, "vote" | "follow" | "comments"...
  if (parts.size() >= 4 && parts[3] == "comments") return comments(d, request, parts);
  if (parts.size() != 4) return refusal(404, "Not found");
  DemoRoadmapItem* item = findItem(d, parts[2]);
  if (!item) return refusal(404, "Not found");
  const bool on = request.method == "POST";
  if (parts[3] == "vote") {
    // The count moves only when the state changes, so repeating a request is harmless. rm-lyrics
    // starts voted with 3: a DELETE gives 2, a second DELETE leaves 2, and a POST brings back 3.
    if (item->voted != on) item->votes += on ? 1 : -1;
    item->voted = on;
    // A vote also follows the item. Taking the vote back leaves the follow in place; that has its
    // own endpoint.
    if (on) item->following = true;
    return DevResponse(204, "");
  }
  if (parts[3] == "follow") {
    item->following = on;
    return DevResponse(204, "");
  }
  return refusal(404, "Not found");
}

// One minor version above the build's own: "1.0.0" gives "1.1.0".
std::string nextMinorVersion(const std::string& version) {
  // The version is split at the dots and filled up with "0" to three parts, so parts[1] exists
  // below: "1.4" becomes 1, 4, 0 and gives "1.5.0".
  std::vector<std::string> parts;
  std::istringstream in(version);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  while (parts.size() < 3) parts.push_back("0");
  int minor = 0;
  // stoi throws on text that does not start with a number or is too large. minor then stays 0, so
  // "1.x.0" gives "1.1.0".
  try {
    minor = std::stoi(parts[1]);
  } catch (...) {
  }
  return parts[0] + "." + std::to_string(minor + 1) + ".0";
}

// The newest release, as `DevSwitches::latestRelease` chooses it.
Json latestReleaseAnswer(const std::string& choice) {
  // Any other choice means that there is no newer release; the endpoint then answers 200 with a
  // JSON null body.
  if (choice != "offered" && choice != "forced" && choice != "forced-no-link") return nullptr;
  const std::string next = nextMinorVersion(CORVANTA_DEV_CLIENT_VERSION);
  Json release = {{"version", next},
                  {"platform", "linux"},
                  {"title", "Corvanta " + next},
                  {"body", "Faster start with a large library, and the tray menu remembers the last chat."},
                  {"download_url", std::string(CORVANTA_DEV_SITE_ORIGIN) + "/download"},
                  {"min_supported_version", nullptr},
                  {"nudge_below", nullptr}};
  // Both forced choices raise the minimum to the offered version. That is one minor version above
  // the build's own, so the running build falls below it.
  if (choice != "offered") release["min_supported_version"] = next;
  // Leaves the client with a required update and no address to fetch it from.
  if (choice == "forced-no-link") release["download_url"] = nullptr;
  return release;
}

}  // namespace

void registerEngagementRoutes(DevService& service, DevServiceState& state) {
  // Held by a shared_ptr because the handlers keep using the map after this function returns; each
  // wrapper holds its own copy of the pointer.
  auto accounts = std::make_shared<std::map<std::string, DemoEngagement>>();
  // Turns a handler that works on DemoEngagement into one that state.forUser() accepts. state is
  // captured by reference and used again by the release route, so it has to outlive the service.
  auto withDemo = [&state, accounts](std::function<DevResponse(const DevRequest&, DemoEngagement&)> handler) {
    return state.forUser([accounts, handler](const DevRequest& request, DevUserData& account) {
      auto it = accounts->find(account.user.id);
      // The lookup comes first so that the demo data is built once per account and not on every
      // request. The reference handed to the handler stays valid when other accounts are added, as
      // std::map does not move its entries.
      if (it == accounts->end()) it = accounts->emplace(account.user.id, makeDemoEngagement()).first;
      return handler(request, it->second);
    });
  };

  service.route("GET", "/engagement/feedback", withDemo([](const DevRequest&, DemoEngagement& d) {
    // Computed on each request, except for published, which is fixed at 1. For the starting data
    // this gives total 3, in_review 1, released 1 and votes 5. fb-1 is "planned" and so raises
    // only the total.
    Json impact = {{"total", d.feedback.size()}, {"in_review", 0}, {"released", 0}, {"published", 1}, {"votes", 0}};
    for (const auto& f : d.feedback) {
      const std::string status = f.value("status", "received");
      if (status == "reviewing" || status == "received") impact["in_review"] = impact["in_review"].get<int>() + 1;
      if (status == "released") impact["released"] = impact["released"].get<int>() + 1;
    }
    for (const auto& item : d.roadmap) {
      if (item.voted) impact["votes"] = impact["votes"].get<int>() + 1;
    }
    return jsonAnswer(200, {{"impact", impact}, {"items", d.feedback}});
  }));
  service.route("POST", "/engagement/feedback", withDemo([](const DevRequest& request, DemoEngagement& d) {
    auto body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("body") || !body["body"].is_string()) return refusal(422, "Invalid feedback");
    // Only open requests count, so the limit eases when one is closed, not with time.
    const auto open = std::count_if(d.feedback.begin(), d.feedback.end(), [](const Json& f) { return isOpen(f); });
    if (static_cast<std::size_t>(open) >= kOpenRequestLimit) return refusal(409, "Too many open requests");
    Json created = {{"id", "fb-new-" + std::to_string(d.nextId++)},
                    {"kind", body.value("kind", "feedback")},
                    {"body", body["body"]},
                    {"status", "received"},
                    {"created_at", utcNow()},
                    {"status_changed_at", utcNow()}};
    // New requests go to the front, so the client sees its latest one first.
    d.feedback.insert(d.feedback.begin(), created);
    return jsonAnswer(201, created);
  }));

  service.route("GET", "/engagement/notifications", withDemo([](const DevRequest&, DemoEngagement& d) {
    std::int64_t unread = 0;
    // An entry without is_unread counts as read.
    for (const auto& n : d.notifications) unread += n.value("is_unread", false) ? 1 : 0;
    return jsonAnswer(200, {{"items", d.notifications}, {"fetched_at", utcNow()}, {"unread_count", unread}});
  }));
  service.route("POST", "/engagement/notifications/read", withDemo([](const DevRequest& request, DemoEngagement& d) {
    auto body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("read_through") || !body["read_through"].is_string()) {
      return refusal(422, "read_through is required");
    }
    // Broadcasts are marked by id and the other kinds by time. A read_through later than a
    // broadcast does not mark it; its id must be in broadcast_ids. Entries there that are not
    // strings are skipped.
    std::set<std::string> broadcasts;
    if (body.contains("broadcast_ids") && body["broadcast_ids"].is_array()) {
      for (const auto& id : body["broadcast_ids"]) {
        if (id.is_string()) broadcasts.insert(id.get<std::string>());
      }
    }
    const std::string through = body["read_through"].get<std::string>();
    for (auto& n : d.notifications) {
      const std::string id = n.value("id", "");
      const bool broadcast = n.value("kind", "") == "broadcast";
      // The text after the last colon, or the whole id when it has none: a broadcast id ending in
      // ":spring" gives "spring", and "n-media" stays as it is.
      const std::string tail = id.substr(id.rfind(':') == std::string::npos ? 0 : id.rfind(':') + 1);
      // ISO texts of one form compare as times.
      if (broadcast ? broadcasts.count(tail) > 0 : n.value("created_at", "") <= through) n["is_unread"] = false;
    }
    d.readBroadcasts.insert(broadcasts.begin(), broadcasts.end());
    return DevResponse(204, "");
  }));
  service.route("POST", "/engagement/notifications/broadcasts/*", withDemo([](const DevRequest& request, DemoEngagement& d) {
    auto parts = splitPath(request.path);  // engagement, notifications, broadcasts, id, read
    if (parts.size() != 5 || parts[4] != "read") return refusal(404, "Not found");
    for (auto& n : d.notifications) {
      const std::string id = n.value("id", "");
      // Without a colon rfind() returns npos, and npos + 1 wraps to 0, so the whole id is
      // compared. An id that matches nothing still gets 204.
      if (n.value("kind", "") == "broadcast" && id.substr(id.rfind(':') + 1) == parts[3]) n["is_unread"] = false;
    }
    d.readBroadcasts.insert(parts[3]);
    return DevResponse(204, "");
  }));

  service.route("GET", "/engagement/roadmap", withDemo([](const DevRequest& request, DemoEngagement& d) {
    const std::string sort = queryOr(request, "sort", "updated");
    const std::string category = queryOr(request, "category");
    // Copies, because the sorting below must not disturb d.roadmap: its own order is the "updated"
    // order, which is also what an unknown sort value gets.
    std::vector<DemoRoadmapItem> items;
    for (const auto& item : d.roadmap) {
      if (category.empty() || item.category == category) items.push_back(item);
    }
    if (sort == "top" || sort == "trending") {
      // "top" and "trending" give the same order here. The stable sort keeps items with equal
      // votes in their "updated" order. At the start rm-share-clip leads with 42.
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.votes > b.votes; });
    } else if (sort == "newest") {
      // Simply the reverse of the stored order, so rm-other-scrobble comes first.
      std::reverse(items.begin(), items.end());
    }
    Json list = Json::array();
    for (const auto& item : items) list.push_back(roadmapJson(item));
    return jsonAnswer(200, {{"items", list}});
  }));
  service.route("GET", "/engagement/roadmap/search", withDemo([](const DevRequest& request, DemoEngagement& d) {
    // Any word of the query in the title: a first line such as "lyrics in the player please" finds
    // requests both released and still open.
    std::vector<std::string> words;
    // Query and titles both go through asciiLower() so that they compare alike. Words under three
    // characters are dropped: "lyrics in the player" searches for "lyrics", "the" and "player".
    std::istringstream query(asciiLower(queryOr(request, "q")));
    for (std::string word; query >> word;)
      if (word.size() >= 3) words.push_back(word);
    Json list = Json::array();
    for (const auto& item : d.roadmap) {
      const std::string title = asciiLower(item.title);
      bool found = false;
      // Matches inside words too: "art" finds "Smart playlists by rules" and "Faster start with a
      // large library". With no usable word nothing is found, and the list is empty rather than
      // complete.
      for (const auto& word : words) found = found || title.find(word) != std::string::npos;
      if (found) list.push_back(roadmapJson(item));
    }
    return jsonAnswer(200, {{"items", list}});
  }));
  // GET is registered for the comment lists; POST and DELETE serve comments as well as votes and
  // follows.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    service.route(method, "/engagement/roadmap/*", withDemo([](const DevRequest& request, DemoEngagement& d) {
      return roadmapChange(d, request, splitPath(request.path));
    }));
  }

  service.route("GET", "/engagement/announcements", withDemo([](const DevRequest&, DemoEngagement& d) {
    Json list = Json::array();
    for (const auto& a : d.announcements) list.push_back(announcementJson(a));
    return jsonAnswer(200, {{"items", list}});
  }));
  // PUT is there for the reaction alone; the other three methods serve the comments.
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    service.route(method, "/engagement/announcements/*", withDemo([](const DevRequest& request, DemoEngagement& d) {
      auto parts = splitPath(request.path);  // engagement, announcements, id, "reaction" | "comments"...
      if (parts.size() >= 4 && parts[3] == "comments") return comments(d, request, parts);
      if (request.method != "PUT" || parts.size() != 4 || parts[3] != "reaction") return refusal(404, "Not found");
      DemoAnnouncement* a = findAnnouncement(d, parts[2]);
      if (!a) return refusal(404, "Not found");
      auto body = Json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("reaction")) return refusal(422, "reaction is required");
      const Json& reaction = body["reaction"];
      // null is a valid value and removes the reaction; the key itself must be present.
      if (!reaction.is_null() && !(reaction == "loved" || reaction == "good" || reaction == "problem")) {
        return refusal(422, "Unknown reaction");
      }
      // The old reaction is taken off before the new one is added, so a user counts once. On
      // an-1-0, "good" turns loved 12 and good 4 into 11 and 5, and sending the same value again
      // changes nothing. A count that reaches 0 is erased, so the answer does not list it.
      if (!a->myReaction.empty() && --a->reactions[a->myReaction] <= 0) a->reactions.erase(a->myReaction);
      a->myReaction = reaction.is_null() ? "" : reaction.get<std::string>();
      if (!a->myReaction.empty()) ++a->reactions[a->myReaction];
      return DevResponse(204, "");
    }));
  }

  service.route("GET", "/engagement/preferences", withDemo([](const DevRequest&, DemoEngagement& d) {
    // Has to run before the answer is built, or the client would still read "waiting" after the
    // delay has passed.
    settleTelegramStatus(d);
    return jsonAnswer(200, d.preferences);
  }));
  service.route("PATCH", "/engagement/preferences", withDemo([](const DevRequest& request, DemoEngagement& d) {
    auto body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(422, "The body must be a JSON object");
    // The whole body is checked before anything is stored, so one bad entry leaves every
    // preference as it was.
    for (const auto& [key, value] : body.items()) {
      const bool flag = key == "product_updates" || key == "request_updates" || key == "telegram_messages";
      // The flags take only booleans, and whats_new_seen_id takes a string or null. Every other
      // key is refused, among them channel_updates and telegram_status, although GET returns them.
      if (flag ? !value.is_boolean() : key != "whats_new_seen_id" || !(value.is_string() || value.is_null())) {
        return refusal(422, "Invalid value for " + key);
      }
    }
    for (const auto& [key, value] : body.items()) d.preferences[key] = value;
    // Switching on starts the wait that settleTelegramStatus() ends, and sending true again starts
    // it anew. Switching off clears the start time, so a pending wait cannot turn the status to
    // "on" later.
    if (body.contains("telegram_messages")) {
      const bool on = body["telegram_messages"].get<bool>();
      d.preferences["telegram_status"] = on ? "waiting" : "off";
      if (on) {
        d.telegramWaitingSince = std::chrono::steady_clock::now();
      } else {
        d.telegramWaitingSince.reset();
      }
    }
    return jsonAnswer(200, d.preferences);
  }));

  service.route("GET", "/engagement/interests", withDemo([](const DevRequest&, DemoEngagement& d) {
    // A set becomes a sorted JSON array; with no registrations it is [].
    return jsonAnswer(200, Json(d.interests));
  }));
  service.route("POST", "/engagement/interests", withDemo([](const DevRequest& request, DemoEngagement& d) {
    auto body = Json::parse(request.body, nullptr, false);
    // value() throws on anything but an object, hence the check. A missing key gives null, which
    // equals neither platform and ends in 422.
    const Json key = body.is_object() ? body.value("feature_key", Json()) : Json();
    if (key != "windows" && key != "ios") return refusal(422, "Unknown platform");
    // The comparison above leaves only two strings, so get() cannot fail. Registering twice keeps
    // a single entry.
    d.interests.insert(key.get<std::string>());
    return DevResponse(204, "");
  }));

  // Not wrapped in withDemo(), as the answer is the same for every account. The switch is read on
  // each request, so a change to it shows in the next answer.
  service.route("GET", "/engagement/releases/latest", [&state](const DevRequest&) {
    return jsonAnswer(200, latestReleaseAnswer(state.switches.latestRelease));
  });
}

}  // namespace corvanta::dev
