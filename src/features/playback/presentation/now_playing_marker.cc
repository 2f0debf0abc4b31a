/*
 * Marks the rows whose media item is the current one in playback. A shared index holds one
 * reading, the current id and whether it plays, and a table of watches keyed by media id. Each new
 * playback state replaces the reading, and only watches registered for an id whose mark changed
 * are told. A marker widget turns its watch's mark into a veil and bars over its child, while the
 * free functions serve widgets that need only a yes or no. Registering a watch does not call its
 * listener, so users read the starting mark themselves.
 */
#include "features/playback/presentation/now_playing_marker.h"

#include <atk/atk.h>
#include <gtkmm/drawingarea.h>

#include <vector>

#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "core/glib/signal_connection.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr const char* kWatchesKey = "corvanta-now-playing-watches";

// Hangs on a widget as object data. The "destroy" handler empties the list, and the struct itself
// is freed with the data.
struct WidgetWatches {
  std::vector<std::unique_ptr<NowPlayingIndex::Watch>> watches;
  glib::SignalConnection onDestroy;
};

void deleteWidgetWatches(gpointer data) { delete static_cast<WidgetWatches*>(data); }

}  // namespace

// ---- NowPlayingIndex ----

NowPlayingIndex::Watch::Watch(std::shared_ptr<NowPlayingIndex> index, std::string mediaId,
                              std::function<void(NowPlayingMark)> listener)
    : index_(std::move(index)), mediaId_(std::move(mediaId)), listener_(std::move(listener)) {
  index_->add(this);
}

NowPlayingIndex::Watch::~Watch() { index_->remove(this); }

// Worked out from the index's reading at each call, so it is right even before the listener has
// been called once.
NowPlayingMark NowPlayingIndex::Watch::mark() const { return index_->reading().markFor(mediaId_); }

// The table finds a watch by its id, so it must leave under the old id before the id changes. The
// listener hears of the move only if the mark differs, as when going from the playing item to an
// idle one.
void NowPlayingIndex::Watch::setMediaId(const std::string& mediaId) {
  if (mediaId == mediaId_) return;
  const NowPlayingMark before = mark();
  index_->remove(this);
  mediaId_ = mediaId;
  index_->add(this);
  if (mark() != before && listener_) listener_(mark());
}

std::unique_ptr<NowPlayingIndex::Watch> NowPlayingIndex::watch(std::string mediaId,
                                                               std::function<void(NowPlayingMark)> listener) {
  // The watch shares ownership of the index, which therefore outlives every watch that must still
  // remove itself.
  return std::unique_ptr<Watch>(new Watch(self_.lock(), std::move(mediaId), std::move(listener)));
}

void NowPlayingIndex::add(Watch* watch) {
  watches_[watch->mediaId_].insert(watch);
  ++watchCount_;
}

// Removing a watch that is not registered does nothing, so the count stays true. An id's set goes
// with its last watch.
void NowPlayingIndex::remove(Watch* watch) {
  auto it = watches_.find(watch->mediaId_);
  if (it == watches_.end() || !it->second.erase(watch)) return;
  --watchCount_;
  if (it->second.empty()) watches_.erase(it);
}

void NowPlayingIndex::update(const PlaybackState& state) {
  update(NowPlayingReading{state.current() ? std::optional<std::string>(state.current()->id()) : std::nullopt,
                           state.playing()});
}

void NowPlayingIndex::update(NowPlayingReading reading) {
  if (reading == reading_) return;
  const std::vector<std::string> changed = nowPlayingChangedIds(reading_, reading);
  // Stored before any listener runs, so one that calls back into the index sees the new reading.
  reading_ = std::move(reading);
  for (const std::string& id : changed) {
    auto it = watches_.find(id);
    if (it == watches_.end()) continue;
    // A listener may drop or move watches: tell only those still registered for the id.
    const std::vector<Watch*> due(it->second.begin(), it->second.end());
    for (Watch* watch : due) {
      // Looked up again for each watch, because an earlier listener may have erased the id's
      // entry. The pointer is only compared until the set confirms it, as the watch may be gone.
      auto now = watches_.find(id);
      if (now == watches_.end() || !now->second.contains(watch)) continue;
      if (watch->listener_) watch->listener_(reading_.markFor(id));
    }
  }
}

std::shared_ptr<NowPlayingIndex> NowPlayingIndex::create() {
  std::shared_ptr<NowPlayingIndex> index(new NowPlayingIndex());
  // Kept as a weak pointer, since a shared one would make the index own itself and never be freed.
  index->self_ = index;
  return index;
}

std::shared_ptr<NowPlayingIndex> NowPlayingIndex::of(state::ProviderContainer& container) {
  return container.read(nowPlayingIndexProvider);
}

