// The stand-in service's media bytes: "/telegram/media/<id>/content" with ranges (200, 206, 416)
// and "/telegram/media/<id>/artwork", for the demo library's ids.

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/demo_media.h"
#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

// Serves demo tones, clips and one cover picture over HTTP, from files that ffmpeg generates into
// the user's cache folder. Library items share a handful of files: fileOf picks one by media kind
// and the number in the id, the single DemoMediaStore makes missing files and keeps loaded bytes
// in memory, and ranged cuts those bytes into a 200, 206 or 416 answer. One mutex in the store
// covers both generation and loading, so a content request waits while ffmpeg runs, whereas a size
// query gives up at once. The fault settings are shared state that the content handlers read on
// each request.
struct MediaFile {
  std::string name;
  std::vector<std::string> args;  // ffmpeg arguments before the output path
  // Text written beside the output first; "{sidecar}" in the arguments stands for its path.
  std::string sidecar{};
};

// A slow chord with a moving tremolo, so that playback is audibly alive.
std::string toneSource() {
  // In aevalsrc the "|" separates channels, so this is stereo. The factor 0.6+0.4*sin swings
  // between 0.2 and 1.0, once in 4 s on the first channel (0.25 Hz) and once in 5 s on the second
  // (0.2 Hz). The amplitudes add up to at most 0.40 and 0.36, well below clipping.
  return "aevalsrc=0.18*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.25*t))+0.12*sin(2*PI*277.18*t)+0.1*sin(2*PI*329.63*t)"
         "|0.18*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.2*t))+0.1*sin(2*PI*329.63*t)+0.08*sin(2*PI*440*t):s=44100:d=" +
         std::to_string(kDemoAudioSeconds);
}

// The names carry the lengths, so files made for other lengths are never served.
const std::string kAudioStem = "tone-" + std::to_string(kDemoAudioSeconds) + "s";
const std::string kVideoFile = "clip-" + std::to_string(kDemoVideoSeconds) + "s.mp4";
// The same length with two audio tracks (English, Persian) and an English text subtitle track.
const std::string kTracksVideoFile = "clip-tracks-" + std::to_string(kDemoVideoSeconds) + "s.mp4";

// One subtitle line every five seconds for the whole clip.
std::string demoSubtitles() {
  std::string srt;
  // Formats whole seconds as an SRT time: 65 becomes "00:01:05,000". The hour is fixed at 00, so s
  // has to stay below 3600.
  auto at = [](int s) {
    char t[32];
    std::snprintf(t, sizeof t, "00:%02d:%02d,000", s / 60, s % 60);
    return std::string(t);
  };
  int line = 1;
  // A cue lasts four seconds and leaves a one-second gap. The condition tests the cue's end, so
  // none runs past the clip: for 12 seconds, cues start at 0 and 5, while one at 10 would end at
  // 14 and is left out.
  for (int s = 0; s + 4 <= kDemoVideoSeconds; s += 5, ++line) {
    srt += std::to_string(line) + "\n" + at(s) + " --> " + at(s + 4) + "\nSubtitle line " + std::to_string(line) +
           "\n\n";
  }
  return srt;
}

// The recipes, built once on the first call. In the clip with tracks, ffmpeg numbers the inputs in
// the order of the "-i" arguments: 0 is the picture, 1 and 2 the two tones, 3 the sidecar
// subtitles. The "-map" arguments rely on those numbers, so adding or moving an input means
// changing them too.
const std::vector<MediaFile>& mediaFiles() {
  static const std::string video = std::to_string(kDemoVideoSeconds);
  static const std::vector<MediaFile> files = {
      {kAudioStem + ".mp3", {"-f", "lavfi", "-i", toneSource(), "-c:a", "libmp3lame", "-b:a", "160k"}},
      {kAudioStem + ".ogg", {"-f", "lavfi", "-i", toneSource(), "-c:a", "libvorbis", "-q:a", "4"}},
      {kVideoFile,
       {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + video, "-f", "lavfi", "-i",
        "sine=frequency=440:duration=" + video, "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-movflags", "+faststart", "-shortest"}},
      {kTracksVideoFile,
       {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=" + video, "-f", "lavfi", "-i",
        "sine=frequency=330:duration=" + video, "-f", "lavfi", "-i", "sine=frequency=550:duration=" + video, "-i",
        "{sidecar}", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-c:v", "libx264", "-preset",
        "veryfast", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "mov_text", "-metadata:s:a:0",
        "language=eng", "-metadata:s:a:0", "title=English", "-metadata:s:a:1", "language=per", "-metadata:s:a:1",
        "title=Persian", "-metadata:s:s:0", "language=eng", "-movflags", "+faststart", "-shortest"},
       demoSubtitles()},
      {"art.png", {"-f", "lavfi", "-i", "gradients=size=512x512:c0=0x2b1d52:c1=0xd96a3b:seed=7", "-frames:v", "1"}},
  };
  return files;
}

