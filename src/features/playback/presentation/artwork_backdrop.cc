/*
 * Draws the player's backdrop from two watched values, the media's tint and its artwork file. A
 * new file or a new allocated size leads to decode(), which takes the blurred picture from a small
 * shared cache or has it made on the thread pool. The result comes back through a callback that
 * checks serial_, so an outdated decode changes nothing. on_draw() lays the colour gradient over
 * the picture once, keeps that surface, and only scales it up on later draws. Without a picture, a
 * plain gradient is painted instead.
 */
#include "features/playback/presentation/artwork_backdrop.h"

#include <gdk/gdk.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/image_blur.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/awaiters.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"

namespace corvanta::playback {

namespace {

// The last few blurred pictures, by media id, file and reduced page size: reopening the player or
// resizing back does not decode again.
class BlurredBackdrops {
 public:
  // A hit is moved to the front, so the back of the list is the entry unused for longest. splice
  // relinks the node without copying it, and the function returns before the loop would step on. A
  // miss gives an empty pointer.
  Glib::RefPtr<Gdk::Pixbuf> find(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first != key) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().second;
    }
    return {};
  }
  // Adds without looking for the key first: decode() calls find() before it starts the work that
  // ends here. Should a key be put twice, find() meets the newer entry first.
  void put(const std::string& key, Glib::RefPtr<Gdk::Pixbuf> picture) {
    entries_.emplace_front(key, std::move(picture));
    while (entries_.size() > kCapacity) entries_.pop_back();
  }

 private:
  static constexpr std::size_t kCapacity = 6;
  std::list<std::pair<std::string, Glib::RefPtr<Gdk::Pixbuf>>> entries_;
};

// One cache for every backdrop, so a reopened player finds the earlier pictures. It has no lock:
// only decode() and its completion callback use it, not the pool job.
BlurredBackdrops& blurredBackdrops() {
  static BlurredBackdrops cache;
  return cache;
}

bool darkTheme(const Gtk::Widget& widget) {
  if (const theme::CorvantaTheme* current = theme::themeFor(widget)) return current->brightness == theme::Brightness::dark;
  // With no theme object for the widget, the brightness is told by comparing its background with
  // the dark token set's.
  return theme::tokensFor(widget).bg == theme::CorvantaTokens::dark().bg;
}

// Rounds up, so that a partly used cell still counts: 1080 page pixels give (1080 + 15) / 16 = 68.
// A size of 0 gives 1, since a picture cannot have an empty side.
int reduced(int pagePixels) { return std::max(1, (pagePixels + kBackdropReduction - 1) / kBackdropReduction); }

// Owns the decoded picture until the main loop takes it, so a cancelled decode frees it.
struct DecodedBackdrop {
  GdkPixbuf* pixbuf = nullptr;
  DecodedBackdrop() = default;
  explicit DecodedBackdrop(GdkPixbuf* p) : pixbuf(p) {}
  // The source is left null, so just one of the two objects drops the reference.
  DecodedBackdrop(DecodedBackdrop&& o) noexcept : pixbuf(std::exchange(o.pixbuf, nullptr)) {}
  DecodedBackdrop& operator=(DecodedBackdrop&& o) noexcept {
    // The swap hands the old picture to the moved-from object, whose destructor releases it.
    std::swap(pixbuf, o.pixbuf);
    return *this;
  }
  ~DecodedBackdrop() {
    if (pixbuf) g_object_unref(pixbuf);
  }
};

async::Task<void> decodeBackdropLater(std::string path, int width, int height,
                                      std::function<void(Glib::RefPtr<Gdk::Pixbuf>)> done) {
  // The job captures its own copies because it runs on another thread, apart from this coroutine's
  // frame.
  auto job = [path, width, height] { return DecodedBackdrop(decodeBlurredBackdrop(path, width, height)); };
  DecodedBackdrop decoded = co_await async::runInThreadPool(job);
  // Glib::wrap takes over the existing reference without adding one. The exchange empties the
  // holder, or its destructor would release the same reference again. A failed decode calls done
  // with an empty pointer.
  done(decoded.pixbuf ? Glib::wrap(std::exchange(decoded.pixbuf, nullptr)) : Glib::RefPtr<Gdk::Pixbuf>());
}

}  // namespace

theme::Argb backdropColor(std::optional<theme::Argb> tint, const std::string& mediaId, bool dark,
                          theme::Argb background) {
  const theme::Argb base = tint ? *tint : artwork::TrackSealPalette::forMediaId(mediaId, dark).start;
  return theme::over(theme::withAlpha(base, 0.26), background);
}

