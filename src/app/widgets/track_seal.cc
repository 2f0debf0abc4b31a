#include "app/widgets/track_seal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <gtkmm/widget.h>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"

namespace corvanta::widgets {

namespace {

// A rounded quaver centred at (cx, cy) within a g × g box.
void drawNote(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy, double g) {
  double headR = g * 0.17;
  double headX = cx - g * 0.12;
  double headY = cy + g * 0.26;
  cr->save();
  cr->translate(headX, headY);
  cr->scale(1.25, 1.0);
  cr->arc(0, 0, headR, 0, 2 * std::numbers::pi);
  cr->restore();
  cr->fill();
  double stemX = headX + headR * 1.25 - g * 0.06;
  roundedRectangle(cr, stemX, cy - g * 0.42, g * 0.09, g * 0.68, g * 0.045);
  cr->fill();
  cr->set_line_width(g * 0.09);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->move_to(stemX + g * 0.045, cy - g * 0.4);
  cr->curve_to(stemX + g * 0.25, cy - g * 0.3, stemX + g * 0.32, cy - g * 0.16, stemX + g * 0.22, cy - g * 0.02);
  cr->stroke();
}

// A rounded film frame centred at (cx, cy) within a g × g box.
void drawFilm(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy, double g) {
  double w = g * 0.8, h = g * 0.64;
  roundedRectangle(cr, cx - w / 2, cy - h / 2, w, h, g * 0.1);
  cr->fill();
  cr->save();
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  for (int i = 0; i < 3; ++i) {
    double y = cy - h / 2 + h * (0.2 + 0.3 * i);
    roundedRectangle(cr, cx - w / 2 + g * 0.06, y - g * 0.04, g * 0.1, g * 0.08, g * 0.02);
    roundedRectangle(cr, cx + w / 2 - g * 0.16, y - g * 0.04, g * 0.1, g * 0.08, g * 0.02);
  }
  roundedRectangle(cr, cx - g * 0.2, cy - h * 0.3, g * 0.4, h * 0.6, g * 0.05);
  cr->fill();
  cr->restore();
}

// The drawing's boxes for a seed (bars' heights come from it, video's perforations do not).
std::vector<RoundedBox> sealBoxes(std::uint32_t seed, bool video, int w, int h) {
  std::vector<RoundedBox> boxes;
  boxes.reserve(11);
  for (const artwork::SealRect& r : artwork::sealDrawing(seed, video, w, h)) {
    boxes.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.radius});
  }
  return boxes;
}

theme::Argb sealInk(const artwork::TrackSealPalette& palette) { return theme::withAlpha(palette.ink, 0.16); }

// An image's pixels copied to plain memory, rows packed.
struct LayerPixels {
  LayerPixels() = default;
  explicit LayerPixels(const Cairo::RefPtr<Cairo::ImageSurface>& image) : width(image->get_width()), height(image->get_height()) {
    image->flush();
    cairo_surface_get_device_scale(image->cobj(), &scaleX, &scaleY);
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(pixels.data() + static_cast<std::ptrdiff_t>(y) * width,
                  image->get_data() + static_cast<std::ptrdiff_t>(y) * image->get_stride(),
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
  }
  // Read only, whatever the type says.
  PixelRows rows() const {
    return {reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data())),
            width * static_cast<int>(sizeof(std::uint32_t)), width, height, scaleX, scaleY};
  }

  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;  // device pixels
  double scaleX = 1, scaleY = 1;
};

// What a seal is drawn from besides its seed: never changed once made.
struct SealGround {
  theme::Argb ink = 0;  // the drawing's
  bool video = false;
  int width = 0, height = 0;  // logical pixels
  LayerPixels ground;         // the gradient (and for video the perforations)
  LayerPixels columns;        // audio: the ground with the bars' columns filled
  LayerPixels glyph;
  PixelBox glyphBox;
};

