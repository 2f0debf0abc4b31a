// The media listing: cursor paging within a scope and delta answers merged onto the last answer.

#include <algorithm>
#include <unordered_map>

#include "core/json/json_reader.h"
#include "features/telegram_sources/data/media_list_reader.h"
#include "features/telegram_sources/data/media_paging_tables.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"

namespace corvanta::telegram_sources {

namespace {

using QueryParameters = HttpTelegramSourcesRepository::QueryParameters;

// The parameters sorted by name, each name and value percent-encoded, so that no text inside a
// value can make two different parameter lists share a signature.
std::string signatureOf(QueryParameters parameters) {
  // Sorting makes the signature independent of the order in which parameters were added; the
  // stable sort keeps parameters with the same name in their given order.
  std::stable_sort(parameters.begin(), parameters.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return encodeQuery(parameters);
}

// Unset, empty and false filters are left out, while the sort is sent each time. Limit and offset
// are kept out on purpose: the result identifies a scope, which must stay the same from page to
// page.
QueryParameters filterParameters(const IndexedMediaQuery& q) {
  QueryParameters p;
  if (q.query && !q.query->empty()) p.emplace_back("query", *q.query);
  if (q.chatIds && !q.chatIds->empty()) {
    std::string ids;
    for (auto id : *q.chatIds) {
      // Ids 5 and 7 become "5,7". The given order is kept, so 7 and 5 form a different signature.
      if (!ids.empty()) ids += ',';
      ids += std::to_string(id);
    }
    p.emplace_back("chat_ids", ids);
  }
  if (q.kind) p.emplace_back("kind", *q.kind == TelegramIndexedMediaKind::audio ? "audio" : "video");
  if (q.minDurationSeconds) p.emplace_back("min_duration_seconds", std::to_string(*q.minDurationSeconds));
  if (q.knownDurationOnly) p.emplace_back("known_duration_only", "true");
  if (q.favoritesOnly) p.emplace_back("favorites_only", "true");
  if (q.playedOnly) p.emplace_back("played_only", "true");
  if (q.category) p.emplace_back("category", *q.category);
  p.emplace_back("sort", q.sort);
  if (q.seed) p.emplace_back("seed", std::to_string(*q.seed));
  if (q.artist) p.emplace_back("artist", *q.artist);
  if (q.publishedAfter) p.emplace_back("published_after", time::toIso8601String(q.publishedAfter->toUtc()));
  if (q.publishedBefore) p.emplace_back("published_before", time::toIso8601String(q.publishedBefore->toUtc()));
  return p;
}

[[noreturn]] void formatError(const std::string& problem) { throw json::JsonFormatError("", problem); }

const std::string& itemId(const nlohmann::json& item) {
  // The checks run in this order because operator[] on a const object is undefined for a missing
  // key. The returned reference points into `item`, which must outlive it.
  if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) formatError("a media item has no text id");
  return item["id"].get_ref<const std::string&>();
}

const nlohmann::json& requiredList(const nlohmann::json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_array()) formatError(std::string("the delta has no \"") + key + "\" list");
  return *it;
}

// Removes this call's marker from a marker table when it is still the stored one, on every exit.
template <typename Table, typename Key>
struct MarkerRelease {
  Table& table;
  Key key;
  std::uint64_t marker;
  ~MarkerRelease() {
    // A newer call with the same key has overwritten the marker, and its entry must survive the
    // end of this older one.
    if (auto* stored = table.find(key); stored && *stored == marker) table.remove(key);
  }
};

}  // namespace

