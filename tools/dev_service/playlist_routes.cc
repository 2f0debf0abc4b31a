// The stand-in service's playlists: a store per account, seeded with one audio and one video
// playlist of demo media and a partner playlist shared with the demo partner (joined, with her
// entries, reactions and a long activity feed, the newest of it unseen), with entries, reactions,
// memberships and an activity feed. An accepted partner invite joins the list. Sending a playlist
// and archiving entries only count.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/partner_routes.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

// A namespace of their own keeps these helpers apart from the other route files' when the build
// compiles several of them as one unit.
namespace playlist_routes {
namespace {

using Json = nlohmann::json;

// Keeps playlists in memory, one store per account, and answers the requests that list, fill,
// reorder and page through them. A request passes through withStore, where storeOf finds the
// account's store, seeding it on first use and adding playlists from accepted invites;
// playlistRequest then splits the paths below a single playlist. Entries hold only media ids, and
// titles and lengths are looked up in the account's library when an answer is built. The find and
// add helpers return pointers or references into vectors, which must not be used once that vector
// has changed.
struct DevPlaylistEntry {
  std::string id;
  std::string mediaId;
  std::string addedAt;
  bool archived = false;
  std::optional<std::string> myEmoji;
};

// Events are appended with rising seq and never reordered, which the feed's paging relies on. The
// numbers are shared by the playlists of one store, so a single playlist's feed can have gaps.
struct DevPlaylistEvent {
  std::int64_t seq = 0;
  std::string type;
  std::string createdAt;
  std::optional<std::string> mediaId;
  Json payload = Json::object();
  std::string actor;  // the partner's name; empty for the account itself
  bool unseen = false;
};

// An entry's position is its place in the entries vector and is not stored anywhere else.
// partnerJoined separates an "active" partner playlist from a "pending" one.
struct DevPlaylist {
  std::string id;
  std::string name;
  std::string kind;  // "audio" or "video"
  bool partner = false;
  std::int64_t partnerChatId = 0;
  bool partnerJoined = false;
  bool viewerIsOwner = true;
  bool archiveToSaved = false;
  std::string updatedAt;
  std::vector<DevPlaylistEntry> entries;
  std::vector<DevPlaylistEvent> events;
};

// The counters only go up, so the id of a deleted playlist or entry is not given out again. Ids
// are unique within one account's store, not across accounts.
struct DevPlaylistStore {
  std::vector<DevPlaylist> playlists;
  int nextPlaylist = 1;
  int nextEntry = 1;
  std::int64_t nextSeq = 1;
};

using PlaylistStores = std::map<std::string, DevPlaylistStore>;  // by user id

constexpr std::size_t kMaxNameLength = 120;

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so "é", stored as C3
// A9, counts once. The name limit thus treats Persian and English letters alike.
std::size_t codePoints(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Text made up of blanks gives an empty string, which checkName then refuses. For " ab " the first
// kept index is 1 and the last 2, so the length is 2 - 1 + 1 = 2.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

// Appends to the feed and moves updatedAt forward, so a change recorded here also shows as the
// playlist's latest update. An empty actor stands for the account itself.
void recordEvent(DevPlaylistStore& store, DevPlaylist& playlist, std::string type,
                 std::optional<std::string> mediaId = std::nullopt, Json payload = Json::object(),
                 std::string actor = {}, bool unseen = false) {
  playlist.events.push_back({store.nextSeq++, std::move(type), utcNow(), std::move(mediaId), std::move(payload),
                             std::move(actor), unseen});
  playlist.updatedAt = utcNow();
}

// Adds `mediaId` unless it is there already; the new entry, or null.
const DevPlaylistEntry* addEntry(DevPlaylistStore& store, DevPlaylist& playlist, const std::string& mediaId) {
  for (const auto& entry : playlist.entries) {
    if (entry.mediaId == mediaId) return nullptr;
  }
  playlist.entries.push_back({"e" + std::to_string(store.nextEntry++), mediaId, utcNow(), false, std::nullopt});
  recordEvent(store, playlist, "item_added", mediaId);
  // Points into the vector, so it holds only until the playlist's entries change again.
  return &playlist.entries.back();
}

// The playlist is stored first and the event recorded on the stored copy. The returned reference
// is good until another playlist is added or removed.
DevPlaylist& newPlaylist(DevPlaylistStore& store, std::string name, std::string kind) {
  DevPlaylist playlist;
  playlist.id = "p" + std::to_string(store.nextPlaylist++);
  playlist.name = std::move(name);
  playlist.kind = std::move(kind);
  store.playlists.push_back(std::move(playlist));
  recordEvent(store, store.playlists.back(), "playlist_created");
  return store.playlists.back();
}

// The demo partner's playlist: she joined, filled it and reacted, and her latest doings are unseen.
void seedPartnerPlaylist(DevPlaylistStore& store, const DevUserData& account) {
  // This reference stays valid throughout, because no other playlist is added below.
  DevPlaylist& playlist = newPlaylist(store, "Us two", "audio");
  playlist.partner = true;
  playlist.partnerChatId = kDemoPartnerChatId;
  playlist.partnerJoined = true;
  recordEvent(store, playlist, "partner_joined", std::nullopt, Json::object(), kDemoPartnerName);
  std::vector<std::string> audio;
  for (const auto& m : account.library.media) {
    if (m.kind == "audio") audio.push_back(m.id);
  }
  // Enough activity for the feed to page back.
  for (int round = 0; round < 6; ++round) {
    // With twelve or more audio items, the six rounds make 72 events. Together with the creation
    // and the joining that is 74, more than the feed's default page of 50.
    for (std::size_t i = 0; i < audio.size() && i < 12; ++i) {
      // Alternates by item and by round: in round 0 items 0, 2 and 4 are the partner's, in round 1
      // items 1, 3 and 5. Over the rounds each item therefore has events from both people.
      const bool hers = (i + round) % 2 == 0;
      const std::string& mediaId = audio[i];
      if (round == 0) {
        // Added directly, because addEntry would also record an event in the account's own name.
        playlist.entries.push_back({"e" + std::to_string(store.nextEntry++), mediaId, utcNow(), false, std::nullopt});
        recordEvent(store, playlist, "item_added", mediaId, Json::object(), hers ? kDemoPartnerName : "");
      } else {
        recordEvent(store, playlist, "item_reacted", mediaId, {{"emoji", round % 2 == 1 ? "🔥" : "❤️"}},
                    hers ? kDemoPartnerName : "");
      }
    }
  }
  // Marks the newest three events as the partner's and unseen. If the library has no audio, only
  // two events exist; the unsigned subtraction then wraps to a huge number and the loop does not
  // run.
  for (std::size_t i = playlist.events.size() - 3; i < playlist.events.size(); ++i) {
    playlist.events[i].actor = kDemoPartnerName;
    playlist.events[i].unseen = true;
  }
}

// Accepted invites join the list as partner playlists of their owner.
void joinAcceptedInvites(DevPlaylistStore& store, const DevUserData& account) {
  for (const auto& invite : account.partner.invites) {
    if (!invite.accepted) continue;
    // Runs on every playlist request, so an invite whose playlist is already in the list must be
    // recognised by id; otherwise it would be added again each time.
    const bool listed = std::any_of(store.playlists.begin(), store.playlists.end(),
                                    [&](const DevPlaylist& p) { return p.id == invite.playlistId; });
    if (listed) continue;
    DevPlaylist playlist;
    playlist.id = invite.playlistId;
    playlist.name = invite.name;
    playlist.kind = "audio";
    playlist.partner = true;
    playlist.partnerChatId = invite.chatId;
    playlist.partnerJoined = true;
    // Makes the playlist the inviter's, which also means the account's own attempt to invite to it
    // gets 409.
    playlist.viewerIsOwner = false;
    store.playlists.push_back(std::move(playlist));
    // The creation is credited to the inviter, while the joining below has no actor and so reads
    // as the account's own act.
    recordEvent(store, store.playlists.back(), "playlist_created", std::nullopt, {{"seed_count", 0}}, invite.ownerName);
    recordEvent(store, store.playlists.back(), "partner_joined");
  }
}

// try_emplace both finds the store and tells whether it is new, so seeding happens once per user
// id. The stores live in a map, where adding another account does not move existing ones.
DevPlaylistStore& storeOf(PlaylistStores& stores, const DevUserData& account) {
  auto [it, made] = stores.try_emplace(account.user.id);
  if (!made) {
    // An invite accepted since the last request takes effect here.
    joinAcceptedInvites(it->second, account);
    return it->second;
  }
  DevPlaylistStore& store = it->second;
  newPlaylist(store, "Evening mix", "audio");
  newPlaylist(store, "Live clips", "video");
  std::size_t audio = 0;
  for (const auto& m : account.library.media) {
    if (m.kind == "video") {
      // The playlists are reached by index, 0 for the audio one and 1 for the video one, because a
      // reference from the first newPlaylist call could be invalidated by the second.
      addEntry(store, store.playlists[1], m.id);
    } else if (audio < 6) {
      // Only the first six items that are not videos go in; the videos all go to the other
      // playlist.
      addEntry(store, store.playlists[0], m.id);
      ++audio;
    }
  }
  seedPartnerPlaylist(store, account);
  joinAcceptedInvites(store, account);
  return store;
}

// Null when there is no such id. The pointer leads into the playlists vector, so it must not be
// kept across adding or deleting a playlist.
DevPlaylist* findPlaylist(DevPlaylistStore& store, const std::string& id) {
  for (auto& playlist : store.playlists) {
    if (playlist.id == id) return &playlist;
  }
  return nullptr;
}

DevPlaylistEntry* findEntry(DevPlaylist& playlist, const std::string& id) {
  for (auto& entry : playlist.entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Totals are worked out afresh from the entries. An entry whose media is not in the library adds
// no seconds but still counts as an item, and its id may be among the four covers, which are the
// first entries in order.
Json playlistJson(const DevPlaylist& p, const DevUserData& account) {
  std::int64_t seconds = 0;
  Json covers = Json::array();
  for (const auto& entry : p.entries) {
    if (const DemoMedia* m = findMedia(account.library, entry.mediaId)) seconds += m->durationSeconds;
    if (covers.size() < 4) covers.push_back(entry.mediaId);
  }
  Json json = {{"id", p.id},
               {"name", p.name},
               {"item_count", p.entries.size()},
               {"kind", p.kind},
               {"type", p.partner ? "partner" : "private"},
               {"total_duration_seconds", seconds},
               {"cover_media_ids", covers},
               {"updated_at", p.updatedAt},
               {"viewer_is_owner", p.viewerIsOwner},
               {"unseen_count", 0},
               {"unseen_event_count", std::count_if(p.events.begin(), p.events.end(),
                                                    [](const DevPlaylistEvent& e) { return e.unseen; })},
               {"archive_to_saved", p.archiveToSaved}};
  // These keys appear only on partner playlists, so a client cannot rely on them elsewhere. The
  // display name is the title of the partner's chat in the library.
  if (p.partner) {
    json["partner_status"] = p.partnerJoined ? "active" : "pending";
    json["partner_chat_id"] = p.partnerChatId;
    json["partner_display_name"] = sourceTitleOf(account.library, p.partnerChatId);
  }
  return json;
}

// The caller passes the position, counted from 0, because an entry does not know its own place.
Json entryJson(const DevPlaylistEntry& entry, std::size_t position, const DevUserData& account) {
  Json json = {{"id", entry.id},
               {"position", position},
               {"is_available", true},
               {"added_by_partner", false},
               {"added_at", entry.addedAt},
               {"is_archived", entry.archived},
               {"reactions", Json::array()}};
  if (entry.myEmoji) json["reactions"].push_back({{"emoji", *entry.myEmoji}, {"mine", true}});
  if (const DemoMedia* m = findMedia(account.library, entry.mediaId)) {
    const std::string source = sourceTitleOf(account.library, m->chatId);
    json["media"] = mediaJson(*m, source);
    json["source_chat_id"] = m->chatId;
    json["source_title"] = source;
  } else {
    // An entry whose media is not in the library is still listed, without a "media" key and with a
    // reason, so the count and the positions keep matching the stored list.
    json["is_available"] = false;
    json["unavailable_reason"] = "message_gone";
  }
  return json;
}

// An empty actor is shown as "You" and sets the viewer flag, which lets a client recognise its own
// events without comparing names. If the media is no longer found, the event stays and only its
// "media" key is left out.
Json eventJson(const DevPlaylistEvent& event, const DevUserData& account) {
  Json json = {{"id", "ev" + std::to_string(event.seq)},
               {"seq", event.seq},
               {"type", event.type},
               {"actor_display_name", event.actor.empty() ? "You" : event.actor},
               {"actor_is_viewer", event.actor.empty()},
               {"created_at", event.createdAt},
               {"unseen", event.unseen},
               {"payload", event.payload}};
  if (event.mediaId) {
    if (const DemoMedia* m = findMedia(account.library, *event.mediaId)) {
      json["media"] = mediaJson(*m, sourceTitleOf(account.library, m->chatId));
    }
  }
  return json;
}

// A missing or malformed body becomes a discarded value instead of an exception. Callers must
// check is_object() before looking for keys.
Json bodyOf(const DevRequest& request) { return Json::parse(request.body, nullptr, false); }

// All or nothing: one element that is not a string rejects the whole list. An empty array is valid
// and gives an empty list, which is different from no value.
std::optional<std::vector<std::string>> textsOf(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& v : body[key]) {
    if (!v.is_string()) return std::nullopt;
    texts.push_back(v.get<std::string>());
  }
  return texts;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are dropped, so "a,,b," gives "a" and "b". After a trailing comma start equals the
  // size; the comparison allows that pass, which finds no further comma and ends the loop.
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const auto end = comma == std::string::npos ? text.size() : comma;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// A valid name from the body's "name", or the refusal to answer.
std::optional<DevResponse> checkName(const Json& body, std::string& name) {
  if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return refusal(422, "name is required");
  name = trimmed(body["name"].get<std::string>());
  // Measured after trimming and in characters, not bytes. The caller receives the trimmed name, so
  // that is what gets stored.
  const std::size_t length = codePoints(name);
  if (length < 1 || length > kMaxNameLength) return refusal(422, "The name must be 1 to 120 characters long");
  return std::nullopt;
}

// Negative offsets become 0 and the limit is held between 1 and 500. "total" counts the full list,
// not the page: 450 entries with offset 400 give 50 items and a total of 450, and an offset past
// the end gives an empty page. The number paired with an entry is its position in its own
// playlist.
Json entriesPage(const DevRequest& request, const std::vector<std::pair<const DevPlaylistEntry*, std::size_t>>& all,
                 const DevUserData& account) {
  const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(0, intOr(request, "offset", 0)));
  const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 200), 1, 500));
  Json items = Json::array();
  for (std::size_t i = offset; i < all.size() && items.size() < limit; ++i) {
    items.push_back(entryJson(*all[i].first, all[i].second, account));
  }
  return {{"items", items}, {"total", all.size()}};
}

// Files `mediaIds` into `playlist`: {"items", "skipped"} as the batch and forward requests answer.
Json fileMedia(DevPlaylistStore& store, DevPlaylist& playlist, const std::vector<std::string>& mediaIds,
               const DevUserData& account) {
  Json items = Json::array();
  Json skipped = Json::array();
  // Each id ends up in exactly one of the two lists. An id repeated within the same request is
  // added the first time and skipped as already present the second.
  for (const auto& id : mediaIds) {
    const DemoMedia* m = findMedia(account.library, id);
    if (!m) {
      skipped.push_back({{"media_id", id}, {"reason", "media_not_found"}});
    } else if (m->kind != playlist.kind) {
      skipped.push_back({{"media_id", id}, {"reason", "media_kind_mismatch"}});
    } else if (const DevPlaylistEntry* entry = addEntry(store, playlist, id)) {
      // A new entry goes to the end, so its position is the size minus one. The pointer is used
      // before the next id can move the vector.
      items.push_back(entryJson(*entry, playlist.entries.size() - 1, account));
    } else {
      skipped.push_back({{"media_id", id}, {"reason", "already_in_playlist"}});
    }
  }
  return {{"items", items}, {"skipped", skipped}};
}

// Pages like entriesPage, but with a default and a ceiling of 100.
DevResponse listPlaylists(const DevRequest& request, DevPlaylistStore& store, const DevUserData& account) {
  const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(0, intOr(request, "offset", 0)));
  const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 100), 1, 100));
  Json items = Json::array();
  for (std::size_t i = offset; i < store.playlists.size() && items.size() < limit; ++i) {
    items.push_back(playlistJson(store.playlists[i], account));
  }
  return jsonAnswer(200, {{"items", items}, {"total", store.playlists.size()}});
}

