#pragma once

// Which item is playing, for any list: `isNowPlaying` for a title drawn in the accent colour, and
// `NowPlayingMarker` over a thumbnail. Every published PlaybackState is a new object, so one index
// per registry listens once and tells only the rows whose mark changed: a track change touches two
// rows however long the list. Recycled rows take their new id with `setMediaId`.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/widgets/artwork_layer.h"
#include "core/state/provider.h"
#include "features/playback/domain/now_playing_mark.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

class NowPlayingBars;

class NowPlayingIndex {
 public:
  class Watch {
   public:
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Follows another id from now on; tells the listener at once when the mark differs.
    void setMediaId(const std::string& mediaId);
    const std::string& mediaId() const { return mediaId_; }
    NowPlayingMark mark() const;

   private:
    friend class NowPlayingIndex;
    Watch(std::shared_ptr<NowPlayingIndex> index, std::string mediaId, std::function<void(NowPlayingMark)> listener);
    std::shared_ptr<NowPlayingIndex> index_;
    std::string mediaId_;
    std::function<void(NowPlayingMark)> listener_;
  };

  // An index that nothing feeds yet.
  static std::shared_ptr<NowPlayingIndex> create();
  // The registry's index (made at first use, fed from the playback controller).
  static std::shared_ptr<NowPlayingIndex> of(state::ProviderContainer& container);

  // The listener hears only of changes of this id's mark.
  std::unique_ptr<Watch> watch(std::string mediaId, std::function<void(NowPlayingMark)> listener);
  const NowPlayingReading& reading() const { return reading_; }
  // A new reading of the playback state.
  void update(NowPlayingReading reading);
  void update(const PlaybackState& state);

  std::size_t watchCount() const { return watchCount_; }

 private:
  NowPlayingIndex() = default;
  void add(Watch* watch);
  void remove(Watch* watch);

  std::weak_ptr<NowPlayingIndex> self_;
  NowPlayingReading reading_;
  std::map<std::string, std::set<Watch*>> watches_;
  std::size_t watchCount_ = 0;
};

// The registry's index; tests override it with one they feed.
extern const state::Provider<std::shared_ptr<NowPlayingIndex>> nowPlayingIndexProvider;

// Whether the published current item is `mediaId`.
bool isNowPlaying(state::ProviderContainer& container, const std::string& mediaId);

// Tells `onChange` (now, and whenever the answer changes) whether `mediaId` is the current item,
// until `widget` is destroyed. The returned watch belongs to the widget; a recycled row gives it its
// new id.
NowPlayingIndex::Watch& watchNowPlaying(Gtk::Widget& widget, state::ProviderContainer& container,
                                        const std::string& mediaId, std::function<void(bool)> onChange);

// A thumbnail with, while its item is current, a dark rounded veil and the now-playing bars (moving
// while playing, still while paused).
class NowPlayingMarker : public widgets::ArtworkLayer {
 public:
  // `radius`: 8 over row thumbnails, 12 over shelf tiles. `child` becomes the marker's.
  NowPlayingMarker(state::ProviderContainer& container, const std::string& mediaId, double radius, Gtk::Widget& child);
  ~NowPlayingMarker() override;

  void setMediaId(const std::string& mediaId);
  NowPlayingMark mark() const { return mark_; }
  NowPlayingBars* bars() const { return bars_; }

 private:
  void show(NowPlayingMark mark);

  double radius_;
  NowPlayingMark mark_ = NowPlayingMark::none;
  Gtk::Widget* veil_ = nullptr;
  NowPlayingBars* bars_ = nullptr;
  std::unique_ptr<NowPlayingIndex::Watch> watch_;
};

}  // namespace corvanta::playback