// Owns the generated files and their loaded bytes for the whole process. Loaded content is handed
// out as shared pointers to constant strings, so a caller may go on reading after the lock is
// released.
class DemoMediaStore {
 public:
  static DemoMediaStore& instance() {
    // Never deleted, so the detached thread that prepares the media cannot find the store
    // destroyed while the program exits.
    static auto* store = new DemoMediaStore();
    return *store;
  }

  // Makes the files that are missing; blocks while ffmpeg runs.
  void prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    prepareLocked();
  }

  // The whole content of a file, made first when needed; empty when it cannot be made.
  std::shared_ptr<const std::string> bytes(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    prepareLocked();
    auto it = loaded_.find(name);
    if (it != loaded_.end()) return it->second;
    // When the file is missing, the stream yields nothing and the string stays empty. That empty
    // result is cached like any other, and the routes turn it into an error answer.
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    auto data = std::make_shared<const std::string>(s.str());
    loaded_[name] = data;
    return data;
  }

  // Neither waits nor starts ffmpeg. No value means "not known now": the lock may be held by a
  // generating run or merely by another thread loading bytes, or the file may be absent or empty.
  // A caller can ask again later.
  std::optional<std::int64_t> sizeIfReady(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;  // still being made
    struct stat st {};
    if (::stat((dir_ + "/" + name).c_str(), &st) != 0 || st.st_size == 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

 private:
  DemoMediaStore() : dir_(std::string(g_get_user_cache_dir()) + "/corvanta-dev-service/media-v1") {}

  // The caller must hold mutex_. A file is written under a "partial-" name and renamed only after
  // ffmpeg succeeded, so an interrupted run leaves nothing half-written under the name that later
  // starts look for.
  void prepareLocked() {
    if (prepared_) return;
    // Set before the work begins, so a file that fails is not tried again in this process. The
    // next start looks for missing files afresh.
    prepared_ = true;
    g_mkdir_with_parents(dir_.c_str(), 0700);
    // The pointers lead into the static list of mediaFiles(), which does not change after it is
    // built.
    std::vector<const MediaFile*> missing;
    for (const auto& file : mediaFiles()) {
      if (!g_file_test((dir_ + "/" + file.name).c_str(), G_FILE_TEST_EXISTS)) missing.push_back(&file);
    }
    if (missing.empty()) return;
    // Said on the terminal: the first start waits here, once, for up to a minute.
    g_printerr("corvanta_dev_service: making the demo media with ffmpeg in %s (once; later starts reuse them)\n",
               dir_.c_str());
    const gint64 started = g_get_monotonic_time();
    for (const MediaFile* each : missing) {
      const MediaFile& file = *each;
      const std::string path = dir_ + "/" + file.name;
      g_printerr("corvanta_dev_service:   %s\n", file.name.c_str());
      // The prefix goes in front so that the extension stays last, because ffmpeg chooses the
      // container from the output name. The "-y" below lets it overwrite a partial file left by an
      // earlier run.
      const std::string temp = dir_ + "/partial-" + file.name;
      std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
      argv.insert(argv.end(), file.args.begin(), file.args.end());
      const std::string sidecar = dir_ + "/" + file.name + ".srt";
      if (!file.sidecar.empty()) {
        g_file_set_contents(sidecar.c_str(), file.sidecar.c_str(), -1, nullptr);
        for (auto& a : argv) {
          // Replaces the placeholder in this run's copy of the arguments; the recipe itself stays
          // as it was. Only an argument that equals the placeholder entirely is matched.
          if (a == "{sidecar}") a = sidecar;
        }
      }
      // The output comes last because ffmpeg applies the options before it to that file.
      argv.push_back(temp);
      std::vector<char*> raw;
      // These pointers lead into the strings of argv, so argv must not change from here until the
      // spawn returns. The closing null marks the end of the list.
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      gint status = 0;
      GError* error = nullptr;
      // Two different failures are caught: ffmpeg could not be started, which fills in error, or
      // it ran and ended badly, which leaves error null and the message below without a reason.
      // Its own error output goes to the terminal, since no buffer is given for it.
      if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                        &error) ||
          !g_spawn_check_wait_status(status, nullptr)) {
        g_printerr("corvanta_dev_service: cannot make demo media %s%s%s\n", file.name.c_str(), error ? ": " : "",
                   error ? error->message : "");
        if (error) g_error_free(error);
        ::unlink(temp.c_str());
        // One failed file does not keep the others from being made.
        continue;
      }
      ::rename(temp.c_str(), path.c_str());
    }
    g_printerr("corvanta_dev_service: the demo media are ready (%.0f s)\n",
               static_cast<double>(g_get_monotonic_time() - started) / G_USEC_PER_SEC);
  }

  // Guards prepared_ and loaded_, and keeps two threads from generating the same files.
  std::mutex mutex_;
  std::string dir_;
  bool prepared_ = false;
  // Keyed by file name, not media id, so items that share a file also share one copy in memory.
  std::map<std::string, std::shared_ptr<const std::string>> loaded_;
};