DevResponse createPlaylist(const DevRequest& request, DevPlaylistStore& store, const DevUserData& account,
                           bool partner) {
  const Json body = bodyOf(request);
  std::string name;
  // Also turns away a body that is not an object, which the body.value calls below depend on. The
  // refusals all come before newPlaylist, so a refused request leaves no playlist behind and uses
  // up no id.
  if (auto refused = checkName(body, name)) return *refused;
  const std::string kind = body.value("kind", "audio") == "video" ? "video" : "audio";
  if (partner && !(body.contains("partner_chat_id") && body["partner_chat_id"].is_number_integer())) {
    return refusal(422, "partner_chat_id is required");
  }
  DevPlaylist& playlist = newPlaylist(store, name, kind);
  if (partner) {
    playlist.partner = true;
    playlist.partnerChatId = body["partner_chat_id"].get<std::int64_t>();
    // The outcome of filing is not reported: unknown ids, wrong kinds and duplicates are passed
    // over and the playlist is still created. partnerJoined remains false, so it shows as
    // "pending".
    if (auto ids = textsOf(body, "media_ids")) fileMedia(store, playlist, *ids, account);
  } else {
    playlist.archiveToSaved = body.value("archive_to_saved", false);
  }
  return jsonAnswer(201, playlistJson(playlist, account));
}

