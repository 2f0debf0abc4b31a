// The stream proxy against going straight to the upstream, side by side in one run:
// - pass-through throughput of a 32 MiB body (goal: at least 0.5x the direct GET);
// - time to first audio with real libmpv (ao=null) for an uncached MP3 and Ogg Vorbis item, the
//   upstream unthrottled and throttled to 1 MB/s, and unthrottled with a user folder that already
//   holds many downloads (goal: at most 1.1x direct);
// - the second start of an item whose first transfer still runs ("play, skip back").
// The upstream is a loopback libsoup server with ranges on a thread of its own, and the readers are
// libmpv's threads or a thread of the benchmark's, as the service and the player are not the
// application's loop; the media are made with ffmpeg at start. The machine's load moves absolute
// times a lot: the ratios, taken side by side in one run, are the figures to compare.

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_loop.h"
#include "core/async/task_scope.h"
#include "core/storage/app_directories.h"
#include "features/offline_media/data/media_stream_proxy.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "plugins/player_library/player_library.h"

namespace {

using namespace corvanta;

// ---- the upstream ----------------------------------------------------------------------------------

// A loopback libsoup server with ranges, on its own thread and main context: the real service is
// another machine, so its work must not compete with the proxy's for the application's loop.
class Upstream {
 public:
  Upstream() {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { run(); });
    started_.wait(lock, [this] { return port_ != 0; });
  }
  ~Upstream() {
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }

  // Before the first request for it only.
  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::make_shared<const std::string>(std::move(body));
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // 0: as fast as the loopback goes.
  std::atomic<std::int64_t> bytesPerSecond{0};

 private:
  struct Paced {
    SoupServerMessage* msg;
    std::shared_ptr<const std::string> body;
    std::size_t at, end;
  };

  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &Upstream::handle, this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), nullptr);
    g_object_unref(address);
    GSList* uris = soup_server_get_uris(server);
    {
      std::lock_guard lock(mutex_);
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    started_.notify_all();
    while (!stop_) g_main_context_iteration(context_, TRUE);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static gboolean step(gpointer data) {
    auto* p = static_cast<Paced*>(data);
    if (!p->msg) return G_SOURCE_REMOVE;
    constexpr std::size_t kPiece = 16384;
    const std::size_t n = std::min(kPiece, p->end - p->at);
    SoupMessageBody* out = soup_server_message_get_response_body(p->msg);
    soup_message_body_append(out, SOUP_MEMORY_STATIC, p->body->data() + p->at, n);
    p->at += n;
    const bool done = p->at >= p->end;
    if (done) soup_message_body_complete(out);
    soup_server_message_unpause(p->msg);
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
  static void release(gpointer data) {
    auto* p = static_cast<Paced*>(data);
    if (p->msg) g_object_remove_weak_pointer(G_OBJECT(p->msg), reinterpret_cast<gpointer*>(&p->msg));
    delete p;
  }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<Upstream*>(data);
    std::shared_ptr<const std::string> body;
    {
      std::lock_guard lock(self->mutex_);
      if (auto it = self->bodies_.find(path); it != self->bodies_.end()) body = it->second;
    }
    if (!body) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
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
    const std::int64_t rate = self->bytesPerSecond;
    if (rate <= 0) {
      // The bodies live as long as the process: served without a copy, as a real server sends a file.
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, body->data() + first,
                                       static_cast<gsize>(last - first + 1));
      return;
    }
    soup_message_headers_replace(out, "Content-Type", "application/octet-stream");
    soup_message_headers_set_content_length(out, last - first + 1);
    soup_server_message_pause(msg);
    auto* paced = new Paced{msg, body, static_cast<std::size_t>(first), static_cast<std::size_t>(last + 1)};
    g_object_add_weak_pointer(G_OBJECT(msg), reinterpret_cast<gpointer*>(&paced->msg));
    const auto interval = static_cast<guint>(16384 * 1000 / rate);
    GSource* timer = g_timeout_source_new(std::max(1u, interval));
    g_source_set_callback(timer, &Upstream::step, paced, &Upstream::release);
    g_source_attach(timer, g_main_context_get_thread_default());
    g_source_unref(timer);
  }

  std::mutex mutex_;
  std::condition_variable started_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  std::atomic<bool> stop_{false};
  int port_ = 0;
  std::map<std::string, std::shared_ptr<const std::string>> bodies_;
};

