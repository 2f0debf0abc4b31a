// The stand-in service's Telegram endpoints over its demo library: chats, sources, folders,
// summaries, the media listing with cursors and deltas, search and the update stream.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "features/library/domain/artist_cluster_client.h"
#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

using Json = nlohmann::json;

// Answers the Telegram part of a local development service out of an in-memory demo library.
// registerTelegramRoutes binds paths to handlers, and for most of them a short-lived
// TelegramService is built around the account's library, so edits made by one request are seen by
// the next. Listings go through select, which filters and sorts pointers into the library, and are
// then cut into pages by offset cursors. Group and media edits change the library in place. The
// update stream is kept on the account, and adding a demo item writes to it after the library has
// changed.
DevResponse noContent() { return DevResponse{204, ""}; }

// Parsing runs with exceptions off, so a malformed body yields a discarded value instead of
// throwing. That case and non-object JSON such as [1] both become {}, which lets handlers look up
// fields directly and treat a bad body as one with its fields missing.
Json bodyOf(const DevRequest& request) {
  Json body = Json::parse(request.body, nullptr, false);
  return body.is_discarded() || !body.is_object() ? Json::object() : body;
}

// The path's last segments after `prefix`, split at "/".
std::vector<std::string> segmentsAfter(const std::string& path, const std::string& prefix) {
  std::vector<std::string> out;
  // The path must be at least as long as the prefix, since substr throws when its start lies past
  // the end. The prefix itself is not compared; the route pattern has to guarantee it.
  std::string rest = path.substr(prefix.size());
  std::size_t start = 0;
  // The <= keeps the last segment and makes the loop run once even for an empty rest, so the
  // result has at least one element and callers may read parts[0]. "g3/chats/-1001" gives "g3",
  // "chats" and "-1001"; an empty rest gives one empty string.
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    out.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Builds one server-sent event. The blank line at the end is what completes the event for the
// client; without it the data would wait in the client's buffer. An empty list of chats is sent as
// an empty array.
std::string updateEvent(const std::vector<std::int64_t>& changedChats) {
  return "event: update\ndata: " + Json{{"state", "connected"}, {"changed_chat_ids", changedChats}}.dump() + "\n\n";
}

// The scan state the summary reports, as `DevSwitches::syncState` chooses it.
void applyDevSyncState(Json& sync, std::size_t chats, const std::string& state) {
  // A state that matches none of the branches leaves the caller's "ok" values as they are, so sync
  // must be filled in before this call.
  if (state == "running") {
    sync["status"] = "running";
    sync["running_count"] = 2;
    // One chat is shown as still being scanned: 5 chats report 4 done. The test keeps the unsigned
    // subtraction from wrapping round when there are no chats.
    sync["chats_done"] = chats > 1 ? chats - 1 : 0;
  } else if (state == "failed" || state.rfind("failed:", 0) == 0) {
    sync["status"] = "failed";
    sync["failed_count"] = 1;
    // Text after "failed:" becomes the reported error, as 7 is the length of that prefix:
    // "failed:timeout" reports "timeout", while plain "failed" reports "telegram_error".
    sync["dominant_error"] = state == "failed" ? "telegram_error" : state.substr(7);
    sync["is_retryable"] = true;
  } else if (state == "rate-limited") {
    sync["status"] = "failed";
    sync["failed_count"] = 1;
    sync["dominant_error"] = "rate_limited";
    sync["is_retryable"] = false;
    sync["rate_limited_until"] = "2030-01-01T18:30:00Z";
  }
}

// The requests over one account's library.
class TelegramService {
 public:
  explicit TelegramService(DemoLibrary& library) : library_(library) {}

  std::string sourceTitle(std::int64_t chatId) const { return sourceTitleOf(library_, chatId); }

  DevResponse sources() const {
    Json items = Json::array();
    for (const auto& c : library_.chats)
      if (c.selected) items.push_back(chatJson(c));
    return jsonAnswer(200, {{"items", items}});
  }

  // Cursor "c<n>" continues after the n-th chat.
  DevResponse chats(const DevRequest& request) const {
    // The limit is forced into 1 to 500. At least 1 matters for paging: with 0 the page would be
    // empty and its next cursor would point at the same place again.
    std::size_t limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 100), 1, 500));
    std::size_t start = 0;
    std::string cursor = queryOr(request, "cursor");
    // A cursor that does not begin with "c" is ignored and the listing starts from the first chat.
    if (!cursor.empty() && cursor[0] == 'c') start = static_cast<std::size_t>(std::atoi(cursor.c_str() + 1));
    Json items = Json::array();
    for (std::size_t i = start; i < library_.chats.size() && items.size() < limit; ++i)
      items.push_back(chatJson(library_.chats[i]));
    Json page = {{"items", items}};
    // The cursor counts the chats sent so far, so with 250 chats and a limit of 100 the pages end
    // with "c100", "c200" and then no cursor, which tells the client it has reached the end.
    if (start + items.size() < library_.chats.size()) page["next_cursor"] = "c" + std::to_string(start + items.size());
    return jsonAnswer(200, page);
  }

  DevResponse summary(const std::string& syncState) const {
    Json items = Json::array();
    for (const auto& c : library_.chats) {
      if (!c.selected) continue;
      // Both totals are counted from the media list on each request, so a play or a newly added
      // item shows up without any stored counter to maintain. The comma expression below keeps
      // both additions under the one condition.
      std::int64_t count = 0, plays = 0;
      for (const auto& m : library_.media)
        if (m.chatId == c.id) ++count, plays += m.playCount;
      items.push_back({{"id", c.id},
                       {"title", c.title},
                       {"kind", c.kind},
                       {"media_count", count},
                       {"play_count", plays},
                       {"hidden_from_home", false},
                       {"latest_media_at", "2026-11-30T12:00:00Z"},
                       {"sync", c.scanFailed ? Json{{"status", "failed"}, {"last_error", "telegram_error"}}
                                             : Json{{"status", "ok"}, {"last_success_at", "2026-12-01T09:00:00Z"}}}});
    }
    // The chat totals cover the selected chats alone, while items_indexed counts the whole
    // library, including media of chats that are not selected.
    Json sync = {{"status", "ok"},
                 {"running_count", 0},
                 {"failed_count", 0},
                 {"chats_total", items.size()},
                 {"chats_done", items.size()},
                 {"items_indexed", library_.media.size()},
                 {"last_success_at", "2026-12-01T09:00:00Z"}};
    // Runs last because it overwrites the healthy values set above. It changes the overall state
    // only; the per-chat sync entries still follow each chat's scanFailed.
    applyDevSyncState(sync, items.size(), syncState);
    return jsonAnswer(200, {{"items", items}, {"sync", sync}});
  }

  DevResponse setChannels(const DevRequest& request) {
    Json body = bodyOf(request);
    // An empty array is accepted and deselects all channels; only a missing or non-array field is
    // refused.
    if (!body.contains("chat_ids") || !body["chat_ids"].is_array()) return refusal(422, "chat_ids is required");
    std::set<std::int64_t> ids;
    for (const auto& id : body["chat_ids"])
      if (id.is_number_integer()) ids.insert(id.get<std::int64_t>());
    // The list replaces the whole channel selection rather than adding to it. Chats of other kinds
    // keep their selection even when their id is sent, and ids of unknown chats have no effect.
    for (auto& c : library_.chats)
      if (c.kind == "channel") c.selected = ids.count(c.id) > 0;
    return noContent();
  }

  // The position is the group's index in the library and is not stored, so callers must pass the
  // current index. Filters are left out of the answer when the group has none, rather than sent as
  // null.
  Json groupJson(const DemoGroup& g, std::size_t position) const {
    Json group = {{"id", g.id},     {"name", g.name},       {"chat_ids", g.chatIds},
                  {"position", position}, {"source", g.source}, {"content", g.content},
                  {"syncs", g.syncs}};
    if (!g.filters.is_null()) group["filters"] = g.filters;
    return group;
  }

  DevResponse groups() const {
    Json items = Json::array();
    for (std::size_t i = 0; i < library_.groups.size(); ++i) items.push_back(groupJson(library_.groups[i], i));
    return jsonAnswer(200, {{"items", items}});
  }

  DevResponse createGroup(const DevRequest& request) {
    Json body = bodyOf(request);
    if (!body.contains("name") || !body["name"].is_string()) return refusal(422, "name is required");
    DemoGroup g;
    // Ids come from a running counter, not from the number of groups, so an id does not depend on
    // how many groups the list holds.
    g.id = "g" + std::to_string(library_.nextGroup++);
    g.name = body["name"].get<std::string>();
    if (body.contains("chat_ids") && body["chat_ids"].is_array())
      for (const auto& id : body["chat_ids"])
        if (id.is_number_integer()) g.chatIds.push_back(id.get<std::int64_t>());
    if (body.contains("content") && body["content"].is_string()) g.content = body["content"].get<std::string>();
    if (body.contains("filters") && body["filters"].is_object()) g.filters = body["filters"];
    // The group has to go at the back: the route that calls this reads groups.back() to find the
    // new id, and the position answered below is the last index.
    library_.groups.push_back(g);
    return jsonAnswer(201, groupJson(g, library_.groups.size() - 1));
  }

  DevResponse groupRequest(const DevRequest& request) {
    auto parts = segmentsAfter(request.path, "/telegram/source-groups/");
    auto it = std::find_if(library_.groups.begin(), library_.groups.end(),
                           [&](const DemoGroup& g) { return g.id == parts[0]; });
    // The group is looked up before the method is examined, so an unknown id is answered with
    // group_not_found whatever the request asks for.
    if (it == library_.groups.end()) return refusal(404, "group_not_found");
    Json body = bodyOf(request);
    // Fields absent from the body keep their value. A chat_ids array replaces the group's whole
    // list, unlike the per-chat request further down, which touches a single id.
    if (request.method == "PATCH" && parts.size() == 1) {
      if (body.contains("name") && body["name"].is_string()) it->name = body["name"].get<std::string>();
      if (body.contains("chat_ids") && body["chat_ids"].is_array()) it->chatIds = body["chat_ids"].get<std::vector<std::int64_t>>();
      return jsonAnswer(200, groupJson(*it, static_cast<std::size_t>(it - library_.groups.begin())));
    }
    if (request.method == "PUT" && parts.size() == 2 && parts[1] == "sync") {
      // A body without "enabled" turns syncing on.
      it->syncs = body.value("enabled", true);
      return noContent();
    }
    if (request.method == "PUT" && parts.size() == 3 && parts[1] == "chats") {
      std::int64_t chatId = std::atoll(parts[2].c_str());
      auto& ids = it->chatIds;
      // The id is removed first in both cases, so adding a chat twice cannot leave a duplicate. An
      // included chat therefore moves to the end: 1, 2, 3 with chat 2 included becomes 1, 3, 2.
      // Without "included" in the body the chat is just removed.
      ids.erase(std::remove(ids.begin(), ids.end(), chatId), ids.end());
      if (body.value("included", false)) ids.push_back(chatId);
      return noContent();
    }
    return refusal(404, "not_found");
  }

  // Reads a comma-separated list into a set, so repeats collapse. No parameter gives an empty set,
  // which select takes as no restriction. Text that is not a number reads as 0, so "5,,7" yields
  // 0, 5 and 7, whereas a trailing comma adds nothing.
  static std::set<std::int64_t> chatIdsOf(const DevRequest& request) {
    std::set<std::int64_t> chats;
    std::string ids = queryOr(request, "chat_ids");
    for (std::size_t start = 0; start < ids.size();) {
      std::size_t end = ids.find(',', start);
      if (end == std::string::npos) end = ids.size();
      chats.insert(std::atoll(ids.substr(start, end - start).c_str()));
      start = end + 1;
    }
    return chats;
  }
  // A listing of the unindexed chat finds nothing of it until it has been prepared, and for a few
  // listings more; true while this one still leaves it out.
  bool leavesOutUnindexed() {
    // The counter has three states. Zero means the chat is listed normally; a positive value is
    // used up by one per call, so 2 hides the chat for two listings and shows it on the third; a
    // negative value stays put and hides it until other code changes the counter. Call this once
    // per listing, since the call itself counts.
    int& left = library_.unindexedListingsLeft;
    if (left == 0) return false;
    if (left > 0) --left;
    return true;
  }
  static bool namesChat(const DevRequest& request, std::int64_t chatId) { return chatIdsOf(request).count(chatId) > 0; }

  // The channel radio: the channels' audio in one order per seed, paged by "r<offset>" cursors.
  DevResponse radio(const DevRequest& request) const {
    std::set<std::int64_t> channels;
    for (const auto& c : library_.chats)
      if (c.kind == "channel" && c.selected) channels.insert(c.id);
    std::vector<const DemoMedia*> all;
    for (const auto& m : library_.media)
      if (m.kind == "audio" && channels.count(m.chatId)) all.push_back(&m);
    // The generator is seeded anew on each request and the whole pool is shuffled before paging,
    // so the pages of one seed are slices of the same order. This holds as long as the pool is
    // unchanged; selecting another channel gives a different order.
    std::mt19937_64 order(static_cast<std::uint64_t>(intOr(request, "seed", 0)));
    // A Fisher-Yates shuffle written out by hand: the standard fixes the numbers mt19937_64
    // produces for a seed, but not how std::shuffle uses them, so this order does not depend on
    // the library implementation.
    for (std::size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[order() % i]);
    const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 50), 1, 200));
    const std::string cursor = queryOr(request, "cursor");
    std::size_t offset = 0;
    if (!cursor.empty()) {
      // Unlike the chat and media listings, a cursor of the wrong form is refused here instead of
      // restarting from the top.
      if (cursor[0] != 'r') return refusal(422, "invalid_cursor");
      // Negative offsets become 0 before the conversion to an unsigned type, where they would turn
      // into huge values. An offset past the end gives an empty page with no next cursor.
      offset = static_cast<std::size_t>(std::max<long long>(0, std::atoll(cursor.c_str() + 1)));
    }
    Json items = Json::array();
    for (std::size_t i = offset; i < all.size() && items.size() < limit; ++i)
      items.push_back(mediaJson(*all[i], sourceTitle(all[i]->chatId)));
    Json answer = {{"items", items}};
    if (offset + items.size() < all.size()) answer["next_cursor"] = "r" + std::to_string(offset + items.size());
    return jsonAnswer(200, answer);
  }

  // The filtered, sorted media of a listing request.
  std::vector<const DemoMedia*> select(const DevRequest& request) const {
    const std::set<std::int64_t> chats = chatIdsOf(request);
    const std::string query = asciiLower(queryOr(request, "query"));
    const std::string kind = queryOr(request, "kind");
    // The filter below tests whether the parameter is present, not whether it has text, so
    // "artist=" still filters, while leaving it out does not.
    const std::string artist = queryOr(request, "artist");
    const bool favorites = queryOr(request, "favorites_only") == "true";
    const bool played = queryOr(request, "played_only") == "true";
    const std::int64_t minDuration = intOr(request, "min_duration_seconds", 0);
    const bool knownDuration = queryOr(request, "known_duration_only") == "true";
    // "channels", "groups" or "private": the kind of chat the media was posted in.
    const std::string category = queryOr(request, "category");
    std::string chatKind = category;
    // Turns the plural category into the singular chat kind: "channels" becomes "channel" and
    // "groups" becomes "group". An unknown category matches no chat and so gives an empty listing,
    // not an unfiltered one.
    if (!chatKind.empty() && chatKind != "private" && chatKind.back() == 's') chatKind.pop_back();
    std::set<std::int64_t> inCategory;
    for (const auto& c : library_.chats)
      if (c.kind == chatKind) inCategory.insert(c.id);
    // Times compare as their first 19 characters: both sides are UTC in one form.
    const std::string after = queryOr(request, "published_after").substr(0, 19);
    // Both limits are exclusive: an item published in the very second of published_after or
    // published_before is left out. Cutting at 19 characters drops fractions of a second and the
    // zone suffix, so text order is time order.
    const std::string before = queryOr(request, "published_before").substr(0, 19);
    std::vector<const DemoMedia*> out;
    for (const auto& m : library_.media) {
      if (!chats.empty() && !chats.count(m.chatId)) continue;
      // A duration of zero or less stands for an unknown length.
      if (knownDuration && m.durationSeconds <= 0) continue;
      if (!category.empty() && !inCategory.count(m.chatId)) continue;
      if (!after.empty() && m.publishedAt.substr(0, 19) <= after) continue;
      if (!before.empty() && m.publishedAt.substr(0, 19) >= before) continue;
      if (!kind.empty() && m.kind != kind) continue;
      // An artist is asked for by the name the program shows for all of its spellings.
      if (request.query.count("artist") &&
          library::ArtistClusterClient::canonicalName(m.artist) != library::ArtistClusterClient::canonicalName(artist))
        continue;
      if (favorites && !m.isFavorite) continue;
      if (played && m.playCount == 0) continue;
      if (m.durationSeconds < minDuration) continue;
      if (!query.empty() && asciiLower(m.title).find(query) == std::string::npos &&
          asciiLower(m.artist).find(query) == std::string::npos)
        continue;
      // The result points into the library's own media, so it may be used only until that vector
      // next grows, shrinks or is reordered.
      out.push_back(&m);
    }
    const std::string sort = queryOr(request, "sort", "recent");
    // Relevance: the searched artist's own items first, then other artist matches, then titles.
    const auto relevance = [&](const DemoMedia* m) {
      // For the query "kite", an item by "Kite" ranks 0, one by "Kite Theory" ranks 1, and one
      // that matches by its title alone ranks 2.
      const std::string artistName = asciiLower(m->artist);
      if (artistName == query) return 0;
      return artistName.find(query) != std::string::npos ? 1 : 2;
    };
    // A random order is the same for one seed on every page: each item's place is its id mixed with
    // the seed.
    const std::string seed = queryOr(request, "seed");
    // std::hash promises equal results only within one run of the program, so a seed's order
    // should not be stored and expected again after a restart.
    const auto shuffled = [&](const DemoMedia* m) { return std::hash<std::string>()(seed + "/" + m->id); };
    // The sort is stable, so items that compare equal, such as two with the same title, keep their
    // library order and do not swap between pages. Cases that do not decide, including equal
    // relevance and unknown sort names, fall through to the last line, newest first.
    std::stable_sort(out.begin(), out.end(), [&](const DemoMedia* a, const DemoMedia* b) {
      if (sort == "title") return a->title < b->title;
      if (sort == "artist") return a->artist < b->artist;
      if (sort == "oldest") return a->publishedAt < b->publishedAt;
      if (sort == "relevance" && !query.empty() && relevance(a) != relevance(b)) return relevance(a) < relevance(b);
      if (sort == "most_played" || sort == "played") return a->playCount > b->playCount;
      // Played once or twice and long ago: the fewest plays of the played, the oldest first.
      if (sort == "forgotten") {
        // Play counts 0, 3 and 1 come out as 1, 3, 0: unplayed items go last, although their count
        // is the smallest.
        const bool aPlayed = a->playCount > 0, bPlayed = b->playCount > 0;
        if (aPlayed != bPlayed) return aPlayed;
        if (a->playCount != b->playCount) return a->playCount < b->playCount;
        return a->publishedAt < b->publishedAt;
      }
      if (sort == "unplayed" && (a->playCount == 0) != (b->playCount == 0)) return a->playCount == 0;
      if (sort == "random") return shuffled(a) < shuffled(b);
      return a->publishedAt > b->publishedAt;
    });
    return out;
  }

  // Cursors are "o<offset>"; the baseline names the page's content, so an unchanged page is
  // answered as an empty delta.
  DevResponse media(const DevRequest& request) {
    auto all = select(request);
    // The chat test stands first so that only listings naming the unindexed chat use up its
    // countdown.
    if (namesChat(request, kUnindexedChat) && leavesOutUnindexed())
      std::erase_if(all, [](const DemoMedia* m) { return m->chatId == kUnindexedChat; });
    // A query that matches nothing exactly answers with the media of its first letter, marked as
    // close matches, so the Search tab can show them.
    std::set<const DemoMedia*> close;
    const std::string query = asciiLower(queryOr(request, "query"));
    // Queries of one or two characters get no close matches and simply answer empty. The second
    // search keeps the request's other filters and its sort, and at most three of its items are
    // used.
    if (all.empty() && query.size() >= 3) {
      DevRequest nearer = request;
      nearer.query["query"] = query.substr(0, 1);
      all = select(nearer);
      if (all.size() > 3) all.resize(3);
      close.insert(all.begin(), all.end());
    }
    std::size_t limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 100), 1, 500));
    std::size_t offset = static_cast<std::size_t>(std::max<std::int64_t>(0, intOr(request, "offset", 0)));
    std::string cursor = queryOr(request, "cursor");
    // A cursor takes precedence over the offset parameter; one that does not begin with "o" leaves
    // the offset as it was.
    if (!cursor.empty() && cursor[0] == 'o') offset = static_cast<std::size_t>(std::atoll(cursor.c_str() + 1));
    Json items = Json::array();
    Json order = Json::array();
    // The page's fingerprint: each item's id, play count and favourite mark is mixed in one after
    // another, so a different order changes the result as well as different items. The
    // multiplication is meant to wrap, which is well defined for unsigned values.
    std::size_t hash = 1469598103934665603ull;
    for (std::size_t i = offset; i < all.size() && items.size() < limit; ++i) {
      items.push_back(mediaJson(*all[i], sourceTitle(all[i]->chatId)));
      if (close.count(all[i])) items.back()["close_match"] = true;
      order.push_back(all[i]->id);
      hash = (hash ^ std::hash<std::string>()(all[i]->id + std::to_string(all[i]->playCount) +
                                                 (all[i]->isFavorite ? "f" : ""))) * 1099511628211ull;
    }
    const std::string baseline = "b" + std::to_string(hash);
    Json answer;
    // A delta needs both the client's declared support and a matching baseline; in any other case
    // the full page is sent, so a client with an old baseline recovers by itself.
    if (queryOr(request, "delta_supported") == "true" && queryOr(request, "delta_from") == baseline) {
      answer = {{"delta", true}, {"removed_ids", Json::array()}, {"items", Json::array()}, {"order", order}};
    } else {
      answer = {{"items", items}};
    }
    answer["baseline"] = baseline;
    // Counts the local items, not those in the answer, which are empty for a delta. An unchanged
    // page thus carries the same next cursor as the full one.
    if (offset + items.size() < all.size()) answer["next_cursor"] = "o" + std::to_string(offset + items.size());
    return jsonAnswer(200, answer);
  }

  DevResponse mediaRequest(const DevRequest& request) {
    auto parts = segmentsAfter(request.path, "/telegram/media/");
    if (parts.empty()) return refusal(404, "not_found");
    // Must come before the media lookup, which would otherwise take "chats" for a media id and
    // answer media_not_found.
    if (request.method == "GET" && parts[0] == "chats" && parts.size() == 2) {
      std::int64_t chatId = std::atoll(parts[1].c_str());
      std::string kind = queryOr(request, "kind");
      Json items = Json::array();
      if (chatId == kUnindexedChat && leavesOutUnindexed()) return jsonAnswer(200, {{"items", items}});
      for (const auto& m : library_.media)
        if (m.chatId == chatId && (kind.empty() || m.kind == kind)) items.push_back(mediaJson(m, sourceTitle(chatId)));
      return jsonAnswer(200, {{"items", items}});
    }
    DemoMedia* it = findMedia(library_, parts[0]);
    if (!it) return refusal(404, "media_not_found");
    Json body = bodyOf(request);
    if (request.method == "GET" && parts.size() == 1) return jsonAnswer(200, {{"items", {mediaJson(*it, sourceTitle(it->chatId))}}});
    if (request.method == "GET" && parts.size() == 2 && parts[1] == "copies") {
      Json items = Json::array();
      for (const auto* copy : demoCopiesOf(library_, *it)) items.push_back(mediaJson(*copy, sourceTitle(copy->chatId)));
      return jsonAnswer(200, {{"items", items}});
    }
    if (request.method == "PUT" && parts.size() == 2 && parts[1] == "favorite") {
      // A body without "is_favorite" clears the mark.
      it->isFavorite = body.value("is_favorite", false);
      return noContent();
    }
    if (request.method == "PUT" && parts.size() == 2 && parts[1] == "hidden") return noContent();
    if (request.method == "PUT" && parts.size() == 2 && parts[1] == "details") {
      // Title and artist are changed independently, and one that is absent or not a string is left
      // alone. The edit is made on the library item, so later searches and sorts use the new text.
      if (body.contains("title") && body["title"].is_string()) it->title = body["title"].get<std::string>();
      if (body.contains("artist") && body["artist"].is_string()) it->artist = body["artist"].get<std::string>();
      return noContent();
    }
    return refusal(404, "not_found");
  }

  // A message link of a demo chat: that message's media (none for an unknown message).
  DevResponse resolveMessage(const DevRequest& request) {
    const Json body = bodyOf(request);
    if (!body.is_object() || !body.contains("url") || !body["url"].is_string()) return refusal(400, "invalid_url");
    Json items = Json::array();
    for (const auto* m : demoMediaOfMessageLink(library_, body["url"].get<std::string>()))
      items.push_back(mediaJson(*m, sourceTitle(m->chatId)));
    return jsonAnswer(200, {{"items", items}});
  }

  DevResponse search(const DevRequest& request) const {
    DevRequest narrowed = request;
    // Replaces all query parameters, so filters, sort and limit sent by the client do not reach
    // select. The answer is the complete result, newest first, without cursors, and an empty query
    // returns the whole library.
    narrowed.query = {{"query", queryOr(request, "query")}};
    Json items = Json::array();
    for (const auto* m : select(narrowed)) items.push_back(mediaJson(*m, sourceTitle(m->chatId)));
    return jsonAnswer(200, {{"items", items}});
  }

 private:
  // Borrowed from the account, which must outlive this object. The class keeps no other state, so
  // a new instance per request loses nothing.
  DemoLibrary& library_;
};

}  // namespace

