/*
 * Gives the offline media tests a temporary directory tree, in-memory collaborators and small file
 * helpers. A test creates the directory guard before its cache, because the guard redirects the
 * application paths and clears the process-wide cache state at both ends of its life. The fakes
 * return what the test put in their public fields and record selected calls there. The raw server
 * passes each request to the test's handler, which runs only while the GLib main loop turns.
 */
#pragma once

// Shared pieces of the offline media tests: a private support directory, stand-ins for the
// download settings and the offline library, an event recorder and a raw loopback server for
// answers the scripted server cannot shape.

#include <libsoup/soup.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/storage/app_directories.h"
#include "features/offline_media/data/offline_library_port.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/data/download_settings.h"
#include "tests/features/offline_media/offline_media_reset.h"
#include "tests/support/temp_dir.h"

namespace corvanta::offline_media::test {

// Limit and eviction writes are kept, so a later read returns them; the Wi-Fi and playlist writes
// are dropped, and their reads give the same answer each time.
class FakeDownloadSettings final : public playback::DownloadSettings {
 public:
  std::optional<std::int64_t> limit;
  bool limitFails = false;
  bool evictionUnread = false;

  async::Task<std::optional<bool>> readWifiOnly() override { co_return std::nullopt; }
  async::Task<void> writeWifiOnly(bool) override { co_return; }
  async::Task<std::optional<std::int64_t>> readLimitBytes() override {
    // Thrown inside a coroutine body, so it goes through the task's promise. It takes precedence
    // over any limit already stored.
    if (limitFails) throw std::runtime_error("settings unreadable");
    co_return limit;
  }
  async::Task<void> writeLimitBytes(std::int64_t bytes) override {
    limit = bytes;
    co_return;
  }
  async::Task<bool> readEvictionUnread() override { co_return evictionUnread; }
  async::Task<void> writeEvictionUnread(bool unread) override {
    evictionUnread = unread;
    co_return;
  }
  async::Task<std::set<std::string>> readPlaylists(std::string) override { co_return std::set<std::string>{}; }
  async::Task<void> writePlaylists(std::string, std::set<std::string>) override { co_return; }
  async::Task<void> eraseExcept(storage::KeptUsers) override { co_return; }
};

// Ignores the user argument throughout, so one set of pins and items answers for all users.
// Removals and unpins are recorded, one set per call, but leave pins and items as they were.
class FakeLibrary final : public OfflineLibraryPort {
 public:
  std::optional<std::set<std::string>> pins = std::set<std::string>{};  // none: unreadable
  std::vector<library::MediaItem> items;
  std::vector<std::set<std::string>> removed;
  std::vector<std::set<std::string>> unpinned;
  // Each removal waits until the test answers it.
  bool holdRemovals = false;
  // Kept in call order. A held removal stays suspended until the test completes its entry here.
  std::vector<async::Completion<void>> heldRemovals;

  async::Task<std::optional<std::set<std::string>>> readPins(std::string) override { co_return pins; }
  async::Task<std::vector<library::MediaItem>> readItems(std::string) override { co_return items; }
  async::Task<void> removeItems(std::string, std::set<std::string> ids) override {
    // Recorded before the wait, so a test can see that the removal was asked for while it is still
    // pending.
    removed.push_back(ids);
    if (!holdRemovals) co_return;
    auto hold = [this](async::Completion<void> done) { heldRemovals.push_back(done); };
    co_await async::fromCallback<void>(hold);
  }
  async::Task<void> unpin(std::string, std::set<std::string> ids) override {
    unpinned.push_back(ids);
    co_return;
  }
};

// Points the application directories at a temporary root for the test's lifetime.
class CacheFolder {
 public:
  CacheFolder() {
    // The new root has to be in place before the reset, so that any work still ending finds the
    // temporary directories.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(root_.path()));
    startOfflineMediaAfresh();
  }
  ~CacheFolder() {
    // Runs while the temporary root is still current. The root itself goes last, since members are
    // destroyed after this body.
    startOfflineMediaAfresh();
    storage::AppDirectories::resetCurrent();
  }
  std::string userDir(const std::string& user) const { return root_.path() + "/data/offline-media/" + user; }
  // For user u1 and id m1 this gives data/offline-media/u1/m1.media under the temporary root.
  std::string media(const std::string& user, const std::string& id) const { return userDir(user) + "/" + id + ".media"; }
  const corvanta::test::TempDir& root() const { return root_; }

 private:
  corvanta::test::TempDir root_;
};


class EventLog {
 public:
  // The callback holds this object's address, so the log must stay where it was built. The events
  // vector is declared before the subscription and therefore exists before the first event and
  // outlives the last.
  explicit EventLog(OfflineMediaCache& cache)
      : subscription_(cache.events([this](const OfflineMediaEvent& e) { events.push_back(e); })) {}
  std::vector<OfflineMediaStatus> statuses(const OfflineMediaKey& key) const {
    std::vector<OfflineMediaStatus> out;
    for (const auto& e : events)
      if (e.key == key) out.push_back(e.info.status);
    return out;
  }
  std::vector<OfflineMediaEvent> events;

 private:
  OfflineMediaEventSubscription subscription_;
};

// A loopback server whose handler shapes the answer itself.
class RawServer {
 public:
  using Handler = std::function<void(SoupServerMessage*)>;
  explicit RawServer(Handler handler);
  ~RawServer();
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests = 0;

 private:
  static void handle(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
  Handler handler_;
  SoupServer* server_ = nullptr;
  int port_ = 0;
};



// Replaces earlier contents; the parent directory must already exist, as opening a stream does not
// create it.
inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

// A missing file reads as an empty string, just like an empty one; fileExists tells them apart.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns -1 when the path cannot be examined, which keeps a missing file distinct from one of
// length 0.
inline std::int64_t fileLength(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Splits the time into whole seconds and the remaining nanoseconds: 1.5 s after the epoch becomes
// 1 and 500000000. Access time is set to the same value.
inline void setModified(const std::string& path, std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds.count());
  times[0].tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The same size and seed give the same bytes, so expected contents can be rebuilt instead of
// stored. Unsigned arithmetic wraps by definition; seed 7 first yields 3429651764, and shifting
// that by 16 leaves 52332, whose low byte is 0x6C.
inline std::string bytesOf(std::size_t size, unsigned seed = 7) {
  std::string out(size, '\0');
  unsigned x = seed;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    // Skips the low 16 bits, which repeat after short periods in a generator of this kind.
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// Pass no size to get an item whose length is unknown.
inline library::MediaItem audioItem(const std::string& id, std::optional<std::int64_t> size) {
  return library::MediaItem({.id = id, .chatId = 1, .title = id, .mimeType = "audio/mpeg", .sizeBytes = size});
}

inline RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  server_ = soup_server_new(nullptr, nullptr);
  // A null path routes every request to the one handler. The server keeps this pointer, so the
  // object must not be moved or copied.
  soup_server_add_handler(server_, nullptr, &RawServer::handle, this, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port, so tests do not collide over a fixed one.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GError* error = nullptr;
  if (!soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error)) {
    g_object_unref(address);
    // Copied out first because freeing the error also frees its message.
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error(why);
  }
  g_object_unref(address);
  GSList* uris = soup_server_get_uris(server_);
  // The chosen port is known only after listening has begun, so it is read back from the server's
  // own address.
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

inline RawServer::~RawServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

inline void RawServer::handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  auto* server = static_cast<RawServer*>(self);
  // Counted before the handler runs, so the handler sees 1 during the first request and can vary
  // its answer by attempt.
  ++server->requests;
  server->handler_(msg);
}

}  // namespace corvanta::offline_media::test
