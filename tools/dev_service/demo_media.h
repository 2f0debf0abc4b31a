#pragma once

// The bytes behind the demo library's media: a few minutes of MP3 and Ogg Vorbis audio, a short
// H.264 video and one artwork image, made with ffmpeg into the user's cache folder (once; later
// starts reuse them). Nothing of it is committed. Every demo record declares the length of the
// file it is served from.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace corvanta::dev {

struct DemoMedia;

// The lengths of the served audio and video. The video outlasts the demo account's 60-second
// minimum, so video queues keep it.
inline constexpr std::int64_t kDemoAudioSeconds = 180;
inline constexpr std::int64_t kDemoVideoSeconds = 75;

// "mp3", "ogg" or "mp4" for a demo item.
std::string demoMediaFormat(const DemoMedia& media);
std::string demoMediaMimeType(const DemoMedia& media);
// The size of the item's content once the files exist; none before.
std::optional<std::int64_t> demoMediaSizeIfReady(const DemoMedia& media);
// Makes the files that are missing; blocks while ffmpeg runs.
void prepareDemoMedia();

// Faults the content answers can be made to show, set from the command line before serving.
struct MediaFaults {
  // Every audio answer announces its whole length and drops the connection after this many bytes.
  std::optional<std::size_t> cutAudioAfter;
  // Media ids whose content answers 404, as media deleted from its chat.
  std::set<std::string> gone;
};
MediaFaults& mediaFaults();

}  // namespace corvanta::dev