DevResponse memberships(const DevRequest& request, DevPlaylistStore& store) {
  const std::string mediaId = queryOr(request, "media_id");
  Json items = Json::array();
  for (const auto& playlist : store.playlists) {
    for (const auto& entry : playlist.entries) {
      // addEntry refuses duplicates, so a playlist contributes at most one item here.
      if (entry.mediaId == mediaId) items.push_back({{"playlist_id", playlist.id}, {"item_id", entry.id}});
    }
  }
  return jsonAnswer(200, {{"items", items}});
}

DevResponse membershipCounts(const DevRequest& request, DevPlaylistStore& store) {
  Json counts = Json::object();
  for (const auto& mediaId : splitList(queryOr(request, "media_ids"))) {
    std::int64_t count = 0;
    for (const auto& playlist : store.playlists) {
      // Adds 1 for a playlist that holds the media and 0 for one that does not. An id found
      // nowhere still appears in the answer with 0.
      count += std::any_of(playlist.entries.begin(), playlist.entries.end(),
                           [&](const DevPlaylistEntry& e) { return e.mediaId == mediaId; });
    }
    counts[mediaId] = count;
  }
  return jsonAnswer(200, {{"counts", counts}});
}

DevResponse mergedItems(const DevRequest& request, DevPlaylistStore& store, const DevUserData& account) {
  std::vector<std::pair<const DevPlaylistEntry*, std::size_t>> all;
  std::set<std::string> seen;
  for (const auto& id : splitList(queryOr(request, "playlist_ids"))) {
    DevPlaylist* playlist = findPlaylist(store, id);
    if (!playlist) continue;
    for (std::size_t i = 0; i < playlist->entries.size(); ++i) {
      // The first appearance wins, in the order the playlists were asked for. With p1 holding a
      // and b, and p2 holding b and c, the result is a at 0, b at 1 and c at 1, the last being its
      // position in p2. Unknown playlist ids are ignored.
      if (seen.insert(playlist->entries[i].mediaId).second) all.emplace_back(&playlist->entries[i], i);
    }
  }
  return jsonAnswer(200, entriesPage(request, all, account));
}

