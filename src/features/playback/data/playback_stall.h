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
  // How long the item must play on after a reopen, with no break, before the attempts start over:
  // a stream that breaks off again after each reopen plays a little every time, and crumbs of sound
  // between breaks are no recovery.
  static constexpr std::chrono::microseconds kPlaysOnFor{5'000'000};
  // The longest forward step between two position reports that is play (reports come about once a
  // second, a little further apart at a higher speed or on a busy machine); a longer one is a seek.
  static constexpr std::chrono::microseconds kLongestPlayStep{3'000'000};

  // A position report: forward movement ends the stall; play of kPlaysOnFor since the last break
  // ends the count of attempts; a positive position is remembered to reopen at. Only play beyond the
  // furthest position heard counts: a reopen may start the sound a little before where it broke
  // off, and hearing that again is no progress. A seek forward is no play.
  void onPosition(std::chrono::microseconds position);
  // The listener moved to `position`: play from there counts, also after a seek back, and a reopen
  // starts there. The player reports the new position only once it has bytes there, and on a broken
  // stream a reopen may fall due before that.
  void onSeek(std::chrono::microseconds position);
  void reset();

  bool active() const { return active_; }
  int attempts() const { return attempts_; }
  void resetAttempts() { attempts_ = 0; }
  std::chrono::microseconds lastGoodPosition() const { return lastGoodPosition_; }

 private:
  PlaybackRecoveryPolicy policy_;
  bool active_ = false;
  int attempts_ = 0;
  std::chrono::microseconds lastGoodPosition_{0};  // the last position heard or sought to
  std::chrono::microseconds playedSinceBreak_{0};  // play since the last break began a recovery
  std::chrono::microseconds heardUpTo_{0};         // the furthest position heard since the last seek
};

}  // namespace corvanta::playback