// Draws the seal of `seed` on `out` (the ground's size). Plain memory only: safe on any thread.
void drawSeal(const PixelRows& out, const SealGround& ground, std::uint32_t seed) {
  const PixelRows from = ground.ground.rows();
  const int height = std::min(out.height, from.height);
  const auto rowBytes = static_cast<std::size_t>(std::min(out.width, from.width)) * sizeof(std::uint32_t);
  if (out.stride == from.stride && static_cast<std::size_t>(out.stride) == rowBytes) {
    std::memcpy(out.data, from.data, rowBytes * height);
  } else {
    for (int y = 0; y < height; ++y) {
      std::memcpy(out.data + static_cast<std::ptrdiff_t>(y) * out.stride,
                  from.data + static_cast<std::ptrdiff_t>(y) * from.stride, rowBytes);
    }
  }
  if (!ground.video) {
    const PixelRows columns = ground.columns.rows();
    fillRoundedBoxes(out, sealBoxes(seed, false, ground.width, ground.height), ground.ink, &columns);
  }
  // The glyph's layer is transparent around it.
  paintLayerOver(out, ground.glyph.rows(), ground.glyphBox);
}

PixelRows rowsOf(const Cairo::RefPtr<Cairo::ImageSurface>& image) {
  PixelRows rows{image->get_data(), image->get_stride(), image->get_width(), image->get_height()};
  cairo_surface_get_device_scale(image->cobj(), &rows.scaleX, &rows.scaleY);
  return rows;
}

// The layers every seal of a palette, kind and size shares: the gradient, the drawing's part that
// depends on no seed, and the glyph at its alpha. Kept for the few sizes and scales in use.
class SealLayers {
 public:
  // Rounded by `radius`: what is painted over it keeps to its shape.
  Cairo::RefPtr<Cairo::ImageSurface> base(const artwork::TrackSealPalette& palette, double radius, int w, int h,
                                          int scale) {
    const Key key{Layer::base, palette.start, palette.end, static_cast<int>(std::lround(radius * 64)), w, h, scale};
    if (auto found = find(key)) return found;
    auto surface = scaledImageSurface(w, h, scale);
    auto cr = Cairo::Context::create(surface);
    roundedRectangle(cr, 0, 0, w, h, radius);
    fillDiagonalGradient(cr, 0, 0, w, h, palette.start, palette.end);
    return keep(key, surface);
  }

  // Video: the base with its perforations, the same for every seed. Audio: the base with the bars'
  // columns filled from top to bottom, whose rows a bar between its round ends copies.
  Cairo::RefPtr<Cairo::ImageSurface> drawing(const artwork::TrackSealPalette& palette, double radius, bool video, int w,
                                             int h, int scale) {
    const Key key{video ? Layer::perforated : Layer::columns, palette.start, palette.end,
                  static_cast<int>(std::lround(radius * 64)), w, h, scale};
    if (auto found = find(key)) return found;
    auto base = this->base(palette, radius, w, h, scale);
    const auto boxes = sealBoxes(0, video, w, h);
    if (!video) return keep(key, fillRoundedBoxColumns(base, boxes, sealInk(palette)));
    auto surface = scaledImageSurface(w, h, scale);
    auto cr = Cairo::Context::create(surface);
    cr->set_source(base, 0, 0);
    cr->paint();
    fillRoundedBoxes(surface, boxes, sealInk(palette));
    return keep(key, surface);
  }

  // Everything a seal of this palette, kind, radius, size and scale is drawn from but its seed, as
  // plain memory made once: read by the seal worker as well.
  std::shared_ptr<const SealGround> ground(const artwork::TrackSealPalette& palette, double radius, bool video, int w,
                                           int h, int scale) {
    const GroundKey key{palette.start, palette.end, palette.ink, static_cast<int>(std::lround(radius * 64)), video, w, h,
                        scale};
    // Every row bound looks one up: the last of a palette and kind at hand first.
    Recent& recent = recent_[(palette.start * 2 + (video ? 1 : 0)) % recent_.size()];
    if (recent.ground && recent.key == key) return recent.ground;
    if (auto found = grounds_.find(key); found != grounds_.end()) {
      recent = {key, found->second};
      return found->second;
    }
    auto made = std::make_shared<SealGround>();
    made->ink = sealInk(palette);
    made->video = video;
    made->width = w;
    made->height = h;
    made->ground = LayerPixels(video ? drawing(palette, radius, true, w, h, scale) : base(palette, radius, w, h, scale));
    if (!video) made->columns = LayerPixels(drawing(palette, radius, false, w, h, scale));
    const Glyph glyph = this->glyph(palette.ink, video, w, h, scale);
    made->glyph = LayerPixels(glyph.layer);
    made->glyphBox = glyph.box;
    // Like the layers: a handful in use, a theme or scale change starts over.
    if (grounds_.size() >= 48) grounds_.clear();
    grounds_.emplace(key, made);
    recent = {key, made};
    return made;
  }