// ---- shared set-up -----------------------------------------------------------------------------------

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The user whose folder already holds many downloads, and the one whose folder is empty.
constexpr const char* kFullUser = "bench-full";
constexpr const char* kEmptyUser = "bench";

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
    // A folder near the default budget: about 500 finished downloads with their companions.
    const std::string full = cache->targetFile(kFullUser, "x");
    const std::string folder = full.substr(0, full.rfind('/'));
    for (int i = 0; i < 500; ++i) {
      const std::string media = folder + "/kept" + std::to_string(i) + ".media";
      std::ofstream(media) << "0123456789";
      std::ofstream(media + ".length") << "10";
    }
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

using corvanta::bench::runOnLoop;

// A whole body read by a consumer on a thread of its own, as the player reads: the application's
// loop keeps serving the proxy meanwhile. Gives the byte count and the seconds the GET took.
struct Drained {
  std::int64_t bytes = 0;
  double seconds = 0;
};

Drained drain(const std::string& url) {
  Drained result;
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SoupSession* session = soup_session_new_with_options("proxy-resolver", nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    if (GInputStream* in = soup_session_send(session, msg, nullptr, nullptr)) {
      std::vector<char> buffer(65536);
      for (;;) {
        const gssize n = g_input_stream_read(in, buffer.data(), buffer.size(), nullptr, nullptr);
        if (n <= 0) break;
        result.bytes += n;
      }
      g_object_unref(in);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_object_unref(msg);
    g_object_unref(session);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  consumer.join();
  return result;
}

library::MediaItem itemOf(const std::string& id, std::int64_t size, const char* mime) {
  return library::MediaItem({.id = id, .chatId = 1, .title = id, .mimeType = std::string(mime), .sizeBytes = size});
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ---- pass-through throughput -----------------------------------------------------------------------------

// Each iteration reads the 32 MiB body straight from the upstream and through the proxy's
// pass-through, one right after the other (the order alternating), so that both see the same
// machine load. The counters give the medians and the median of the iterations' ratios (goal: at
// least 0.5): pairs keep a change of load between iterations out of the ratio.
void BM_PassThrough(benchmark::State& state) {
  auto& w = world();
  w.upstream.bytesPerSecond = 0;
  offline_media::MediaStreamProxy proxy(w.cache);
  const std::string url = proxy.openRemote(itemOf("big", 32 << 20, "video/mp4"), "tok", nullptr, w.upstream.url("/big"));
  drain(url);  // the proxy resolver's first lookup
  std::vector<double> direct, proxied, ratios;
  std::int64_t bytes = 0;
  bool proxyFirst = false;
  for (auto _ : state) {
    Drained through, straight;
    if (proxyFirst) through = drain(url);
    straight = drain(w.upstream.url("/big"));
    if (!proxyFirst) through = drain(url);
    proxyFirst = !proxyFirst;
    if (straight.bytes != (32 << 20) || through.bytes != straight.bytes) {
      state.SkipWithError("a body came short");
      break;
    }
    direct.push_back(static_cast<double>(straight.bytes) / straight.seconds / 1e6);
    proxied.push_back(static_cast<double>(through.bytes) / through.seconds / 1e6);
    ratios.push_back(proxied.back() / direct.back());
    state.SetIterationTime(through.seconds);
    bytes += through.bytes;
  }
  state.SetBytesProcessed(bytes);
  state.counters["direct_MBps"] = median(direct);
  state.counters["proxy_MBps"] = median(proxied);
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_PassThrough)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(61);

// ---- time to first audio ---------------------------------------------------------------------------------

// libmpv with ao=null. Its events are taken on a thread of their own, which notes the moment audio
// starts: the application's loop stays free to serve the proxy, and the time does not depend on
// when that loop gets round to looking.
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
    events_ = std::thread([this] { takeEvents(); });
  }
  ~Player() {
    if (!handle_) return;
    command({"quit"});
    events_.join();
    library_->api().terminate_destroy(handle_);
  }
  bool ok() const { return handle_ != nullptr; }

  // Seconds from the load command to the start of audio playback; negative when it failed.
  double firstAudio(const std::string& url) {
    const int restarts = restarts_, ends = ends_;
    const auto start = std::chrono::steady_clock::now();
    command({"loadfile", url});
    while (restarts_ == restarts && failures_ == 0) g_main_context_iteration(nullptr, TRUE);
    const bool failed = failures_ != 0;
    failures_ = 0;
    const double seconds = std::chrono::duration<double>(restartAt_.load() - start).count();
    command({"stop"});
    while (ends_ == ends) g_main_context_iteration(nullptr, TRUE);
    return failed ? -1 : seconds;
  }

 private:
  void takeEvents() {
    const auto& api = library_->api();
    for (;;) {
      mpv_event* event = api.wait_event(handle_, -1);
      if (event->event_id == MPV_EVENT_SHUTDOWN) break;
      if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
        restartAt_ = std::chrono::steady_clock::now();
        ++restarts_;
      } else if (event->event_id == MPV_EVENT_END_FILE) {
        if (static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_ERROR) ++failures_;
        ++ends_;
      } else {
        continue;
      }
      g_main_context_wakeup(nullptr);
    }
  }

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
  std::thread events_;
  std::atomic<int> restarts_{0}, ends_{0}, failures_{0};
  std::atomic<std::chrono::steady_clock::time_point> restartAt_{};
};