DevResponse addFromQuery(const DevRequest& request, DevPlaylistStore& store, DevPlaylist& playlist,
                         const DevUserData& account) {
  const Json body = bodyOf(request);
  if (!body.is_object()) return refusal(422, "invalid body");
  // Collects "chat_id" and "chat_ids" together. An empty set means no restriction by chat, so a
  // body without filters adds everything of the playlist's kind.
  std::set<std::int64_t> chats;
  if (body.contains("chat_id") && body["chat_id"].is_number_integer()) chats.insert(body["chat_id"].get<std::int64_t>());
  if (body.contains("chat_ids") && body["chat_ids"].is_array()) {
    for (const auto& id : body["chat_ids"]) {
      if (id.is_number_integer()) chats.insert(id.get<std::int64_t>());
    }
  }
  const std::string query = asciiLower(body.value("query", ""));
  const std::string artist = asciiLower(body.value("artist", ""));
  std::int64_t added = 0, skipped = 0;
  for (const auto& m : account.library.media) {
    if (!chats.empty() && !chats.count(m.chatId)) continue;
    // The query may match anywhere in the title, while the artist below must match in full. Both
    // ignore case for ASCII letters, and an item has to pass all the filters given.
    if (!query.empty() && asciiLower(m.title).find(query) == std::string::npos) continue;
    if (!artist.empty() && asciiLower(m.artist) != artist) continue;
    // Media of the other kind are not counted at all; "skipped" covers only items that matched but
    // were already in the playlist.
    if (m.kind != playlist.kind) continue;
    if (addEntry(store, playlist, m.id)) {
      ++added;
    } else {
      ++skipped;
    }
  }
  return jsonAnswer(200, {{"added", added}, {"skipped", skipped}});
}

