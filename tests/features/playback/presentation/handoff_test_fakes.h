/*
 * Stands in for playback behind the HandoffPlayback interface without touching any player. A test
 * sets the plain fields first, runs the flow under test, and then reads the order of requests from
 * "calls" and the outcome from the state and "startedAt". The coroutines wait for nothing
 * themselves, so delays and changes in mid-flow have to come from the "beforeSound" hook.
 */
#pragma once

// A scripted playback for the hand-off screens' tests: it records what was asked and answers what
// the test set.

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/playback/application/playback_handoff_flow.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::playback::handoff_test {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

class ScriptedPlayback final : public HandoffPlayback {
 public:
  PlaybackState state() const override { return state_; }
  std::int64_t commandGeneration() const override { return generation; }
  std::int64_t commandCount() const override { return count; }
  std::int64_t queueRevision() const override { return revision; }
  bool canReplaceQueueForHandoff(MediaKind) const override { return canReplace; }
  // The request is logged before the check, so a refused start still shows in "calls". The
  // revision, the current item and "startedAt" change only when replacing is allowed.
  async::Task<void> playContinuation(MediaItem item, std::chrono::microseconds position) override {
    calls.push_back("play:" + item.id());
    if (!canReplace) throw std::logic_error("Queue cannot be restored");
    ++revision;
    setCurrent(item, true);
    startedAt = position;
    co_return;
  }
  // Reports success without restoring the earlier state; a test checks that the undo was asked
  // for, not its effect.
  async::Task<bool> undoContinuation(std::int64_t, std::optional<MediaKind>) override {
    calls.push_back("undo");
    co_return true;
  }
  async::Task<std::optional<std::int64_t>> firstSound() override {
    calls.push_back("firstSound");
    // Runs after the request is logged and before the answer is read, so the hook can alter the
    // state, the counters or even "sound" while the caller is waiting.
    if (beforeSound) beforeSound();
    co_return sound;
  }
  async::Task<void> toggle() override {
    calls.push_back("toggle");
    PlaybackState::Fields f = state_.fields();
    f.playing = !f.playing;
    state_ = PlaybackState(f);
    co_return;
  }
  // The position is set to 3 s whatever start was asked for; the requested one is kept in
  // "startedAt".
  void setCurrent(std::optional<MediaItem> item, bool playing) {
    PlaybackState::Fields f;
    f.current = std::move(item);
    f.playing = playing;
    f.position = 3s;
    state_ = PlaybackState(f);
  }

  PlaybackState state_;
  // The three counters start at different values, so mixing them up shows in a test. Only the
  // revision moves by itself; a test has to change the others.
  std::int64_t generation = 7;
  std::int64_t count = 3;
  std::int64_t revision = 1;
  bool canReplace = true;
  std::optional<std::int64_t> sound = 120;
  std::function<void()> beforeSound;
  std::optional<std::chrono::microseconds> startedAt;
  std::vector<std::string> calls;
};

inline telegram_sources::TelegramIndexedMedia handoffMedia(const std::string& id) {
  telegram_sources::TelegramIndexedMedia::Fields f;
  f.id = id;
  f.title = "Offered song";
  return telegram_sources::TelegramIndexedMedia(f);
}

}  // namespace corvanta::playback::handoff_test