struct Medium {
  std::string path, id;
  std::int64_t size;
  const char* mime;
};

Medium mediumOf(bool ogg) {
  auto& w = world();
  return ogg ? Medium{"/tone.ogg", "ogg", static_cast<std::int64_t>(readWhole(w.ogg).size()), "audio/ogg"}
             : Medium{"/tone.mp3", "mp3", static_cast<std::int64_t>(readWhole(w.mp3).size()), "audio/mpeg"};
}

// Ends the proxy's tracks and the cache's transfer of the key and deletes what it wrote.
void forget(offline_media::MediaStreamProxy& proxy, const offline_media::OfflineMediaKey& key) {
  auto& w = world();
  proxy.keepOnly({});
  w.cache->cancelPrefetchesExcept(key.userId, {});
  while (offline_media::OfflineMediaCache::transferRunning(key)) g_main_context_iteration(nullptr, TRUE);
  std::set<std::string> ids{key.mediaId};
  runOnLoop(w.cache->deleteAll(key.userId, ids));
}

// Plays `key` through the proxy, uncached.
double firstAudioThroughProxy(Player& player, offline_media::MediaStreamProxy& proxy, const Medium& medium,
                              const offline_media::OfflineMediaKey& key) {
  auto& w = world();
  auto item = itemOf(key.mediaId, medium.size, medium.mime);
  return player.firstAudio(proxy.open(item, "tok", w.upstream.url(medium.path), key.userId).url);
}

// Warms libmpv's demuxers and decoders up, and the proxy resolver that the application's first
// request to the service has long loaded by the time anything plays.
void warmUp(Player& player, offline_media::MediaStreamProxy& proxy, const Medium& medium) {
  auto& w = world();
  player.firstAudio(w.upstream.url(medium.path));
  const offline_media::OfflineMediaKey key{kEmptyUser, medium.id + "-warm"};
  firstAudioThroughProxy(player, proxy, medium, key);
  forget(proxy, key);
}

// One start through the proxy, or why there was none.
struct Start {
  double seconds = 0;
  const char* failure = nullptr;
};

