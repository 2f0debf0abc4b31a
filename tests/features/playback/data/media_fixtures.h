/*
 * Puts together ffmpeg command lines, runs them and waits for each to finish. The tone and video
 * helpers share one runner, whose false return is left for the test to assert on. The player
 * library is loaded apart from that, once for the whole program.
 */
#pragma once

// Small media files made with ffmpeg for the player tests, and a loaded libmpv. Header-only: the
// unit and widget test programs both include it.

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "plugins/player_library/player_library.h"

namespace corvanta::playback::test {

// Whatever the locale of the run, ffmpeg reads numbers the C way.
inline std::string cNumber(double value) {
  // to_chars adds no ending zero, so the returned pointer marks where the text stops.
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}


inline bool makeMedia(const std::string& arguments, const std::string& output) {
  const std::string command = "ffmpeg -nostdin -y -v error " + arguments + " '" + output + "'";
  gchar* err = nullptr;
  gint status = 0;
  const gboolean ran = g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, nullptr);
  // The status is looked at only if the process started, as it holds no exit result otherwise.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    std::fprintf(stderr, "ffmpeg failed: %s\n%s\n", command.c_str(), err ? err : "");
    g_free(err);
    return false;
  }
  g_free(err);
  return true;
}

inline bool makeTone(const std::string& output, double seconds) {
  return makeMedia("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + cNumber(seconds) +
                       " -ac 1 -c:a pcm_s16le",
                   output);
}

inline bool makeVideo(const std::string& output, double seconds) {
  const std::string srt = output.substr(0, output.find_last_of('/') + 1) + "subtitle-source.srt";
  // The temporary stream closes at the end of the statement, so the text is on disk before ffmpeg
  // reads it.
  std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:05,000\nHello\n";
  const std::string d = cNumber(seconds);
  // The order of the maps fixes the track order: picture, English audio, commentary, subtitles.
  return makeMedia("-f lavfi -i testsrc=size=160x90:rate=25:duration=" + d +
                       " -f lavfi -i sine=frequency=440:duration=" + d +
                       " -f lavfi -i sine=frequency=660:duration=" + d + " -i '" + srt +
                       "' -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a pcm_s16le -c:s srt"
                       " -metadata:s:a:0 language=eng -metadata:s:a:1 title=Commentary",
                   output);
}

inline std::shared_ptr<plugins::LoadedPlayerLibrary> testPlayerLibrary() {
  // The static runs the load once; a failed load is remembered as null and not tried again.
  static std::shared_ptr<plugins::LoadedPlayerLibrary> library = [] {
    std::string error;
    auto loaded = plugins::loadPlayerLibrary(plugins::playerLibraryCandidates(), &error);
    if (!loaded) std::fprintf(stderr, "%s\n", error.c_str());
    return loaded;
  }();
  return library;
}

}  // namespace corvanta::playback::test