  struct Glyph {
    Cairo::RefPtr<Cairo::ImageSurface> layer;
    PixelBox box;  // where it is not transparent
  };
  // The glyph goes through a group so its cut-outs clear only the glyph, not the seal below.
  Glyph glyph(theme::Argb ink, bool video, int w, int h, int scale) {
    const Key key{Layer::glyph, ink, video ? 1u : 2u, -1, w, h, scale};
    if (auto found = find(key)) return {found, glyphBoxes_[found->cobj()]};
    auto surface = scaledImageSurface(w, h, scale);
    auto cr = Cairo::Context::create(surface);
    const double g = 0.3 * std::min(w, h);
    cr->push_group();
    setSourceArgb(cr, ink);
    drawSealGlyph(cr, video, w / 2.0, h / 2.0, g);
    cr->pop_group_to_source();
    cr->paint_with_alpha(0.72);
    keep(key, surface);
    return {surface, glyphBoxes_[surface->cobj()] = visibleBox(surface)};
  }

 private:
  enum class Layer { base, perforated, columns, glyph };
  using Key = std::tuple<Layer, theme::Argb, theme::Argb, int, int, int, int>;
  Cairo::RefPtr<Cairo::ImageSurface> find(const Key& key) {
    auto it = layers_.find(key);
    return it == layers_.end() ? Cairo::RefPtr<Cairo::ImageSurface>() : it->second;
  }
  Cairo::RefPtr<Cairo::ImageSurface> keep(const Key& key, Cairo::RefPtr<Cairo::ImageSurface> surface) {
    // Sizes come from a handful of layouts; a theme or scale change simply starts over.
    if (layers_.size() >= 96) {
      layers_.clear();
      glyphBoxes_.clear();
    }
    layers_.emplace(key, surface);
    return surface;
  }
  std::map<Key, Cairo::RefPtr<Cairo::ImageSurface>> layers_;
  std::map<cairo_surface_t*, PixelBox> glyphBoxes_;  // of the glyph layers kept above
  using GroundKey = std::tuple<theme::Argb, theme::Argb, theme::Argb, int, bool, int, int, int>;
  std::map<GroundKey, std::shared_ptr<const SealGround>> grounds_;
  struct Recent {
    GroundKey key;
    std::shared_ptr<const SealGround> ground;
  };
  std::array<Recent, 29> recent_;
};

SealLayers& sealLayers() {
  static SealLayers layers;
  return layers;
}