GdkPixbuf* decodeBlurredBackdrop(const std::string& path, int pageWidth, int pageHeight) {
  const int w = reduced(pageWidth);
  const int h = reduced(pageHeight);
  gchar* bytes = nullptr;
  gsize length = 0;
  // On failure GLib leaves bytes null, so there is nothing to free on this path.
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return nullptr;
  // One pass: the loader tells the picture's size first, and is asked for just enough pixels to
  // cover the reduced page (decoders that can, decode at that size directly).
  struct Cover {
    int w, h;
  } cover{w, h};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* l, int fileW, int fileH, gpointer data) {
                     const auto* c = static_cast<Cover*>(data);
                     // Without this the division below could be by zero. The loader then keeps its
                     // own size.
                     if (fileW < 1 || fileH < 1) return;
                     // The larger ratio makes both sides cover the page. For a 68 × 120 page and a
                     // 1000 × 1000 file it is max(0.068, 0.12), giving 120 × 120. The max calls
                     // below guard against a rounding loss of one pixel.
                     const double scale = std::max(static_cast<double>(c->w) / fileW, static_cast<double>(c->h) / fileH);
                     gdk_pixbuf_loader_set_size(l, std::max(c->w, static_cast<int>(std::ceil(fileW * scale))),
                                                std::max(c->h, static_cast<int>(std::ceil(fileH * scale))));
                   }),
                   &cover);
  const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes), length, nullptr);
  // Closed even after a failed write, because a loader must be closed before its last reference
  // goes. A truncated file may first be reported here.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  g_free(bytes);
  GdkPixbuf* decoded = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The pixbuf belongs to the loader, so it needs a reference of its own to outlive the unref
  // below.
  if (decoded) g_object_ref(decoded);
  g_object_unref(loader);
  if (!decoded) return nullptr;
  // The centre of the covering picture, in four channels so that the blur treats every pixel alike.
  GdkPixbuf* page = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  // Opaque black, so that the transparent parts of a cover blend onto a solid ground.
  gdk_pixbuf_fill(page, 0x000000FF);
  // Half of the surplus is cut from each side: 120 pixels for a page of 68 start at 26.
  const int offsetX = std::max(0, (gdk_pixbuf_get_width(decoded) - w) / 2);
  const int offsetY = std::max(0, (gdk_pixbuf_get_height(decoded) - h) / 2);
  gdk_pixbuf_composite(decoded, page, 0, 0, w, h, -offsetX, -offsetY, 1, 1, GDK_INTERP_NEAREST, 255);
  g_object_unref(decoded);
  // Blurs in place. The sigma shrinks with the picture: 48 / 16 = 3 reduced pixels.
  widgets::gaussianBlur32(gdk_pixbuf_get_pixels(page), w, h, gdk_pixbuf_get_rowstride(page),
                         kBackdropBlurSigma / kBackdropReduction);
  return page;
}

Cairo::RefPtr<Cairo::ImageSurface> composeBackdrop(const Glib::RefPtr<Gdk::Pixbuf>& blurred, theme::Argb colour,
                                                   theme::Argb background) {
  const int w = blurred->get_width();
  const int h = blurred->get_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
  auto cr = Cairo::Context::create(surface);
  Gdk::Cairo::set_source_pixbuf(cr, blurred, 0, 0);
  cr->paint();
  // The gradient at the reduced size too: it is smooth, so scaling it up loses nothing.
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, h);
  auto stop = [&gradient](double at, theme::Argb c) {
    gradient->add_color_stop_rgba(at, theme::redOf(c) / 255.0, theme::greenOf(c) / 255.0, theme::blueOf(c) / 255.0,
                                  theme::alphaOf(c) / 255.0);
  };
  // The picture shows through by a tenth at the top and by 3 % halfway down.
  stop(0, theme::withAlpha(colour, 0.9));
  stop(0.5, theme::withAlpha(colour, 0.97));
  stop(1, background);
  cr->set_source(gradient);
  cr->paint();
  surface->flush();
  return surface;
}

void paintBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h,
                   const Cairo::RefPtr<Cairo::ImageSurface>& composed, theme::Argb colour, theme::Argb background) {
  if (composed) {
    cr->save();
    cr->scale(w / composed->get_width(), h / composed->get_height());
    cr->set_source(composed, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_BILINEAR);
    // Padding repeats the edge pixels. Otherwise the bilinear filter would mix the border with the
    // transparency outside the surface and fade the page's edges.
    cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
    cr->paint();
    cr->restore();
    return;
  }
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, h);
  auto stop = [&gradient](double at, theme::Argb c) {
    gradient->add_color_stop_rgba(at, theme::redOf(c) / 255.0, theme::greenOf(c) / 255.0, theme::blueOf(c) / 255.0,
                                  theme::alphaOf(c) / 255.0);
  };
  stop(0, colour);
  stop(0.5, theme::lerpArgb(colour, background, 0.7));
  stop(1, background);
  cr->set_source(gradient);
  cr->paint();
}

// ---- ArtworkBackdrop ----

ArtworkBackdrop::ArtworkBackdrop(state::ProviderContainer& container, std::string userId, std::string mediaId)
    : container_(container),
      userId_(std::move(userId)),
      mediaId_(std::move(mediaId)),
      tasks_(std::make_unique<async::TaskScope>()) {
  set_name("player-backdrop");
  set_hexpand(true);
  set_vexpand(true);
  // Both listeners fire at once, so a decode may start before the widget has a size. The first
  // real allocation then asks for the right one.
  watch();
}