// The iterations of a first-audio case: each plays the item straight from the upstream and
// `throughProxy` plays it under a new key of `user`, one right after the other (the order
// alternating), so that both sides see the same machine load; the counters give the medians and
// their ratio (goal: ratio at most 1.1).
template <typename ThroughProxy>
void compareStarts(benchmark::State& state, const Medium& medium, std::int64_t bytesPerSecond, const std::string& user,
                   ThroughProxy throughProxy) {
  auto& w = world();
  w.upstream.bytesPerSecond = bytesPerSecond;
  Player player;
  if (!player.ok()) {
    state.SkipWithError("libmpv cannot be loaded");
    return;
  }
  offline_media::MediaStreamProxy proxy(w.cache);
  warmUp(player, proxy, medium);
  std::vector<double> direct, proxied;
  int round = 0;
  bool proxyFirst = false;
  for (auto _ : state) {
    const offline_media::OfflineMediaKey key{user, medium.id + std::to_string(++round)};
    double straight = 0;
    Start through;
    // The proxy's side ends with its transfer gone, so that the other side never shares the machine
    // with it.
    auto playProxied = [&] {
      through = throughProxy(player, proxy, key);
      if (!through.failure) forget(proxy, key);
    };
    if (proxyFirst) playProxied();
    if (!through.failure) straight = player.firstAudio(w.upstream.url(medium.path));
    if (!proxyFirst) playProxied();
    proxyFirst = !proxyFirst;
    if (!through.failure && (straight < 0 || through.seconds < 0)) through.failure = "playback did not start";
    if (through.failure) {
      state.SkipWithError(through.failure);
      break;
    }
    direct.push_back(straight);
    proxied.push_back(through.seconds);
    state.SetIterationTime(through.seconds);
  }
  state.counters["direct_ms"] = median(direct) * 1000;
  state.counters["proxy_ms"] = median(proxied) * 1000;
  state.counters["ratio"] = median(direct) > 0 ? median(proxied) / median(direct) : 0;
}

// Arguments: format (0 MP3, 1 Ogg), throttled (0, 1 = 1 MB/s), full (1: the user's folder already
// holds about 500 downloads, as near the default budget, so the prune after each completed
// transfer lists a full folder). The item is uncached.
void BM_FirstAudio(benchmark::State& state) {
  const Medium medium = mediumOf(state.range(0) == 1);
  auto once = [&medium](Player& player, offline_media::MediaStreamProxy& proxy, const offline_media::OfflineMediaKey& key) {
    return Start{firstAudioThroughProxy(player, proxy, medium, key)};
  };
  compareStarts(state, medium, state.range(1) ? 1000000 : 0, state.range(2) ? kFullUser : kEmptyUser, once);
}
// An unthrottled start takes a few milliseconds, and the player's own part of it spreads over as
// many between starts: those cases take the most pairs, so that the medians hold still from one
// run to the next. A throttled start is long and steady.
BENCHMARK(BM_FirstAudio)
    ->ArgNames({"ogg", "throttled", "full"})
    ->ArgsProduct({{0, 1}, {0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(301);
BENCHMARK(BM_FirstAudio)
    ->ArgNames({"ogg", "throttled", "full"})
    ->ArgsProduct({{0, 1}, {1}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(61);

// "Play, skip back": the item is opened again while its first transfer still runs (upstream at
// 1 MB/s), so the second start reads what is already on disk; the time of the second start is the
// one compared. Argument: format (0 MP3, 1 Ogg).
void BM_SecondStart(benchmark::State& state) {
  const Medium medium = mediumOf(state.range(0) == 1);
  auto twice = [&medium](Player& player, offline_media::MediaStreamProxy& proxy, const offline_media::OfflineMediaKey& key) {
    if (firstAudioThroughProxy(player, proxy, medium, key) < 0) return Start{-1};
    if (!offline_media::OfflineMediaCache::transferRunning(key))
      return Start{0, "the first transfer ended before the second start"};
    return Start{firstAudioThroughProxy(player, proxy, medium, key)};
  };
  compareStarts(state, medium, 1000000, kEmptyUser, twice);
}
BENCHMARK(BM_SecondStart)->ArgName("ogg")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