// Images a new seal is drawn on before it goes to the display, many per size taken in turn. Made
// like the display's (on X they share memory with the server when it can): the copy to the display
// then costs one request instead of sending the pixels. An image is drawn on again only once the
// server has copied it, which cairo waits for when it has not heard from the server since: half a
// megabyte of them per size (80 list seals) keeps that wait rare, and their making cheap.
class SealScratch {
 public:
  Cairo::RefPtr<Cairo::ImageSurface> next(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, int scale) {
    cairo_surface_t* target = cr->get_target()->cobj();
    const int pixelsX = std::max(1, w * scale), pixelsY = std::max(1, h * scale);
    const Key key{cairo_surface_get_device(target), w, h, scale};
    auto& ring = rings_[key];
    // An image of the client's own memory is copied out at once: one is enough.
    const std::size_t capacity =
        ring.shared ? std::clamp<std::size_t>(kBytes / (static_cast<std::size_t>(pixelsX) * pixelsY * 4), 16, 160) : 1;
    if (ring.images.size() < capacity) {
      cairo_surface_t* made = cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, pixelsX, pixelsY);
      cairo_surface_set_device_scale(made, scale, scale);
      ring.shared = cairo_surface_get_device(made) != nullptr;
      ring.images.emplace_back(new Cairo::ImageSurface(made, true));
      return ring.images.back();
    }
    ring.next = (ring.next + 1) % ring.images.size();
    return ring.images[ring.next];
  }

 private:
  static constexpr std::size_t kBytes = 1 << 19;
  using Key = std::tuple<cairo_device_t*, int, int, int>;
  struct Ring {
    std::vector<Cairo::RefPtr<Cairo::ImageSurface>> images;
    std::size_t next = 0;
    bool shared = true;  // its images share memory with the display's server
  };
  std::map<Key, Ring> rings_;
};

SealScratch& sealScratch() {
  static auto* scratch = new SealScratch;
  return *scratch;
}

// Server-side room for many seals of one size: a seal takes a cell of a sheet (on X one pixmap for
// many) instead of a surface of its own, whose making costs more than drawing the seal. The cell is
// free again when the last reference to its seal goes; the sheet goes with its last cell.
class SealSheets {
 public:
  // A surface of w × h logical pixels like `cr`'s target (device scale `scale`) for a new seal.
  Cairo::RefPtr<Cairo::Surface> cell(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, int scale) {
    const Key key{cairo_surface_get_device(cr->get_target()->cobj()), w, h, scale};
    auto& sheets = sheets_[key];
    // The fullest sheet with room first: sheets fill up, and the rest empty out and go.
    std::shared_ptr<Sheet> sheet;
    for (const auto& candidate : sheets) {
      if (!candidate->free.empty() && (!sheet || candidate->free.size() < sheet->free.size())) sheet = candidate;
    }
    if (!sheet) {
      sheet = std::make_shared<Sheet>();
      // At most 8 × 8 cells and about 512 device pixels a side: large seals keep a sheet each.
      const int devicePixels = 512;
      sheet->columns = std::clamp(devicePixels / std::max(1, w * scale), 1, 8);
      const int rows = std::clamp(devicePixels / std::max(1, h * scale), 1, 8);
      sheet->cells = sheet->columns * rows;
      sheet->surface = Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_COLOR_ALPHA, sheet->columns * w, rows * h);
      for (int i = sheet->cells - 1; i >= 0; --i) sheet->free.push_back(i);
      sheets.push_back(sheet);
    }
    const int index = sheet->free.back();
    sheet->free.pop_back();
    cairo_surface_t* cell = cairo_surface_create_for_rectangle(sheet->surface->cobj(), (index % sheet->columns) * w,
                                                               (index / sheet->columns) * h, w, h);
    cairo_surface_set_user_data(cell, &leaseKey_, new Lease{this, key, sheet, index}, [](void* data) {
      std::unique_ptr<Lease> lease(static_cast<Lease*>(data));
      lease->owner->giveBack(*lease);
    });
    return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(cell, true));
  }

  // Copies `picture` into `cell` (one of the cells above) through its sheet; false for another surface.
  bool fill(const Cairo::RefPtr<Cairo::Surface>& cell, const Cairo::RefPtr<Cairo::ImageSurface>& picture, int w, int h) {
    const auto* lease = static_cast<const Lease*>(cairo_surface_get_user_data(cell->cobj(), &leaseKey_));
    auto sheet = lease ? lease->sheet.lock() : nullptr;
    if (!sheet) return false;
    const int x = (lease->index % sheet->columns) * w, y = (lease->index / sheet->columns) * h;
    auto copy = Cairo::Context::create(sheet->surface);
    copy->rectangle(x, y, w, h);
    copy->clip();
    copy->set_operator(Cairo::OPERATOR_SOURCE);
    copy->set_source(picture, x, y);
    copy->paint();
    return true;
  }

 private:
  static inline cairo_user_data_key_t leaseKey_;
  using Key = std::tuple<cairo_device_t*, int, int, int>;
  struct Sheet {
    Cairo::RefPtr<Cairo::Surface> surface;
    int columns = 1, cells = 1;
    std::vector<int> free;
  };
  struct Lease {
    SealSheets* owner;
    Key key;
    std::weak_ptr<Sheet> sheet;
    int index;
  };

  void giveBack(const Lease& lease) {
    auto sheet = lease.sheet.lock();
    if (!sheet) return;
    sheet->free.push_back(lease.index);
    if (static_cast<int>(sheet->free.size()) < sheet->cells) return;
    auto found = sheets_.find(lease.key);
    if (found == sheets_.end()) return;
    found->second.remove(sheet);
    if (found->second.empty()) sheets_.erase(found);
  }

  std::map<Key, std::list<std::shared_ptr<Sheet>>> sheets_;
};

