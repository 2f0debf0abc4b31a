#pragma once

// Stall tracking of the current item: how many recoveries were tried since the item last played on
// for a while, how long to wait before the next one, and where to reopen.

#include <chrono>

namespace corvanta::playback {

struct PlaybackRecoveryPolicy {
  int maxAttempts = 5;
  std::chrono::milliseconds baseDelay{1000};
  std::chrono::milliseconds maxDelay{16000};

  // 1 s before attempt 0, doubling per attempt, at most 16 s.
  std::chrono::milliseconds delayFor(int attempt) const;
};

class PlaybackStall {
 public:
  explicit PlaybackStall(PlaybackRecoveryPolicy policy = {}) : policy_(policy) {}

  // Marks a recovery as under way; answers whether another attempt is allowed.
  bool begin();
  // The delay before the next attempt, which it counts.
  std::chrono::milliseconds nextDelay();
  // How far playback must go on past the place where the trouble began before the attempts start
  // over: a stream that breaks off again after each reopen plays a little every time, and crumbs
  // of sound between breaks are no recovery.
  static constexpr std::chrono::microseconds kPlaysOnFor{5'000'000};

  // A position report: forward movement ends the stall, and forward movement of kPlaysOnFor past
  // where the trouble began ends the count of attempts; a positive one is remembered to reopen at.
  void onPosition(std::chrono::microseconds position);
  void reset();

  bool active() const { return active_; }
  int attempts() const { return attempts_; }
  void resetAttempts() { attempts_ = 0; }
  std::chrono::microseconds lastGoodPosition() const { return lastGoodPosition_; }

 private:
  PlaybackRecoveryPolicy policy_;
  bool active_ = false;
  int attempts_ = 0;
  std::chrono::microseconds lastGoodPosition_{0};
  std::chrono::microseconds troubleBeganAt_{0};  // the last good position at the first attempt
};

}  // namespace corvanta::playback