ArtworkBackdrop::~ArtworkBackdrop() {
  // The listeners go first, so that none can start another decode. The task scope follows while
  // the other members still exist, because a decode's callback uses this.
  watches_.clear();
  tasks_.reset();
}

void ArtworkBackdrop::setMediaId(const std::string& mediaId) {
  if (mediaId == mediaId_) return;
  mediaId_ = mediaId;
  // Cleared before watch(), whose immediate callback may already bring the new tint. Until one
  // arrives, the colour comes from the new id's palette.
  tint_.reset();
  watch();
  queue_draw();
}

void ArtworkBackdrop::watch() {
  watches_.clear();
  watchedDark_ = darkTheme(*this);
  watches_.push_back(container_.listen(
      widgets::mediaArtworkTintProvider({watchedDark_, mediaId_, userId_}),
      [this](const state::AsyncValue<std::optional<theme::Argb>>& value) {
        std::optional<theme::Argb> tint;
        // A value still loading or failed counts as no tint.
        if (!value.isLoading() && !value.hasError() && value.hasValue()) tint = value.requireValue();
        if (tint == tint_) return;
        tint_ = tint;
        queue_draw();
      },
      /*fireImmediately=*/true));
  watches_.push_back(container_.listen(
      artwork::mediaArtworkFileProvider({mediaId_, userId_}),
      [this](const state::AsyncValue<artwork::ArtworkFile>& value) {
        std::optional<std::string> file;
        if (!value.isLoading() && !value.hasError() && value.hasValue()) file = value.requireValue();
        setFile(file);
      },
      /*fireImmediately=*/true));
}

theme::Argb ArtworkBackdrop::color() const {
  return backdropColor(tint_, mediaId_, darkTheme(*this), theme::tokensFor(*this).bg);
}

void ArtworkBackdrop::setFile(std::optional<std::string> file) {
  // Skips a file whose picture is shown or on its way, and a repeated "no file". The same file
  // without either goes on to decode(), which still stops at an unchanged key.
  if (file == file_ && (picture_ || pending_ || !file)) return;
  file_ = std::move(file);
  decode();
}

void ArtworkBackdrop::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  decode();
}

void ArtworkBackdrop::decode() {
  // Raised on every call, even one that returns early below, so results of earlier decodes no
  // longer match.
  const std::uint64_t serial = ++serial_;
  if (!file_) {
    pending_ = false;
    picture_.reset();
    pictureKey_.clear();
    queue_draw();
    return;
  }
  const int width = std::max(1, get_allocated_width());
  const int height = std::max(1, get_allocated_height());
  // The size enters in reduced pixels, so small resizes keep the key: page widths 1073 to 1088 all
  // give 68.
  const std::string key =
      mediaId_ + "\n" + *file_ + "\n" + std::to_string(reduced(width)) + "x" + std::to_string(reduced(height));
  // With a decode under way the same key must not return here: the serial has just moved on, so
  // that decode's result will be dropped and a new one is needed.
  if (key == pictureKey_ && !pending_) return;
  // Set before the outcome is known, so an undecodable file is not tried again at each allocation
  // of the same size.
  pictureKey_ = key;
  if (auto cached = blurredBackdrops().find(key)) {
    pending_ = false;
    picture_ = cached;
    queue_draw();
    return;
  }
  // The previous picture_ stays on screen until the callback replaces it.
  pending_ = true;
  auto done = [this, serial, key](Glib::RefPtr<Gdk::Pixbuf> picture) {
    if (serial != serial_) return;  // another file or size since
    pending_ = false;
    if (picture) blurredBackdrops().put(key, picture);
    picture_ = picture;  // none for an undecodable file: the plain gradient shows
    queue_draw();
  };
  async::spawn(*tasks_, decodeBackdropLater(*file_, width, height, done));
}

bool ArtworkBackdrop::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // This frame still uses the old tint. watch() waits for an idle moment because its immediate
  // callbacks change the state being drawn, and the weak pointer covers a widget destroyed before
  // then.
  if (darkTheme(*this) != watchedDark_) {
    // The brightness changed: the tint of the other brightness applies.
    Glib::signal_idle().connect_once([life = std::weak_ptr<int>(life_), this] {
      if (!life.expired()) watch();
    });
  }
  const theme::Argb colour = color();
  const theme::Argb background = theme::tokensFor(*this).bg;
  // Composes anew only when the picture, the colour or the background differs from the last time.
  // composedFrom_ is compared as an address and not dereferenced.
  if (picture_ && (!composed_ || composedColour_ != colour || composedBackground_ != background ||
                   composedFrom_ != picture_.get())) {
    composed_ = composeBackdrop(picture_, colour, background);
    composedColour_ = colour;
    composedBackground_ = background;
    composedFrom_ = picture_.get();
  }
  paintBackdrop(cr, get_allocated_width(), get_allocated_height(), picture_ ? composed_ : Cairo::RefPtr<Cairo::ImageSurface>(),
                colour, background);
  return true;
}

}  // namespace corvanta::playback