// Never destroyed: seals kept in other static caches give their cells back as those go at exit.
SealSheets& sealSheets() {
  static auto* sheets = new SealSheets;
  return *sheets;
}

// Finished seals, shared by every painter: a row scrolled back into view, or another list showing
// the same item, paints its seal with one copy. The least recently used go first, and the surface
// of one that goes takes the next new seal of its size.
class KeptSeals {
 public:
  // Device (the display), seed, video, width, height, scale, dark, radius in 1/64 px.
  using Key = std::tuple<cairo_device_t*, std::uint32_t, bool, int, int, int, bool, long>;

  using Seal = std::shared_ptr<const Cairo::RefPtr<Cairo::Surface>>;

  KeptSeals() { index_.reserve(2 * kCapacity); }

  Seal find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return {};
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(const Key& key, Seal seal) {
    if (auto it = index_.find(key); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.emplace_front(key, std::move(seal));
    index_.emplace(key, order_.begin());
    while (order_.size() > kCapacity) takeOldest();
  }

  // When full, lets the oldest seal go; its surface when it has the size of `key` and nobody
  // else shows it.
  Cairo::RefPtr<Cairo::Surface> spare(const Key& key) {
    if (order_.size() < kCapacity) return {};
    auto oldest = takeOldest();
    const Key& old = oldest.first;
    const bool sameSize = std::get<0>(old) == std::get<0>(key) && std::get<3>(old) == std::get<3>(key) &&
                          std::get<4>(old) == std::get<4>(key) && std::get<5>(old) == std::get<5>(key);
    // Painters share the seal they show; cairo's own count is the wrapper's, one for all of them.
    if (!sameSize || oldest.second.use_count() != 1) return {};
    return *oldest.second;
  }

 private:
  // Several screens of several lists; a 48 px seal is 9 KB on the display.
  static constexpr std::size_t kCapacity = 384;

  // Looked up for every new row's seal: hashed, not ordered.
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::size_t h = std::hash<const void*>()(std::get<0>(key));
      auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
      mix(std::get<1>(key));
      mix((static_cast<std::uint64_t>(std::get<2>(key)) << 1) | static_cast<std::uint64_t>(std::get<6>(key)));
      mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::get<3>(key))) << 32) |
          static_cast<std::uint32_t>(std::get<4>(key)));
      mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::get<5>(key))) << 32) ^
          static_cast<std::uint64_t>(std::get<7>(key)));
      return h;
    }
  };

  std::pair<Key, Seal> takeOldest() {
    auto oldest = std::move(order_.back());
    index_.erase(oldest.first);
    order_.pop_back();
    return oldest;
  }

  std::list<std::pair<Key, Seal>> order_;  // the most recently used first
  std::unordered_map<Key, std::list<std::pair<Key, Seal>>::iterator, KeyHash> index_;
};

KeptSeals& keptSeals() {
  static KeptSeals seals;
  return seals;
}

// The display the last seal went to: a seal prepared before its paint looks for a kept one there.
cairo_device_t* lastDevice = nullptr;

}  // namespace

