/*
 * Reads, changes and writes download queue entries. Reading goes from the text through
 * readDownloadQueueText, which hands each array element to DownloadRequest::fromJson and sorts
 * what was accepted. Writing goes from encodeDownloadQueue through writeJson in the order given,
 * without sorting. Requests have no setters, so a change goes through copyWith, which builds a new
 * one.
 */
#include "features/downloads/domain/download_request.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/storage/domain/safe_id.h"

namespace corvanta::downloads {
namespace {

using LenientInt = std::optional<std::optional<std::int64_t>>;

// A number cut toward zero, or an empty value when absent or null; nothing when present but not a
// number (or out of range).
LenientInt lenientInt(const json::JsonObject& o, std::string_view key) {
  auto value = o.find(key);
  // The outer optional says whether the field is acceptable, the inner one whether it holds a
  // number. std::in_place is needed here: a plain nullopt would empty the outer one and make
  // fromJson reject the request.
  if (!value || value->isNull()) return LenientInt(std::in_place, std::nullopt);
  if (!value->isNumber()) return std::nullopt;
  try {
    return LenientInt(std::in_place, value->asTruncatedInt());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

DownloadRequest DownloadRequest::copyWith(const Changes& c) const {
  // Presence decides, not the value, so attempts given as 0 resets the count. A given playlists
  // vector replaces the old one whole rather than adding to it.
  Fields f = f_;
  if (c.attempts) f.attempts = *c.attempts;
  if (c.manual) f.manual = *c.manual;
  if (c.playlists) f.playlists = *c.playlists;
  if (c.state) f.state = *c.state;
  return DownloadRequest(std::move(f));
}

bool DownloadRequest::hasPlaylist(const std::string& playlistId) const {
  return std::find(f_.playlists.begin(), f_.playlists.end(), playlistId) != f_.playlists.end();
}

std::optional<DownloadRequest> DownloadRequest::fromJson(const json::JsonValue& element) {
  if (!element.isObject()) return std::nullopt;
  json::JsonObject o = element.asObject();
  auto mediaId = o.tryString("media_id");
  if (!mediaId || !storage::isSafePathId(*mediaId)) return std::nullopt;
  auto requested = o.tryString("requested_at");
  if (!requested) return std::nullopt;
  auto requestedAt = time::parseIso8601(*requested);
  if (!requestedAt) return std::nullopt;

  Fields f;
  f.mediaId = std::move(*mediaId);
  f.requestedAt = requestedAt->toLocal();
  auto manual = o.find("manual");
  // Only a literal false clears the flag; a missing field, null or the text "false" leaves it
  // true.
  f.manual = !(manual && manual->isBool() && !manual->asBool());
  auto playlists = o.find("playlists");
  if (playlists && !playlists->isNull()) {
    if (!playlists->isArray()) return std::nullopt;
    for (json::JsonValue id : playlists->asArray()) {
      if (!id.isString()) continue;
      std::string text = id.asString();
      // Repeated ids keep their first place and non-text ids are skipped: ["a", 3, "b", "a"]
      // becomes a, b.
      if (std::find(f.playlists.begin(), f.playlists.end(), text) == f.playlists.end()) f.playlists.push_back(text);
    }
  }
  auto size = lenientInt(o, "size_bytes");
  auto attempts = lenientInt(o, "attempts");
  if (!size || !attempts) return std::nullopt;
  f.sizeBytes = *size;
  f.attempts = attempts->value_or(0);
  auto state = o.find("state");
  // Anything but the text "failed", a missing field included, counts as queued, so an unknown
  // state does not lose the request.
  f.state = state && state->isString() && state->asStringView() == "failed" ? DownloadQueueState::failed
                                                                            : DownloadQueueState::queued;
  return DownloadRequest(std::move(f));
}

void DownloadRequest::writeJson(json::JsonWriter& w) const {
  w.beginObject();
  w.field("media_id", f_.mediaId);
  w.field("manual", f_.manual);
  w.field("playlists", f_.playlists);
  w.field("size_bytes", f_.sizeBytes);
  w.field("requested_at", time::toIso8601String(f_.requestedAt.toLocal()));
  w.field("state", f_.state == DownloadQueueState::failed ? "failed" : "queued");
  w.field("attempts", f_.attempts);
  w.endObject();
}

std::vector<DownloadRequest> readDownloadQueueText(const std::string& text) {
  std::vector<DownloadRequest> requests;
  try {
    auto doc = json::JsonDocument::parse(text);
    auto root = doc.root();
    if (!root.isArray()) return requests;
    for (json::JsonValue element : root.asArray()) {
      if (auto request = DownloadRequest::fromJson(element)) requests.push_back(std::move(*request));
    }
  } catch (const std::exception&) {
    // Drops the requests already collected too, so an exception never yields a partial list.
    return {};
  }
  // Compares instants, so the zone does not matter, and is stable: requests made at the same
  // instant keep their order in the file.
  std::stable_sort(requests.begin(), requests.end(), [](const DownloadRequest& a, const DownloadRequest& b) {
    return a.requestedAt().instant() < b.requestedAt().instant();
  });
  return requests;
}

std::string encodeDownloadQueue(const std::vector<DownloadRequest>& requests) {
  json::JsonTextWriter w;
  w.beginArray();
  for (const auto& request : requests) request.writeJson(w);
  w.endArray();
  return w.take();
}

}  // namespace corvanta::downloads
