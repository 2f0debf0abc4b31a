// The stream proxy against going straight to the upstream, side by side in one run:
// - pass-through throughput of a 32 MiB body (goal: at least 0.5x the direct GET);
// - time to first audio with real libmpv (ao=null) for an uncached MP3 and Ogg Vorbis item, the
//   upstream unthrottled and throttled to 1 MB/s (goal: at most 1.1x direct).
// The upstream is a loopback libsoup server with ranges; the media are made with ffmpeg at start.

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/async/task_scope.h"
#include "core/network/soup_http_client.h"
#include "core/storage/app_directories.h"
#include "features/offline_media/data/media_stream_proxy.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "plugins/player_library/player_library.h"

namespace {

using namespace corvanta;

// ---- the upstream ----------------------------------------------------------------------------------

class Upstream {
 public:
  Upstream() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &Upstream::handle, this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), nullptr);
    g_object_unref(address);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~Upstream() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  void put(const std::string& path, std::string body) { bodies_[path] = std::make_shared<std::string>(std::move(body)); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // 0: as fast as the loopback goes.
  std::int64_t bytesPerSecond = 0;

 private:
  struct Paced {
    SoupServerMessage* msg;
    std::shared_ptr<std::string> body;
    std::size_t at, end;
    guint source = 0;
  };

  static gboolean step(gpointer data) {
    auto* p = static_cast<Paced*>(data);
    if (!p->msg) {
      delete p;
      return G_SOURCE_REMOVE;
    }
    constexpr std::size_t kPiece = 16384;
    const std::size_t n = std::min(kPiece, p->end - p->at);
    SoupMessageBody* out = soup_server_message_get_response_body(p->msg);
    soup_message_body_append(out, SOUP_MEMORY_COPY, p->body->data() + p->at, n);
    p->at += n;
    const bool done = p->at >= p->end;
    if (done) soup_message_body_complete(out);
    soup_server_message_unpause(p->msg);
    if (done) {
      g_object_remove_weak_pointer(G_OBJECT(p->msg), reinterpret_cast<gpointer*>(&p->msg));
      delete p;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<Upstream*>(data);
    auto it = self->bodies_.find(path);
    if (it == self->bodies_.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    const auto& body = it->second;
    const auto size = static_cast<std::int64_t>(body->size());
    std::int64_t first = 0, last = size - 1;
    int status = 200;
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    if (const char* range = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "range")) {
      std::string r = range;
      if (r.rfind("bytes=", 0) == 0) {
        r = r.substr(6);
        const auto dash = r.find('-');
        const std::string a = r.substr(0, dash), b = r.substr(dash + 1);
        if (a.empty()) {
          first = std::max<std::int64_t>(0, size - std::atoll(b.c_str()));
        } else {
          first = std::atoll(a.c_str());
          if (!b.empty()) last = std::min<std::int64_t>(std::atoll(b.c_str()), size - 1);
        }
        if (first >= size) {
          soup_server_message_set_status(msg, 416, nullptr);
          soup_message_headers_replace(out, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
          return;
        }
        status = 206;
        soup_message_headers_replace(
            out, "Content-Range",
            ("bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)).c_str());
      }
    }
    soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
    soup_message_headers_replace(out, "Accept-Ranges", "bytes");
    soup_message_headers_replace(out, "Content-Type", "application/octet-stream");
    if (self->bytesPerSecond <= 0) {
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, body->data() + first,
                                       static_cast<gsize>(last - first + 1));
      return;
    }
    soup_message_headers_set_content_length(out, last - first + 1);
    soup_server_message_pause(msg);
    auto* paced = new Paced{msg, body, static_cast<std::size_t>(first), static_cast<std::size_t>(last + 1)};
    g_object_add_weak_pointer(G_OBJECT(msg), reinterpret_cast<gpointer*>(&paced->msg));
    const auto interval = static_cast<guint>(16384 * 1000 / self->bytesPerSecond);
    paced->source = g_timeout_add(std::max(1u, interval), &Upstream::step, paced);
  }

  SoupServer* server_;
  int port_ = 0;
  std::map<std::string, std::shared_ptr<std::string>> bodies_;
};

// ---- shared set-up -----------------------------------------------------------------------------------

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct World {
  std::string root;
  Upstream upstream;
  std::shared_ptr<offline_media::OfflineMediaCache> cache;
  std::string mp3, ogg;

  World() {
    char* dir = g_dir_make_tmp("corvanta-bench-XXXXXX", nullptr);
    root = dir;
    g_free(dir);
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(root));
    cache = std::make_shared<offline_media::OfflineMediaCache>();
    std::string noise(32 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    upstream.put("/big", std::move(noise));
    const char* tone = "aevalsrc=0.2*sin(2*PI*220*t)+0.1*sin(2*PI*331*t)|0.2*sin(2*PI*277*t):s=44100:d=180";
    mp3 = make("tone.mp3", std::string("-f lavfi -i \"") + tone + "\" -c:a libmp3lame -b:a 160k");
    ogg = make("tone.ogg", std::string("-f lavfi -i \"") + tone + "\" -c:a libvorbis -q:a 4");
    upstream.put("/tone.mp3", readWhole(mp3));
    upstream.put("/tone.ogg", readWhole(ogg));
  }
  ~World() {
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root.c_str());
  }
  std::string make(const std::string& name, const std::string& args) {
    const std::string path = root + "/" + name;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y " + args + " '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed for %s\n", name.c_str());
    return path;
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

template <typename T>
T runOnLoop(async::Task<T> task) {
  async::TaskScope scope;
  std::optional<async::Outcome<T>> outcome;
  async::spawn(scope, std::move(task), [&](async::Outcome<T> o) { outcome = std::move(o); });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  if constexpr (std::is_void_v<T>) {
    outcome->get();
  } else {
    return std::move(outcome->get());
  }
}

// Reads a whole body, discarding it; gives the byte count.
async::Task<std::int64_t> drain(std::string url) {
  network::SoupHttpClient client;
  network::HttpRequest request;
  request.url = url;
  network::HttpResponse response = co_await client.send(request);
  std::int64_t count = 0;
  for (;;) {
    std::string piece = co_await response.body->read(65536);
    if (piece.empty()) break;
    count += static_cast<std::int64_t>(piece.size());
  }
  co_return count;
}

library::MediaItem itemOf(const std::string& id, std::int64_t size, const char* mime) {
  return library::MediaItem({.id = id, .chatId = 1, .title = id, .mimeType = std::string(mime), .sizeBytes = size});
}

// ---- pass-through throughput -----------------------------------------------------------------------------

void BM_DirectGet(benchmark::State& state) {
  auto& w = world();
  w.upstream.bytesPerSecond = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += runOnLoop(drain(w.upstream.url("/big")));
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DirectGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyPassThrough(benchmark::State& state) {
  auto& w = world();
  w.upstream.bytesPerSecond = 0;
  offline_media::MediaStreamProxy proxy(w.cache);
  const std::string url = proxy.openRemote(itemOf("big", 32 << 20, "video/mp4"), "tok", nullptr, w.upstream.url("/big"));
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += runOnLoop(drain(url));
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProxyPassThrough)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- time to first audio ---------------------------------------------------------------------------------

class Player {
 public:
  Player() {
    std::string error;
    library_ = plugins::loadPlayerLibrary(plugins::playerLibraryCandidates(), &error);
    if (!library_) return;
    const auto& api = library_->api();
    handle_ = api.create();
    for (auto [name, value] : {std::pair{"ao", "null"}, {"vo", "null"}, {"video", "no"}, {"config", "no"},
                               {"load-scripts", "no"}, {"ytdl", "no"}, {"terminal", "no"}, {"audio-display", "no"}})
      api.set_option_string(handle_, name, value);
    api.initialize(handle_);
  }
  ~Player() {
    if (handle_) library_->api().terminate_destroy(handle_);
  }
  bool ok() const { return handle_ != nullptr; }

  // Seconds from the load command to the start of audio playback.
  double firstAudio(const std::string& url) {
    const auto& api = library_->api();
    command({"loadfile", url});
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      bool idle = true;
      while (g_main_context_iteration(nullptr, FALSE)) idle = false;
      mpv_event* event = api.wait_event(handle_, 0);
      if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) break;
      if (event->event_id == MPV_EVENT_END_FILE) return -1;
      if (event->event_id != MPV_EVENT_NONE) idle = false;
      if (idle) g_usleep(50);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    command({"stop"});
    for (;;) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      mpv_event* event = api.wait_event(handle_, 0.001);
      if (event->event_id == MPV_EVENT_END_FILE) break;
    }
    return seconds;
  }

 private:
  void command(std::vector<std::string> words) {
    std::vector<mpv_node> items(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      items[i].format = MPV_FORMAT_STRING;
      items[i].u.string = words[i].data();
    }
    mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    library_->api().command_node_async(handle_, 0, &node);
  }

  std::shared_ptr<plugins::LoadedPlayerLibrary> library_;
  mpv_handle* handle_ = nullptr;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Arguments: format (0 MP3, 1 Ogg), throttled (0, 1 = 1 MB/s). Each iteration plays the item
// straight from the upstream and then, uncached, through the proxy, so that both sides see the same
// machine load; the counters give the medians and their ratio (goal: ratio at most 1.1).
void BM_FirstAudio(benchmark::State& state) {
  auto& w = world();
  const bool ogg = state.range(0) == 1;
  w.upstream.bytesPerSecond = state.range(1) ? 1000000 : 0;
  const std::string path = ogg ? "/tone.ogg" : "/tone.mp3";
  const auto size = static_cast<std::int64_t>(readWhole(ogg ? w.ogg : w.mp3).size());
  Player player;
  if (!player.ok()) {
    state.SkipWithError("libmpv cannot be loaded");
    return;
  }
  offline_media::MediaStreamProxy proxy(w.cache);
  player.firstAudio(w.upstream.url(path));  // warms libmpv's demuxers and decoders up
  std::vector<double> direct, proxied;
  int round = 0;
  for (auto _ : state) {
    const double straight = player.firstAudio(w.upstream.url(path));
    const std::string id = std::string(ogg ? "ogg" : "mp3") + std::to_string(++round);
    auto item = itemOf(id, size, ogg ? "audio/ogg" : "audio/mpeg");
    const double through = player.firstAudio(proxy.open(item, "tok", w.upstream.url(path), "bench").url);
    if (straight < 0 || through < 0) {
      state.SkipWithError("playback did not start");
      break;
    }
    direct.push_back(straight);
    proxied.push_back(through);
    state.SetIterationTime(through);
    proxy.keepOnly({});
    w.cache->cancelPrefetchesExcept("bench", {});
    while (offline_media::OfflineMediaCache::transferRunning({"bench", id})) g_main_context_iteration(nullptr, TRUE);
    std::set<std::string> ids{id};
    runOnLoop(w.cache->deleteAll("bench", ids));
  }
  state.counters["direct_ms"] = median(direct) * 1000;
  state.counters["proxy_ms"] = median(proxied) * 1000;
  state.counters["ratio"] = median(direct) > 0 ? median(proxied) / median(direct) : 0;
}
BENCHMARK(BM_FirstAudio)
    ->ArgNames({"ogg", "throttled"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

}  // namespace