// Maps an item to its shared file. The number is read after the id's first character: 36 is
// divisible by 18 and gets the clip with tracks, 27 gets the plain one. An empty id reads as 0
// instead of stepping past the string's end.
std::string fileOf(const DemoMedia& media) {
  const std::string format = demoMediaFormat(media);
  if (format != "mp4") return kAudioStem + "." + format;
  // Every second demo video has tracks to choose from.
  const int n = std::atoi(media.id.c_str() + (media.id.empty() ? 0 : 1));
  return n % 18 == 0 ? kTracksVideoFile : kVideoFile;
}

// One "bytes=F-L", "bytes=F-" or "bytes=-N" range; anything else serves the whole body.
DevResponse ranged(const std::string& body, const std::string& type, const std::string* range) {
  // Signed on purpose, so that size - n below can go negative and be raised to 0.
  const auto size = static_cast<std::int64_t>(body.size());
  DevResponse whole{200, body};
  whole.contentType = type;
  whole.headers["Accept-Ranges"] = "bytes";
  if (!range || range->rfind("bytes=", 0) != 0 || range->find(',') != std::string::npos) return whole;
  const std::string spec = range->substr(6);
  const auto dash = spec.find('-');
  if (dash == std::string::npos) return whole;
  const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  // Checked before atoll, which would also accept signs and blanks. In "bytes=--5" the part after
  // the first dash is "-5", which fails here, and the whole body is served.
  auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  if ((!a.empty() && !digits(a)) || (!b.empty() && !digits(b)) || (a.empty() && b.empty())) return whole;
  std::int64_t first, last;
  if (a.empty()) {
    const std::int64_t n = std::atoll(b.c_str());
    if (n == 0) return whole;
    // A suffix range counts from the end: "bytes=-300" of 1000 bytes gives 700 to 999. A suffix
    // longer than the body, such as 5000, starts at 0 and covers everything.
    first = std::max<std::int64_t>(size - n, 0);
    last = size - 1;
  } else {
    first = std::atoll(a.c_str());
    // An end past the body is pulled back to the last byte: "bytes=900-5000" of 1000 bytes becomes
    // 900 to 999.
    last = b.empty() ? size - 1 : std::min<std::int64_t>(std::atoll(b.c_str()), size - 1);
  }
  if (first >= size || last < first) {
    DevResponse unsatisfiable{416, ""};
    unsatisfiable.contentType = type;
    unsatisfiable.headers["Content-Range"] = "bytes */" + std::to_string(size);
    return unsatisfiable;
  }
  // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes.
  DevResponse partial{206, body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1))};
  partial.contentType = type;
  partial.headers["Accept-Ranges"] = "bytes";
  partial.headers["Content-Range"] =
      "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
  return partial;
}

// Tells the service program from others that link these routes, by the last 20 characters of the
// executable's path, the length of the name compared. readlink does not terminate its result, so
// one byte of the buffer is kept free for that. If the link cannot be read the answer is false,
// and media are made on demand.
bool runningAsTheService() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const std::string exe = path;
  return exe.size() >= 20 && exe.compare(exe.size() - 20, 20, "corvanta_dev_service") == 0;
}

}  // namespace