// A seal's pixels drawn ahead of its paint, on the seal worker unless the paint comes first.
struct TrackSealPainter::Job {
  enum State { queued, running, done, taken };
  std::shared_ptr<const SealGround> ground;
  std::uint32_t seed = 0;
  Painted painted;
  std::unique_ptr<std::uint32_t[]> pixels;  // rows packed; the worker's from start until done
  int pixelsX = 0, pixelsY = 0;
  std::atomic<State> state{queued};

  void run() {
    const PixelRows out{reinterpret_cast<unsigned char*>(pixels.get()), pixelsX * static_cast<int>(sizeof(std::uint32_t)),
                        pixelsX, pixelsY, static_cast<double>(painted.scale), static_cast<double>(painted.scale)};
    drawSeal(out, *ground, seed);
  }
};

namespace {

// Lets a spinning thread's sibling run.
inline void spinPause() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// One thread that draws the seals of rows as they are bound, while the main thread lays the rows
// out: by their paint the pixels are there to copy. It sees only plain memory made before (the
// ground) and its job's own; the job's state hands the pixels over. Waking a sleeping thread costs
// the waker more than a seal (on a virtual machine several times more): after its last job it
// looks for the next one on its own for a while before it sleeps, so that a scroll wakes it once.
class SealWorker {
 public:
  using Job = TrackSealPainter::Job;

  void start(std::shared_ptr<Job> job) {
    {
      std::lock_guard lock(queueMutex_);
      queue_.push_back(std::move(job));
      pending_.fetch_add(1);
    }
    if (sleeping_.load()) {
      std::lock_guard lock(sleepMutex_);
      wake_.notify_one();
    }
  }

 private:
  friend SealWorker& sealWorker();
  SealWorker() {
    std::thread([this] { run(); }).detach();
  }

  std::shared_ptr<Job> next() {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return nullptr;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    pending_.fetch_sub(1);
    return job;
  }

  void run() {
#if defined(__linux__)
    // Its naps are short: woken late by the default slack, it would find the paint there first.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
    for (;;) {
      auto job = next();
      if (!job) {
        waitForJob();
        continue;
      }
      auto expected = Job::queued;
      // A job its paint took over is left alone.
      if (job->state.compare_exchange_strong(expected, Job::running, std::memory_order_acquire)) {
        job->run();
        job->state.store(Job::done, std::memory_order_release);
      }
    }
  }

  void waitForJob() {
    // The rows of a scroll's next frames: looked for in short naps, so that binding them never
    // pays for waking this thread (nor does it spin beside the main thread); a long quiet lets it
    // sleep until woken.
    const auto napUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (pending_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < napUntil) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (pending_.load() > 0) return;
    std::unique_lock lock(sleepMutex_);
    // Told before it looks once more: a job started meanwhile sees it sleeping and wakes it.
    sleeping_.store(true);
    wake_.wait(lock, [this] { return pending_.load() > 0; });
    sleeping_.store(false);
  }

  std::mutex queueMutex_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::atomic<int> pending_{0};  // jobs in the queue
  std::mutex sleepMutex_;
  std::condition_variable wake_;
  std::atomic<bool> sleeping_{false};
};

// Never destroyed: its thread waits on it until the process ends.
SealWorker& sealWorker() {
  static auto* worker = new SealWorker;
  return *worker;
}

// The pixel buffers of the jobs, kept for the next ones: a new buffer each time costs more than
// the copy out of it. The main thread's only.
class JobBuffers {
 public:
  std::unique_ptr<std::uint32_t[]> take(std::size_t size) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->first != size) continue;
      auto buffer = std::move(it->second);
      kept_.erase(it);
      return buffer;
    }
    return std::make_unique_for_overwrite<std::uint32_t[]>(size);
  }
  void giveBack(std::size_t size, std::unique_ptr<std::uint32_t[]> buffer) {
    if (!buffer) return;
    // A screenful of rows or two; the oldest (of a size no longer shown, maybe) go first.
    if (kept_.size() >= 48) kept_.erase(kept_.begin());
    kept_.emplace_back(size, std::move(buffer));
  }

 private:
  std::vector<std::pair<std::size_t, std::unique_ptr<std::uint32_t[]>>> kept_;
};