DevResponse events(const DevRequest& request, DevPlaylist& playlist, const DevUserData& account) {
  // Counted before mark_seen clears the flags, so the answer still says how much was new.
  const auto unseen = std::count_if(playlist.events.begin(), playlist.events.end(),
                                    [](const DevPlaylistEvent& e) { return e.unseen; });
  const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 50), 1, 200));
  // Without "before_seq" the page starts at the newest event.
  const std::int64_t before = intOr(request, "before_seq", INT64_MAX);
  Json items = Json::array();
  for (auto it = playlist.events.rbegin(); it != playlist.events.rend() && items.size() < limit; ++it) {
    // The bound is exclusive, so a client passes the lowest seq it has received. After a page that
    // ended at 31, before_seq=31 continues with the next older event and repeats nothing.
    if (it->seq < before) items.push_back(eventJson(*it, account));
  }
  Json page = {{"items", items}, {"total", playlist.events.size()}, {"unseen_count", unseen}};
  page["latest_seq"] = playlist.events.empty() ? Json(nullptr) : Json(playlist.events.back().seq);
  if (queryOr(request, "mark_seen") == "true") {
    // Clears the whole playlist's flags, not just those on this page. The items were already built
    // above, so they still carry the flags as they were.
    for (auto& event : playlist.events) event.unseen = false;
  }
  return jsonAnswer(200, page);
}