void registerTelegramRoutes(DevService& service, DevServiceState& state) {
  // A route answered by one of `TelegramService`'s requests over the signed-in account's library.
  auto over = [&state](std::function<DevResponse(TelegramService&, const DevRequest&)> answer) {
    // The handler is captured by value because over has returned long before a request arrives.
    // The state is captured by reference and must outlive the service's routes.
    return state.forUser([answer](const DevRequest& request, DevUserData& account) {
      TelegramService telegram(account.library);
      return answer(telegram, request);
    });
  };
  service.route("GET", "/telegram/sources", over([](TelegramService& t, const DevRequest&) { return t.sources(); }));
  service.route("GET", "/telegram/chats", over([](TelegramService& t, const DevRequest& r) { return t.chats(r); }));
  // The switch is read when the request comes in, so changing it affects the next summary without
  // registering the routes again.
  service.route("GET", "/telegram/sources/summary", over([&state](TelegramService& t, const DevRequest&) { return t.summary(state.switches.syncState); }));
  service.route("POST", "/telegram/sources/sync", state.forUser([&state](const DevRequest&, DevUserData&) {
                  // This state acts on the request to start a scan only; the summary has no branch
                  // for it and goes on reporting "ok".
                  if (state.switches.syncState == "throttled") {
                    DevResponse refused = refusal(429, "rate_limited");
                    refused.headers["retry-after"] = "600";
                    return refused;
                  }
                  return jsonAnswer(202, {{"status", "queued"}});
                }));
  service.route("PUT", "/telegram/sources/channels",
                over([](TelegramService& t, const DevRequest& r) { return t.setChannels(r); }));
  service.route("GET", "/telegram/source-groups", over([](TelegramService& t, const DevRequest&) { return t.groups(); }));
  service.route("POST", "/telegram/source-groups", state.forUser([](const DevRequest& request, DevUserData& account) {
                  TelegramService telegram(account.library);
                  DevResponse answer = telegram.createGroup(request);
                  // A refused request adds no group, so without this check back() would name an
                  // older group, or be undefined on an empty list.
                  if (answer.status == 201) addHomeShelfForGroup(account, account.library.groups.back().id);
                  return answer;
                }));
  // One handler serves both methods and tells them apart by request.method.
  for (const char* method : {"PATCH", "PUT"}) {
    service.route(method, "/telegram/source-groups/*",
                  over([](TelegramService& t, const DevRequest& r) { return t.groupRequest(r); }));
  }
  service.route("POST", "/telegram/folders/sync", state.forUser([](const DevRequest&, DevUserData& account) {
                  importDemoFolders(account.library);
                  return jsonAnswer(200, Json::object());
                }));
  service.route("GET", "/telegram/media", over([](TelegramService& t, const DevRequest& r) { return t.media(r); }));
  service.route("POST", "/telegram/media/resolve-message",
                over([](TelegramService& t, const DevRequest& r) { return t.resolveMessage(r); }));
  service.route("GET", "/telegram/media/radio", over([](TelegramService& t, const DevRequest& r) { return t.radio(r); }));
  service.route("GET", "/telegram/media/search-telegram",
                over([](TelegramService& t, const DevRequest& r) { return t.search(r); }));
  for (const char* method : {"GET", "PUT"}) {
    service.route(method, "/telegram/media/*",
                  over([](TelegramService& t, const DevRequest& r) { return t.mediaRequest(r); }));
  }
  // The update stream: "connected", then held open; a change of the demo library sends the chats
  // it touched.
  service.route("GET", "/telegram/media/updates", state.forUser([](const DevRequest&, DevUserData& account) {
                  DevResponse response{200, updateEvent({})};
                  response.contentType = "text/event-stream";
                  // Called with the open stream to keep it for later events. The account is held
                  // by reference, so it must still exist at that point.
                  response.stream = [&account](std::shared_ptr<DevStream> stream) {
                    // Streams that have closed are dropped as a new one arrives, so a client that
                    // reconnects often does not leave dead entries behind.
                    std::erase_if(account.updateStreams, [](const auto& s) { return !s->open(); });
                    account.updateStreams.push_back(std::move(stream));
                  };
                  return response;
                }));
  // Stand-in only: a new item in the first demo channel, as if just posted there.
  service.route("POST", "/dev/library/add-demo-item", [&state](const DevRequest&) {
    DevUserData* account = state.latestDevice(nullptr);
    if (!account) return refusal(409, "Nobody is signed in");
    constexpr std::int64_t kChannel = -1001;
    // Counted up before use and kept on the account, so the first item is "dev-new-1" with number
    // 900001 and later ones do not repeat an id.
    const int n = ++account->addedDemoItems;
    DemoMedia item{"dev-new-" + std::to_string(n), kChannel, 900000 + n, "audio",
                   "New upload " + std::to_string(n), "Kite Theory", kDemoAudioSeconds,
                   isoUtc(state.unixNow()), false, 0};
    // Placed at the front, so it comes before older items wherever the stable sort finds a tie.
    // Inserting moves the existing media, which invalidates pointers to them.
    account->library.media.insert(account->library.media.begin(), item);
    const std::string event = updateEvent({kChannel});
    // Sent after the insertion, so a client that reloads the channel on this event already finds
    // the new item. Streams found closed are removed only after the loop, since erasing during it
    // would invalidate the iteration.
    for (const auto& stream : account->updateStreams) stream->send(event);
    std::erase_if(account->updateStreams, [](const auto& s) { return !s->open(); });
    return jsonAnswer(200, mediaJson(item, "Classic Persian Music"));
  });
}

}  // namespace corvanta::dev