const state::Provider<std::shared_ptr<NowPlayingIndex>> nowPlayingIndexProvider([](state::Ref& ref) {
  auto index = NowPlayingIndex::create();
  // Lives as long as the registry: rows come and go, the one listener stays.
  ref.keepAlive();
  index->update(ref.read(playbackControllerProvider));
  std::weak_ptr<NowPlayingIndex> weak = index;
  ref.listen(playbackControllerProvider, [weak](const PlaybackState& state) {
    if (auto live = weak.lock()) live->update(state);
  });
  return index;
});

bool isNowPlaying(state::ProviderContainer& container, const std::string& mediaId) {
  return NowPlayingIndex::of(container)->reading().markFor(mediaId) != NowPlayingMark::none;
}

// Calls `onChange` once before returning, then only when the answer flips. Several calls on one
// widget add up, and the returned watch stays valid until the widget is destroyed.
NowPlayingIndex::Watch& watchNowPlaying(Gtk::Widget& widget, state::ProviderContainer& container,
                                        const std::string& mediaId, std::function<void(bool)> onChange) {
  GObject* object = G_OBJECT(widget.gobj());
  auto* owned = static_cast<WidgetWatches*>(g_object_get_data(object, kWatchesKey));
  if (!owned) {
    owned = new WidgetWatches();
    g_object_set_data_full(object, kWatchesKey, owned, deleteWidgetWatches);
    owned->onDestroy = glib::SignalConnection::connect(object, "destroy", [owned] {
      std::vector<std::unique_ptr<NowPlayingIndex::Watch>> dropped;
      dropped.swap(owned->watches);
    });
  }
  // The answer is a bool: a pause of the current item changes nothing here.
  auto last = std::make_shared<bool>(isNowPlaying(container, mediaId));
  auto watch = NowPlayingIndex::of(container)->watch(mediaId, [onChange, last](NowPlayingMark mark) {
    const bool now = mark != NowPlayingMark::none;
    if (now == *last) return;
    *last = now;
    onChange(now);
  });
  onChange(*last);
  owned->watches.push_back(std::move(watch));
  return *owned->watches.back();
}

// ---- NowPlayingMarker ----

NowPlayingMarker::NowPlayingMarker(state::ProviderContainer& container, const std::string& mediaId, double radius,
                                   Gtk::Widget& child)
    : radius_(radius) {
  set_name("now-playing-marker");
  setChild(child);
  watch_ = NowPlayingIndex::of(container)->watch(mediaId, [this](NowPlayingMark mark) { show(mark); });
  show(watch_->mark());
  // A row is built before it is placed, under the default catalogue: named again in its page's
  // language when it comes on screen.
  signal_map().connect([this] {
    if (mark_ != NowPlayingMark::none) widgets::setAccessibleName(*this, widgets::localizationsFor(*this).nowPlaying());
  });
}

// The listener captures this marker, so the watch goes before anything that `show` uses.
NowPlayingMarker::~NowPlayingMarker() { watch_.reset(); }

void NowPlayingMarker::setMediaId(const std::string& mediaId) {
  watch_->setMediaId(mediaId);
  show(watch_->mark());
}

void NowPlayingMarker::show(NowPlayingMark mark) {
  // A repeated mark has nothing to do once its veil exists, which makes the second call from
  // `setMediaId` harmless.
  if (mark == mark_ && (mark == NowPlayingMark::none || veil_)) return;
  mark_ = mark;
  if (mark == NowPlayingMark::none) {
    if (veil_) {
      delete veil_;
      veil_ = nullptr;
    }
    if (bars_) {
      delete bars_;
      bars_ = nullptr;
    }
    widgets::setAccessibleName(*this, "");
    return;
  }
  if (!veil_) {
    // Both painted into the row's window: a window each would cost more than they draw.
    auto* veil = Gtk::make_managed<Gtk::DrawingArea>();
    gtk_widget_set_has_window(GTK_WIDGET(veil->gobj()), FALSE);
    veil->set_name("now-playing-veil");
    veil->signal_draw().connect([this, veil](const Cairo::RefPtr<Cairo::Context>& cr) {
      widgets::roundedRectangle(cr, 0, 0, veil->get_allocated_width(), veil->get_allocated_height(), radius_);
      // Black at alpha 0x70, 112 of 255, so about 44% opaque.
      widgets::setSourceArgb(cr, 0x70000000u);
      cr->fill();
      return true;
    });
    addMark(*veil);
    veil_ = veil;
    bars_ = Gtk::make_managed<NowPlayingBars>(18);
    gtk_widget_set_has_window(GTK_WIDGET(bars_->gobj()), FALSE);
    addMark(*bars_);
    // New GTK widgets start hidden, and the row may already be on screen by now.
    veil_->show();
    bars_->show();
  }
  // Going between playing and paused keeps the same veil and bars and changes only the animation.
  bars_->setAnimate(mark == NowPlayingMark::playing);
  widgets::setAccessibleName(*this, widgets::localizationsFor(*this).nowPlaying());
}

}  // namespace corvanta::playback
