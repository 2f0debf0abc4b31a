#pragma once

// The shell's playback wiring: the real ports over the playback and library controllers and the
// services around them, the shell's screen as the play callbacks touch it (snack bars, the player
// route with its transition and keys), and the ShellPlayback they feed.

#include <memory>

#include "features/playback/application/play_callbacks.h"

namespace corvanta::shell {

using playback::PlayCallbacks;
using playback::QueuePageLoader;
using playback::ShelfPlayOptions;

class AppShell;
class ShellPlayback;

class ShellPlaybackWiring {
 public:
  explicit ShellPlaybackWiring(AppShell& shell);
  ~ShellPlaybackWiring();
  ShellPlaybackWiring(const ShellPlaybackWiring&) = delete;
  ShellPlaybackWiring& operator=(const ShellPlaybackWiring&) = delete;

  ShellPlayback& playback() { return *playback_; }
  const PlayCallbacks& callbacks() const { return callbacks_; }
  // The queue column's and the player's load-more while the playing queue is paged; else empty.
  std::function<async::Task<int>()> loadMoreWhilePaged();

 private:
  class Ports;
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<ShellPlayback> playback_;
  PlayCallbacks callbacks_;
};

}  // namespace corvanta::shell