// One entry's requests: "/playlists/<id>/items/<entry>" and its "/position", "/archive", "/reaction".
DevResponse entryRequest(const DevRequest& request, DevPlaylistStore& store, DevPlaylist& playlist,
                         const std::string& entryId, const std::string& action) {
  DevPlaylistEntry* entry = findEntry(playlist, entryId);
  if (!entry) return refusal(404, "Playlist item not found");
  const Json body = bodyOf(request);
  if (request.method == "DELETE" && action.empty()) {
    // Copied first, because the erase below leaves entry pointing at a different element or past
    // the end.
    const std::string mediaId = entry->mediaId;
    playlist.entries.erase(playlist.entries.begin() + (entry - playlist.entries.data()));
    recordEvent(store, playlist, "item_removed", mediaId);
    return DevResponse{204, ""};
  }
  if (request.method == "PUT" && action == "position") {
    if (!body.is_object() || !body.contains("position") || !body["position"].is_number_integer()) {
      return refusal(422, "position is required");
    }
    // At least 0, since the entry was found and the list is not empty. That keeps the bounds of
    // the clamp in order.
    const auto last = static_cast<std::int64_t>(playlist.entries.size()) - 1;
    const auto to = static_cast<std::size_t>(std::clamp<std::int64_t>(body["position"].get<std::int64_t>(), 0, last));
    DevPlaylistEntry moved = *entry;
    playlist.entries.erase(playlist.entries.begin() + (entry - playlist.entries.data()));
    // The target counts in the list without the moved entry: moving a to 2 in a, b, c, d first
    // leaves b, c, d and then gives b, c, a, d. The highest allowed target equals the size after
    // the erase, which inserts at the end.
    playlist.entries.insert(playlist.entries.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    recordEvent(store, playlist, "items_reordered");
    return DevResponse{204, ""};
  }
  if (request.method == "POST" && action == "archive") {
    // Only sets the flag; the entry keeps its place and no event is recorded.
    entry->archived = true;
    return DevResponse{204, ""};
  }
  if (request.method == "PUT" && action == "reaction") {
    if (!body.is_object() || !body.contains("emoji")) return refusal(422, "emoji is required");
    // A string sets the account's single reaction, replacing an earlier one, and is recorded in
    // the feed. Null or any other type removes it without an event.
    if (body["emoji"].is_string()) {
      entry->myEmoji = body["emoji"].get<std::string>();
      const std::string mediaId = entry->mediaId;
      recordEvent(store, playlist, "item_reacted", mediaId, {{"emoji", *entry->myEmoji}});
    } else {
      entry->myEmoji.reset();
    }
    return DevResponse{204, ""};
  }
  return refusal(404, "Not found");
}

// Everything below "/playlists/<id>".
DevResponse playlistRequest(const DevRequest& request, DevPlaylistStore& store, DevUserData& account) {
  std::vector<std::string> parts;
  std::string rest = request.path.substr(std::string("/playlists/").size());
  std::size_t start = 0;
  while (true) {
    const auto slash = rest.find('/', start);
    // "/playlists/p1/items/e3/position" gives p1, items, e3 and position. There is always at least
    // one part, so parts[0] exists, and a trailing slash adds an empty last part.
    parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  DevPlaylist* playlist = findPlaylist(store, parts[0]);
  if (!playlist) return refusal(404, "Playlist not found");
  const std::string& method = request.method;
  const Json body = bodyOf(request);

  if (parts.size() == 1) {
    if (method == "DELETE") {
      // The playlist pointer is no longer valid after this, so the request ends at once.
      store.playlists.erase(store.playlists.begin() + (playlist - store.playlists.data()));
      return DevResponse{204, ""};
    }
    if (method == "PATCH") {
      if (body.is_object() && body.contains("name")) {
        std::string name;
        // Returns before anything has changed, so a bad name also leaves archive_to_saved as it
        // was.
        if (auto refused = checkName(body, name)) return *refused;
        // Built before the assignment below, while the old name is still there.
        Json payload = {{"old_name", playlist->name}, {"new_name", name}};
        playlist->name = name;
        recordEvent(store, *playlist, "playlist_renamed", std::nullopt, payload);
      }
      if (body.is_object() && body.contains("archive_to_saved") && body["archive_to_saved"].is_boolean()) {
        playlist->archiveToSaved = body["archive_to_saved"].get<bool>();
      }
      return jsonAnswer(200, playlistJson(*playlist, account));
    }
  } else if (parts[1] == "items") {
    if (parts.size() == 2 && method == "GET") {
      std::vector<std::pair<const DevPlaylistEntry*, std::size_t>> all;
      for (std::size_t i = 0; i < playlist->entries.size(); ++i) all.emplace_back(&playlist->entries[i], i);
      return jsonAnswer(200, entriesPage(request, all, account));
    }
    if (parts.size() == 2 && method == "POST") {
      if (!body.is_object() || !body.contains("media_id") || !body["media_id"].is_string()) {
        return refusal(422, "media_id is required");
      }
      const DemoMedia* m = findMedia(account.library, body["media_id"].get<std::string>());
      if (!m) return refusal(404, "Media not found");
      // The checks go from unknown media to wrong kind to duplicate; the last two share status 409
      // and differ only in their text.
      if (m->kind != playlist->kind) return refusal(409, "playlist_kind_mismatch");
      const DevPlaylistEntry* entry = addEntry(store, *playlist, m->id);
      if (!entry) return refusal(409, "This media is a duplicate in the playlist");
      return jsonAnswer(201, entryJson(*entry, playlist->entries.size() - 1, account));
    }
    // The words "batch", "forward", "from-query" and "archive" must be handled before entryRequest
    // below, which takes the third part as an entry id and would answer 404 for them.
    if (parts.size() == 3 && method == "POST" && (parts[2] == "batch" || parts[2] == "forward")) {
      if (parts[2] == "forward" && !playlist->partner) return refusal(409, "not_a_partner_playlist");
      auto ids = textsOf(body, "media_ids");
      if (!ids) return refusal(422, "media_ids is required");
      return jsonAnswer(200, fileMedia(store, *playlist, *ids, account));
    }
    if (parts.size() == 3 && method == "POST" && parts[2] == "from-query") {
      return addFromQuery(request, store, *playlist, account);
    }
    if (parts.size() == 3 && method == "POST" && parts[2] == "archive") {
      auto ids = textsOf(body, "item_ids");
      if (!ids) return refusal(422, "item_ids is required");
      Json items = Json::array();
      Json skipped = Json::array();
      for (const auto& id : *ids) {
        // Entries that are not found are listed as skipped and do not stop the others. As with a
        // single entry, archiving only sets the flag.
        if (DevPlaylistEntry* entry = findEntry(*playlist, id)) {
          entry->archived = true;
          items.push_back({{"item_id", id}});
        } else {
          skipped.push_back({{"item_id", id}, {"reason", "message_gone"}});
        }
      }
      return jsonAnswer(200, {{"items", items}, {"skipped", skipped}});
    }
    if (parts.size() == 3 || parts.size() == 4) {
      return entryRequest(request, store, *playlist, parts[2], parts.size() == 4 ? parts[3] : "");
    }
  } else if (parts.size() == 2 && (parts[1] == "invites" || parts[1] == "listening")) {
    // Filled by position, so the order has to match the fields of DevPartnerPlaylist: three bools
    // in a wrong order would still compile.
    const DevPartnerPlaylist partner{playlist->partner, playlist->partnerJoined, playlist->viewerIsOwner};
    return partnerPlaylistRequest(request, account, playlist->id, parts[1], partner);
  } else if (parts.size() == 2 && parts[1] == "events" && method == "GET") {
    return events(request, *playlist, account);
  } else if (parts.size() == 2 && parts[1] == "send" && method == "POST") {
    if (!body.is_object() || !body.contains("chat_id") || !body["chat_id"].is_number_integer()) {
      return refusal(422, "chat_id is required");
    }
    // Reports every entry as sent and changes nothing in the store.
    return jsonAnswer(200, {{"sent", playlist->entries.size()}, {"skipped", 0}, {"not_attempted", 0},
                            {"refused", Json::object()}});
  }
  return refusal(404, "Not found");
}

}  // namespace
}  // namespace playlist_routes