JobBuffers& jobBuffers() {
  static auto* buffers = new JobBuffers;
  return *buffers;
}

// Copies the pixels `job` drew into `out`; false when they are not there (the job is the
// caller's then), not waiting for a worker the machine has put aside.
bool takeDrawn(TrackSealPainter::Job& job, const PixelRows& out) {
  using Job = TrackSealPainter::Job;
  auto state = Job::queued;
  if (job.state.compare_exchange_strong(state, Job::taken, std::memory_order_acquire)) return false;
  // Running: it takes a few microseconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
  while ((state = job.state.load(std::memory_order_acquire)) == Job::running) {
    for (int i = 0; i < 16; ++i) spinPause();
    if (std::chrono::steady_clock::now() > until) return false;
  }
  if (state != Job::done) return false;
  // The worker is done with the job: its buffer serves the next one.
  struct GiveBack {
    Job& job;
    ~GiveBack() { jobBuffers().giveBack(static_cast<std::size_t>(job.pixelsX) * job.pixelsY, std::move(job.pixels)); }
  } giveBack{job};
  if (out.width != job.pixelsX || out.height != job.pixelsY) return false;
  const auto rowBytes = static_cast<std::size_t>(job.pixelsX) * sizeof(std::uint32_t);
  if (static_cast<std::size_t>(out.stride) == rowBytes) {
    std::memcpy(out.data, job.pixels.get(), rowBytes * job.pixelsY);
  } else {
    for (int y = 0; y < job.pixelsY; ++y) {
      std::memcpy(out.data + static_cast<std::ptrdiff_t>(y) * out.stride,
                  job.pixels.get() + static_cast<std::ptrdiff_t>(y) * job.pixelsX, rowBytes);
    }
  }
  return true;
}

// Lets a seal drawn ahead go: one not started yet is never drawn, and the buffer of one the worker
// is done with (or never starts) serves the next.
void letGo(std::shared_ptr<TrackSealPainter::Job>& job) {
  using Job = TrackSealPainter::Job;
  if (!job) return;
  auto state = Job::queued;
  if (job->state.compare_exchange_strong(state, Job::taken, std::memory_order_acquire) || state != Job::running) {
    jobBuffers().giveBack(static_cast<std::size_t>(job->pixelsX) * job->pixelsY, std::move(job->pixels));
  }
  job.reset();
}

}  // namespace

void drawSealGlyph(const Cairo::RefPtr<Cairo::Context>& cr, bool video, double cx, double cy, double g) {
  if (video) {
    drawFilm(cr, cx, cy, g);
  } else {
    drawNote(cr, cx, cy, g);
  }
}

TrackSealPainter::TrackSealPainter(std::string mediaId, bool video, double radius)
    : mediaId_(std::move(mediaId)), video_(video), radius_(radius) {}

void TrackSealPainter::reseed(std::string mediaId, bool video) {
  if (mediaId == mediaId_ && video == video_) return;
  mediaId_ = std::move(mediaId);
  video_ = video;
  drop();
}

void TrackSealPainter::setCornerRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  drop();
}

TrackSealPainter::~TrackSealPainter() { letGo(prepared_); }

void TrackSealPainter::forget() {
  // The brightness may have changed.
  painted_ = {};
  drop();
}

void TrackSealPainter::drop() {
  fresh_ = false;
  // Let go, so the kept seals may give its surface to another.
  picture_.reset();
  letGo(prepared_);
}