std::vector<TelegramIndexedMedia> readMediaItems(const std::string& body) {
  auto document = json::JsonDocument::parse(body);
  std::vector<TelegramIndexedMedia> items;
  for (json::JsonValue v : document.root().asObject().requiredArray("items")) {
    items.push_back(TelegramIndexedMedia::fromJson(v.asObject()));
  }
  return items;
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::listIndexedMedia(std::string token,
                                                                                               IndexedMediaQuery q) {
  Paging& paging = *paging_;
  const QueryParameters filters = filterParameters(q);
  const std::string filterSignature = signatureOf(filters);
  // The token is part of the key, so cursors of different logins do not mix.
  MediaScopeKey scopeKey{token, q.paginationScope, filterSignature};

  std::optional<std::string> cursor;
  if (q.offset > 0) {
    // A cursor fits only the place where the last page ended. After 50 items from offset 0 the
    // stored offset is 50: a request for 50 uses the cursor, one for 100 falls back to a plain
    // offset.
    if (auto* stored = paging.pageCursors.find(scopeKey); stored && stored->offset == q.offset) cursor = stored->cursor;
  }
  QueryParameters page{{"limit", std::to_string(q.limit)}};
  if (cursor) {
    page.emplace_back("cursor", *cursor);
  } else if (q.offset > 0) {
    page.emplace_back("offset", std::to_string(q.offset));
  }
  page.insert(page.end(), filters.begin(), filters.end());
  // Taken before the delta parameters are added, so a request finds its baseline whichever
  // baseline it was last sent with.
  MediaRequestKey requestKey{token, signatureOf(page)};

  // Set before the wait below. A later call for the same key overwrites the marker, and the older
  // answer, if it arrives last, can then no longer replace newer state.
  const std::uint64_t marker = paging.nextMarker++;
  paging.scopeMarkers.put(scopeKey, marker);
  paging.requestMarkers.put(requestKey, marker);
  MarkerRelease<decltype(paging.requestMarkers), MediaRequestKey> releaseRequest{paging.requestMarkers, requestKey,
                                                                                 marker};
  MarkerRelease<decltype(paging.scopeMarkers), MediaScopeKey> releaseScope{paging.scopeMarkers, scopeKey, marker};
  auto newestForRequest = [&] {
    auto* stored = paging.requestMarkers.find(requestKey);
    return stored && *stored == marker;
  };

  std::shared_ptr<const nlohmann::json> baseline;
  // Copying the shared pointer keeps the baseline alive for the merge even if another call drops
  // the table entry meanwhile.
  if (auto* stored = paging.deltaBaselines.find(requestKey)) baseline = *stored;
  QueryParameters sent = page;
  sent.emplace_back("delta_supported", "true");
  if (baseline) {
    auto it = baseline->find("baseline");
    if (it != baseline->end() && it->is_string()) sent.emplace_back("delta_from", it->get<std::string>());
  }

  Reply reply = co_await get("/telegram/media", token, std::move(sent));
  if (reply.status < 200 || reply.status > 299) {
    throw refusalException(reply.status, reply.headers.get("retry-after"), reply.body, "Loading chat media failed");
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  if (answer.is_discarded()) formatError("the media answer is not JSON");
  if (!answer.is_object()) formatError("the media answer is not an object");

  auto delta = answer.find("delta");
  if (delta != answer.end() && delta->is_boolean() && delta->get<bool>()) {
    if (!baseline) formatError("Media delta has no baseline");
    // Rebuilds the full list by id. Stored a, b, c with b removed, a new c and d sent, and the
    // order d, a, c gives d, a and the new c.
    std::unordered_map<std::string, nlohmann::json> byId;
    auto storedItems = baseline->find("items");
    if (storedItems != baseline->end() && storedItems->is_array()) {
      for (const auto& item : *storedItems) byId[itemId(item)] = item;
    }
    for (const auto& removed : requiredList(answer, "removed_ids")) {
      if (!removed.is_string()) formatError("a removed id is not text");
      byId.erase(removed.get<std::string>());
    }
    // Runs after the removals, so an id that is both removed and sent stays, with its new content.
    for (const auto& item : requiredList(answer, "items")) byId[itemId(item)] = item;
    nlohmann::json merged = nlohmann::json::array();
    for (const auto& id : requiredList(answer, "order")) {
      auto found = id.is_string() ? byId.find(id.get<std::string>()) : byId.end();
      if (found == byId.end()) {
        // Dropping the baseline makes the next identical request go out without delta_from instead
        // of failing on the same base again.
        if (newestForRequest()) paging.deltaBaselines.remove(requestKey);
        formatError("Media delta is incomplete");
      }
      merged.push_back(found->second);
    }
    // The merged list replaces the partial one, so the stored answer can serve as the base of the
    // next delta. Its other fields come from the new answer.
    answer["items"] = std::move(merged);
  }

  auto stored = std::make_shared<const nlohmann::json>(std::move(answer));
  if (newestForRequest()) paging.deltaBaselines.put(requestKey, stored, kMediaPagingTableSize);

  auto scopeMarker = paging.scopeMarkers.find(scopeKey);
  if (scopeMarker && *scopeMarker == marker) {
    // Removed first, so a last page without a next cursor leaves no old one behind.
    paging.pageCursors.remove(scopeKey);
    auto next = stored->find("next_cursor");
    if (next != stored->end() && next->is_string()) {
      auto items = stored->find("items");
      std::int64_t count = items != stored->end() && items->is_array() ? static_cast<std::int64_t>(items->size()) : 0;
      // The next page starts after the items held now: offset 100 with 50 items stores 150.
      paging.pageCursors.put(scopeKey, PageCursor{next->get<std::string>(), q.offset + count}, kMediaPagingTableSize);
    }
  }

  // The merged answer is written out and parsed again so that full and delta answers go through
  // the same model reader.
  auto document = json::JsonDocument::parse(stored->dump());
  std::vector<TelegramIndexedMedia> result;
  for (json::JsonValue v : document.root().asObject().requiredArray("items")) {
    result.push_back(TelegramIndexedMedia::fromJson(v.asObject(), true));
  }
  co_return result;
}

}  // namespace corvanta::telegram_sources
