// The stand-in service's library endpoints beyond the media listing: recent plays, artists, the
// month recap, a chat's index window and the requests that only start work on the service.

#include <algorithm>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

namespace {

using Json = nlohmann::json;

DevResponse jsonAnswer(int status, const Json& body) { return DevResponse{status, body.dump()}; }

bool authorized(const DevRequest& request) {
  auto it = request.headers.find("authorization");
  return it != request.headers.end() && it->second.rfind("Bearer ", 0) == 0 && it->second.size() > 7;
}

std::string queryOr(const DevRequest& request, const std::string& name, const std::string& fallback = "") {
  auto it = request.query.find(name);
  return it == request.query.end() ? fallback : it->second;
}

std::int64_t intOr(const DevRequest& request, const std::string& name, std::int64_t fallback) {
  try {
    return std::stoll(queryOr(request, name, std::to_string(fallback)));
  } catch (...) {
    return fallback;
  }
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class LibraryService {
 public:
  LibraryService() : library_(makeDemoLibrary()) {}

  const DemoMedia* find(const std::string& id) const {
    for (const auto& m : library_.media)
      if (m.id == id) return &m;
    return nullptr;
  }
  std::string sourceTitle(std::int64_t chatId) const {
    for (const auto& c : library_.chats)
      if (c.id == chatId) return c.title;
    return "";
  }

  DevResponse recordPlay(const DevRequest& request) {
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("media_id") || !body["media_id"].is_string()) {
      return jsonAnswer(422, {{"detail", "media_id is required"}});
    }
    const std::string id = body["media_id"].get<std::string>();
    if (!find(id)) return jsonAnswer(404, {{"detail", "media_not_found"}});
    recent_.erase(std::remove(recent_.begin(), recent_.end(), id), recent_.end());
    recent_.insert(recent_.begin(), id);
    ++plays_[id];
    return jsonAnswer(201, Json::object());
  }

  DevResponse recentPlays() const {
    Json items = Json::array();
    for (const auto& id : recent_) {
      const DemoMedia* m = find(id);
      items.push_back(mediaJson(*m, sourceTitle(m->chatId)));
    }
    return jsonAnswer(200, {{"items", items}});
  }

  DevResponse artists(const DevRequest& request) const {
    const std::string query = lower(queryOr(request, "query"));
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> counts;  // name → media, plays
    for (const auto& m : library_.media) {
      if (m.artist.empty() || lower(m.artist).find(query) == std::string::npos) continue;
      auto& entry = counts[m.artist];
      entry.first += 1;
      entry.second += m.playCount + playsOf(m.id);
    }
    std::vector<Json> entries;
    for (const auto& [name, c] : counts) entries.push_back({{"name", name}, {"media_count", c.first}, {"play_count", c.second}});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json& a, const Json& b) { return a["media_count"] > b["media_count"]; });
    const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(0, intOr(request, "offset", 0)));
    const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(intOr(request, "limit", 50), 1, 500));
    Json items = Json::array();
    for (std::size_t i = offset; i < entries.size() && items.size() < limit; ++i) items.push_back(entries[i]);
    return jsonAnswer(200, {{"items", items}});
  }

  DevResponse recap(const DevRequest& request) const {
    Json tracks = Json::array();
    std::int64_t total = 0;
    for (const auto& id : recent_) {
      const DemoMedia* m = find(id);
      tracks.push_back({{"media", mediaJson(*m, sourceTitle(m->chatId))}, {"plays", playsOf(id)}});
      total += playsOf(id);
    }
    const std::string month = queryOr(request, "month", "2026-12");
    return jsonAnswer(200, {{"month", month},
                            {"months", Json::array({month})},
                            {"total_plays", total},
                            {"tracks", tracks},
                            {"chats", Json::array()}});
  }

  // "/telegram/chats/<id>/index", "/home-visibility" and "/index-older".
  DevResponse chatRequest(const DevRequest& request) const {
    std::string rest = request.path.substr(std::string("/telegram/chats/").size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return jsonAnswer(404, {{"detail", "not_found"}});
    const std::int64_t chatId = std::atoll(rest.substr(0, slash).c_str());
    const std::string action = rest.substr(slash + 1);
    std::int64_t indexed = 0;
    for (const auto& m : library_.media) indexed += m.chatId == chatId ? 1 : 0;
    if (request.method == "GET" && action == "index") {
      return jsonAnswer(200, {{"chat_id", chatId}, {"indexed_count", indexed}, {"window", indexed},
                              {"history_complete", true}, {"indexing", false}});
    }
    if (request.method == "PUT" && action == "home-visibility") return DevResponse{204, ""};
    if (request.method == "POST" && action == "index-older") return jsonAnswer(202, Json::object());
    return jsonAnswer(404, {{"detail", "not_found"}});
  }

 private:
  std::int64_t playsOf(const std::string& id) const {
    auto it = plays_.find(id);
    return it == plays_.end() ? 0 : it->second;
  }

  DemoLibrary library_;
  std::vector<std::string> recent_;
  std::map<std::string, std::int64_t> plays_;
};

}  // namespace

void registerLibraryRoutes(DevService& service) {
  auto library = std::make_shared<LibraryService>();
  auto guarded = [](std::function<DevResponse(const DevRequest&)> handler) {
    return [handler](const DevRequest& request) {
      if (!authorized(request)) return jsonAnswer(401, {{"detail", "not_authenticated"}});
      return handler(request);
    };
  };
  service.route("POST", "/telegram/media/prepare",
                guarded([](const DevRequest&) { return jsonAnswer(202, Json::object()); }));
  service.route("POST", "/telegram/recent-plays", guarded([library](const DevRequest& r) { return library->recordPlay(r); }));
  service.route("GET", "/telegram/recent-plays", guarded([library](const DevRequest&) { return library->recentPlays(); }));
  service.route("GET", "/telegram/artists", guarded([library](const DevRequest& r) { return library->artists(r); }));
  service.route("GET", "/telegram/recap", guarded([library](const DevRequest& r) { return library->recap(r); }));
  for (const char* method : {"GET", "PUT", "POST"}) {
    service.route(method, "/telegram/chats/*", guarded([library](const DevRequest& r) { return library->chatRequest(r); }));
  }
}

}  // namespace corvanta::dev