void TrackSealPainter::prepare(const Gtk::Widget& on, int width, int height) {
  Painted wanted{width, height, painted_.scale, painted_.dark};
  // A row keeps its scale and brightness from one item to the next (its paint checks them).
  if (!painted_.scale) {
    const theme::CorvantaTheme* theme = theme::themeFor(on);
    wanted.scale = on.get_scale_factor();
    wanted.dark = !theme || theme->brightness == theme::Brightness::dark;
  }
  if ((fresh_ && painted_ == wanted) || (prepared_ && prepared_->painted == wanted)) return;
  letGo(prepared_);
  const std::uint32_t seed = artwork::seedOf(mediaId_);
  // Shown before: its paint is a copy.
  if (keptSeals().find({lastDevice, seed, video_, width, height, wanted.scale, wanted.dark, std::lround(radius_ * 64)})) {
    return;
  }
  const artwork::TrackSealPalette& palette = artwork::TrackSealPalette::all(wanted.dark)[seed % 6];
  auto job = std::make_shared<Job>();
  job->ground = sealLayers().ground(palette, radius_, video_, width, height, wanted.scale);
  job->seed = seed;
  job->painted = wanted;
  job->pixelsX = std::max(1, width * wanted.scale);
  job->pixelsY = std::max(1, height * wanted.scale);
  job->pixels = jobBuffers().take(static_cast<std::size_t>(job->pixelsX) * job->pixelsY);
  prepared_ = job;
  sealWorker().start(std::move(job));
}

void TrackSealPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& on, double x, double y,
                             int w, int h) {
  const theme::CorvantaTheme* theme = theme::themeFor(on);
  const Painted wanted{w, h, on.get_scale_factor(), !theme || theme->brightness == theme::Brightness::dark};
  if (!fresh_ || !(painted_ == wanted)) {
    const std::uint32_t seed = artwork::seedOf(mediaId_);
    lastDevice = cairo_surface_get_device(cr->get_target()->cobj());
    const KeptSeals::Key key{lastDevice, seed, video_, w, h, wanted.scale, wanted.dark, std::lround(radius_ * 64)};
    picture_ = keptSeals().find(key);
    if (!picture_) {
      picture_ = std::make_shared<const Cairo::RefPtr<Cairo::Surface>>(draw(cr, seed, wanted, keptSeals().spare(key)));
      keptSeals().put(key, picture_);
    }
    painted_ = wanted;
    fresh_ = true;
    letGo(prepared_);
  }
  cr->set_source(*picture_, x, y);
  cr->paint();
}

Cairo::RefPtr<Cairo::Surface> TrackSealPainter::draw(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t seed,
                                                     const Painted& wanted, Cairo::RefPtr<Cairo::Surface> spare) {
  const int w = wanted.width, h = wanted.height;
  auto image = sealScratch().next(cr, w, h, wanted.scale);
  image->flush();
  const PixelRows rows = rowsOf(image);
  if (!prepared_ || !(prepared_->painted == wanted) || prepared_->seed != seed || !takeDrawn(*prepared_, rows)) {
    const artwork::TrackSealPalette& palette = artwork::TrackSealPalette::all(wanted.dark)[seed % 6];
    drawSeal(rows, *sealLayers().ground(palette, radius_, video_, w, h, wanted.scale), seed);
  }
  letGo(prepared_);
  image->mark_dirty();
  if (!spare) spare = sealSheets().cell(cr, w, h, wanted.scale);
  if (sealSheets().fill(spare, image, w, h)) return spare;
  return keepLikeTarget(cr, image, w, h, std::move(spare));
}

void drawTrackSeal(const Cairo::RefPtr<Cairo::ImageSurface>& image, std::uint32_t seed, bool video, bool dark,
                   double radius) {
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(image->cobj(), &scaleX, &scaleY);
  const int scale = static_cast<int>(std::lround(scaleX));
  const int w = static_cast<int>(std::lround(image->get_width() / scaleX)),
            h = static_cast<int>(std::lround(image->get_height() / scaleY));
  const artwork::TrackSealPalette& palette = artwork::TrackSealPalette::all(dark)[seed % 6];
  // The drawing and the glyph lie inside the rounded base for every size and radius: painted over
  // it, with no need to keep them to its shape (which costs a third more). What depends on no seed
  // is copied from the kept layers, not painted again.
  const auto ground = sealLayers().ground(palette, radius, video, w, h, scale);
  image->flush();
  drawSeal(rowsOf(image), *ground, seed);
  image->mark_dirty();
}

}  // namespace corvanta::widgets
