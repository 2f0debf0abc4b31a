#pragma once

// What the benchmarks that start the real program against the stand-in service share: finding the
// program and the stand-in in the build tree, child processes ended with their object, a profile of
// the demo account with a saved queue of one of its songs, and the program's window on the display.
// Includes Xlib: include it after gtkmm, in a unit of its own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/stand_in_calls.h"

namespace bench_program {

using Clock = std::chrono::steady_clock;
using bench_stand_in::call;

inline std::string selfDir() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  return self.substr(0, self.rfind('/'));
}

// `relative` in this program's build tree (bin/ is one below it), or empty.
inline std::string inBuildTree(const std::string& relative) {
  const std::string root = selfDir().substr(0, selfDir().rfind('/'));
  const std::string path = root + "/" + relative;
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

// A child process with `env` added to this one's; ended (and reaped) with the object.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char** childEnv = g_get_environ();
    for (const auto& e : env) {
      const auto eq = e.find('=');
      childEnv = g_environ_setenv(childEnv, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    const int devNull = log.empty() ? open("/dev/null", O_WRONLY) : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool spawned = g_spawn_async_with_fds(nullptr, args.data(), childEnv, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                &pid_, -1, devNull, devNull, nullptr);
    if (devNull >= 0) close(devNull);
    if (!spawned) pid_ = 0;
    g_strfreev(childEnv);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) g_usleep(100 * 1000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  GPid pid() const { return pid_; }
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  GPid pid_ = 0;
};

// CPU time of every thread of `pid`, in seconds, to the nanosecond (the scheduler's own account:

template <typename Done>
inline bool waitFor(double seconds, Done done) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    g_usleep(100 * 1000);
  }
  return done();
}


inline void pause(double seconds) { g_usleep(static_cast<gulong>(seconds * 1e6)); }

// A private PulseAudio daemon with one null sink, its socket and runtime folder in `root`: the
// program's sound goes there and nowhere else. The daemon ends with `daemon`.
struct NullSink {
  std::string socket;
  std::vector<std::string> env;  // what a program started beside it needs to play into it
  std::unique_ptr<Child> daemon;
};

inline NullSink startNullSink(const std::string& pulse, const std::string& root) {
  NullSink sink;
  sink.socket = root + "/pulse.sock";
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  sink.env = {"XDG_RUNTIME_DIR=" + root + "/run", "HOME=" + root, "PULSE_SERVER=unix:" + sink.socket};
  sink.daemon = std::make_unique<Child>(
      std::vector<std::string>{pulse, "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n",
                               "--disallow-module-loading", "--load=module-null-sink sink_name=null",
                               "--load=module-native-protocol-unix socket=" + sink.socket + " auth-anonymous=1"},
      sink.env);
  return sink;
}

// The stand-in on the bench's port, its demo media made first (once, in the build tree).
inline std::unique_ptr<Child> startStandIn(const std::string& service) {
  const std::vector<std::string> env = {"XDG_CACHE_HOME=" + selfDir() + "/../bench-media"};
  {
    Child prepare({service, "--prepare-media"}, env);
    waitFor(600, [&] { return !prepare.alive(); });
  }
  return std::make_unique<Child>(
      std::vector<std::string>{service, "--port", std::to_string(CORVANTA_BENCH_SERVICE_PORT)}, env);
}

// The demo account's profile: who signed in, and the song of its saved queue.
struct SeededProfile {
  std::string userId;
  std::string mediaId;
};

// Signs the demo account in, stores its session in `profile`, saves a queue of one song of at least
// a minute, and copies that song's file to `songFile`. Nothing when any step fails.
inline std::optional<SeededProfile> seedProfile(const std::string& baseUrl, const std::string& profile,
                                                const std::string& songFile) {
  SoupSession* session = soup_session_new();
  std::unique_ptr<SoupSession, decltype(&g_object_unref)> owned(session, g_object_unref);
  std::string answer = call(session, "POST", baseUrl + "/auth/telegram/qr", "{}");
  std::string challenge;
  if (!answer.empty()) challenge = nlohmann::json::parse(answer, nullptr, false).value("challenge_id", "");
  for (int poll = 0; poll < 3 && !challenge.empty(); ++poll)
    answer = call(session, "POST", baseUrl + "/auth/telegram/qr/" + challenge, R"({"device_id":"bench","platform":"linux"})");
  auto signedIn = nlohmann::json::parse(answer, nullptr, false);
  if (challenge.empty() || !signedIn.is_object() || !signedIn.contains("user")) return std::nullopt;
  const std::string token = signedIn.value("access_token", "");
  call(session, "POST", baseUrl + "/account/forward-consent?scope=terms", R"({"text_version":1})", token);
  call(session, "PATCH", baseUrl + "/engagement/preferences", R"({"whats_new_seen_id":"an-1-0"})", token);

  // A song the service serves whole: audio of a minute or more.
  auto list = nlohmann::json::parse(call(session, "GET", baseUrl + "/telegram/media?limit=100", {}, token), nullptr, false);
  const nlohmann::json* items = list.is_object() && list.contains("items") ? &list["items"] : &list;
  if (!items->is_array()) return std::nullopt;
  nlohmann::json song;
  for (const auto& item : *items) {
    if (item.value("kind", "") == "audio" && item.value("duration_seconds", 0) >= 60) {
      song = item;
      break;
    }
  }
  if (song.is_null()) return std::nullopt;
  const std::string id = song.value("id", "");
  const std::string content = call(session, "GET", baseUrl + "/telegram/media/" + id + "/content", {}, token);
  if (content.empty()) return std::nullopt;
  std::ofstream(songFile, std::ios::binary) << content;

  const auto& user = signedIn["user"];
  const std::string userId = user["id"].is_string() ? user["id"].get<std::string>() : user["id"].dump();
  const std::filesystem::path data = std::filesystem::path(profile) / "data" / CORVANTA_BENCH_APPLICATION_ID;
  bench_stand_in::storeSession(data, signedIn);
  // The saved queue comes back paused at start; MPRIS plays it.
  nlohmann::json item = {{"id", id},
                         {"chatId", song.value("chat_id", 0)},
                         {"title", song.value("title", "")},
                         {"artist", song.value("artist", "")},
                         {"kind", "audio"},
                         {"mimeType", song.value("mime_type", "")},
                         {"durationSeconds", song.value("duration_seconds", 0)}};
  if (song.contains("size_bytes")) item["sizeBytes"] = song["size_bytes"];
  const nlohmann::json queue = {{"version", 2},
                                {"activeKind", "audio"},
                                {"audio", {{"items", {item}}, {"index", 0}, {"positionMs", 0}, {"sourceLabel", nullptr},
                                           {"sourceOrder", {id}}, {"revision", 1}, {"offlineOnly", false}}}};
  const nlohmann::json preferences = {{"auth.device_id." + userId, "bench"}, {"playback.queue." + userId, queue.dump()}};
  std::ofstream(data / "preferences.json") << preferences.dump();
  return SeededProfile{userId, id};
}


// The mapped top-level window of `pid` on the display, or 0.
inline Window windowOf(Display* display, GPid pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &value) == Success &&
        value && items == 1) {
      XWindowAttributes attributes;
      if (static_cast<GPid>(*reinterpret_cast<unsigned long*>(value)) == pid &&
          XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
    }
    if (value) XFree(value);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace bench_program