// The result doubles as the file extension in fileOf, so it must stay one that mediaFiles()
// produces. For audio the id's number decides: 6 leaves 2 when divided by 4 and gives ogg, 7
// leaves 3 and gives mp3.
std::string demoMediaFormat(const DemoMedia& media) {
  if (media.kind == "video") return "mp4";
  const int n = std::atoi(media.id.c_str() + (media.id.empty() ? 0 : 1));
  return n % 4 == 2 ? "ogg" : "mp3";
}

// Derived from the same format as the file name, so the announced type matches the bytes served.
std::string demoMediaMimeType(const DemoMedia& media) {
  const std::string format = demoMediaFormat(media);
  return format == "mp4" ? "video/mp4" : format == "ogg" ? "audio/ogg" : "audio/mpeg";
}

std::optional<std::int64_t> demoMediaSizeIfReady(const DemoMedia& media) {
  return DemoMediaStore::instance().sizeIfReady(fileOf(media));
}

// Returns once the files are made or have failed, which can take a while on a first start.
void prepareDemoMedia() { DemoMediaStore::instance().prepare(); }

// The one set of faults in the process. The command line fills it at start and POST
// /dev/media-faults edits it through this same reference.
MediaFaults& mediaFaults() {
  static MediaFaults faults;
  return faults;
}

void registerMediaRoutes(DevService& service, DevServiceState& state) {
  // The program itself makes its media at start, in the background; the test programs that host
  // the routes make them only when a test asks for bytes.
  static std::once_flag started;
  if (runningAsTheService()) {
    // Registering the routes again does not start a second thread. A request that arrives early
    // waits on the store's mutex until this run is done.
    std::call_once(started, [] { std::thread(prepareDemoMedia).detach(); });
  }
  // Stand-in only: the media faults, changed while the program runs. {"cutAudioAfter": bytes or
  // null, "gone": [media ids]}; a key left out keeps its setting.
  service.route("POST", "/dev/media-faults", [](const DevRequest& request) {
    // With exceptions off, malformed JSON becomes a discarded value, which is not an object and
    // gets the 400 below.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(400, "A JSON object is expected");
    MediaFaults& faults = mediaFaults();
    if (auto cut = body.find("cutAudioAfter"); cut != body.end()) {
      // Only a non-negative integer sets the cut; null, a negative number or a string removes it.
      if (cut->is_number_unsigned()) {
        faults.cutAudioAfter = cut->get<std::size_t>();
      } else {
        faults.cutAudioAfter.reset();
      }
    }
    if (auto gone = body.find("gone"); gone != body.end() && gone->is_array()) {
      // The list replaces the former one instead of adding to it, so an empty array brings the
      // items back.
      faults.gone.clear();
      for (const auto& id : *gone)
        if (id.is_string()) faults.gone.insert(id.get<std::string>());
    }
    return DevResponse{204, ""};
  });
  const DemoLibrary library = makeDemoLibrary();
  for (const auto& media : library.media) {
    const std::string base = "/telegram/media/" + media.id;
    const std::string file = fileOf(media);
    const std::string type = demoMediaMimeType(media);
    for (const char* method : {"GET", "HEAD"}) {
      const bool audio = media.kind != "video";
      // The file name, type and id are captured by value because the handler outlives this loop.
      service.route(method, base + "/content",
                    state.forUser([file, type, audio, id = media.id](const DevRequest& request, DevUserData&) {
                      const MediaFaults& faults = mediaFaults();
                      if (faults.gone.count(id)) return refusal(404, "media_not_found");
                      auto bytes = DemoMediaStore::instance().bytes(file);
                      // Empty bytes mean that the file could not be made or read. The status
                      // differs from the 404 of a "gone" item, so a client can tell the two apart.
                      if (bytes->empty()) return refusal(503, "media_unavailable");
                      auto range = request.headers.find("range");
                      DevResponse answer = ranged(*bytes, type, range == request.headers.end() ? nullptr : &range->second);
                      // Set on the finished answer, so a 206 is affected as well as a 200. HEAD
                      // and video answers are left whole.
                      if (audio && request.method == "GET") answer.breakAfter = faults.cutAudioAfter;
                      return answer;
                    }));
      service.route(method, base + "/artwork", state.forUser([](const DevRequest&, DevUserData&) {
        // One picture serves all the items, and the media faults are not consulted here.
        auto bytes = DemoMediaStore::instance().bytes("art.png");
        if (bytes->empty()) return refusal(404, "artwork_not_found");
        DevResponse answer{200, *bytes};
        answer.contentType = "image/png";
        answer.headers["Cache-Control"] = "max-age=86400";
        return answer;
      }));
    }
  }
}

}  // namespace corvanta::dev