void registerPlaylistRoutes(DevService& service, DevServiceState& state) {
  using namespace playlist_routes;
  // Copied into the handlers as a shared pointer, so all these routes work on the same stores,
  // which live as long as any handler does.
  auto stores = std::make_shared<PlaylistStores>();
  // Wraps a handler so that it receives the account's store along with the account. Going through
  // storeOf here is what guarantees that seeding and accepted invites are dealt with before any
  // handler runs.
  auto withStore = [&state, stores](auto handler) {
    return state.forUser([stores, handler](const DevRequest& request, DevUserData& account) {
      return handler(request, storeOf(*stores, account), account);
    });
  };
  service.route("GET", "/playlists", withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData& a) {
                  return listPlaylists(r, s, a);
                }));
  service.route("POST", "/playlists", withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData& a) {
                  return createPlaylist(r, s, a, false);
                }));
  service.route("POST", "/playlists/partner", withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData& a) {
                  return createPlaylist(r, s, a, true);
                }));
  service.route("GET", "/playlists/merged/items",
                withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData& a) { return mergedItems(r, s, a); }));
  service.route("GET", "/playlists/memberships",
                withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData&) { return memberships(r, s); }));
  service.route("GET", "/playlists/memberships/counts",
                withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData&) { return membershipCounts(r, s); }));
  // One handler serves the five methods and tells them apart itself, so a method that does not
  // suit a path ends in its 404.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    service.route(method, "/playlists/*", withStore([](const DevRequest& r, DevPlaylistStore& s, DevUserData& a) {
                    return playlistRequest(r, s, a);
                  }));
  }
}

}  // namespace corvanta::dev
