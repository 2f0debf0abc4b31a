#include "app/widgets/artwork_image.h"

#include <gdkmm/frameclock.h>
#include <gdkmm/general.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/awaiters.h"
#include "core/async/task_scope.h"
#include "core/widgets/watch_binding.h"

namespace corvanta::widgets {

namespace {

constexpr double kFadeMicroseconds = 150000;
// The shadow of artworkShadow (blur 8, offset 2) reaches this far outside the square.
constexpr int kShadowReach = 10;

ArtworkImage::BadgeFactory& badgeFactory() {
  static ArtworkImage::BadgeFactory factory;
  return factory;
}

// Recently decoded pictures by file and size, so a row scrolled back into view shows at once.
using DecodedPictures = RecentPictures<std::string, Glib::RefPtr<Gdk::Pixbuf>>;

DecodedPictures& decodedPictures() {
  static DecodedPictures pictures(256);
  return pictures;
}

// A decoded picture owned until it is handed on: a decode whose frame is cancelled while the
// worker runs drops it with the awaiter instead of losing it.
struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using OwnedPixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Decodes on the thread pool; fitted inside px × px with the aspect kept. Null when undecodable.
OwnedPixbuf decodeFile(const std::string& path, int px) {
  return OwnedPixbuf(gdk_pixbuf_new_from_file_at_scale(path.c_str(), px, px, TRUE, nullptr));
}

async::Task<void> decodeLater(ArtworkFrame* frame, std::string path, int px, std::uint64_t serial,
                              std::function<void(std::uint64_t, GdkPixbuf*)> done) {
  auto job = [path, px] { return decodeFile(path, px); };
  OwnedPixbuf decoded = co_await async::runInThreadPool(job);
  (void)frame;
  done(serial, decoded.release());
}

}  // namespace

// ---- ArtworkFrame ----

ArtworkFrame::ArtworkFrame(double edge, double radius, bool shadow)
    : edge_(edge), radius_(radius), shadow_(shadow), tasks_(std::make_unique<async::TaskScope>()) {
  int px = static_cast<int>(std::lround(edge));
  set_size_request(px, px);
}

ArtworkFrame::ArtworkFrame(double edge, double radius, Gtk::Widget& placeholder, bool shadow)
    : ArtworkFrame(edge, radius, shadow) {
  placeholder_ = &placeholder;
  setChild(placeholder);
  placeholder.show();
}

ArtworkFrame::~ArtworkFrame() {
  tasks_.reset();
  // Destroyed from GTK's side (with its window or container), the widget has taken its tick
  // callbacks along already.
  if (fadeTick_ && gobj()) remove_tick_callback(fadeTick_);
}

int ArtworkFrame::decodePixels() const { return artwork::artworkDecodePixels(edge_, get_scale_factor()); }

void ArtworkFrame::setFile(std::optional<std::string> file) {
  if (file == file_) return;
  file_ = file;
  std::uint64_t serial = ++decodeSerial_;
  if (!file) {
    showPicture({}, false);
    return;
  }
  const int px = decodePixels();
  const std::string key = *file + "@" + std::to_string(px);
  if (auto decoded = decodedPictures().find(key)) {
    showPicture(decoded, false);
    return;
  }
  auto done = [this, key](std::uint64_t forSerial, GdkPixbuf* raw) {
    Glib::RefPtr<Gdk::Pixbuf> picture = raw ? Glib::wrap(raw) : Glib::RefPtr<Gdk::Pixbuf>();
    if (forSerial != decodeSerial_) return;  // a newer file was set meanwhile
    if (picture) decodedPictures().put(key, picture);
    showPicture(picture, true);
  };
  async::spawn(*tasks_, decodeLater(this, *file, px, serial, done));
}

void ArtworkFrame::showPicture(Glib::RefPtr<Gdk::Pixbuf> picture, bool animate) {
  picture_ = std::move(picture);
  pictureKept_.clear();
  if (fadeTick_) {
    remove_tick_callback(fadeTick_);
    fadeTick_ = 0;
  }
  if (placeholder_) placeholder_->set_visible(!picture_);
  placeholderShown(!picture_);
  opacity_ = 1.0;
  if (picture_ && animate && theme::animationsEnabled() && get_mapped()) {
    opacity_ = 0.0;
    fadeStart_ = -1;
    fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      gint64 now = clock->get_frame_time();
      if (fadeStart_ < 0) fadeStart_ = now;
      double t = std::min(1.0, (now - fadeStart_) / kFadeMicroseconds);
      opacity_ = 1 - std::pow(1 - t, 3);  // ease out
      queue_draw();
      if (t >= 1) {
        fadeTick_ = 0;
        return false;
      }
      return true;
    });
  }
  queue_draw();
}

void ArtworkFrame::on_size_allocate(Gtk::Allocation& allocation) {
  ArtworkLayer::on_size_allocate(allocation);
  if (castsShadow()) {
    Gtk::Allocation clip(allocation.get_x() - kShadowReach, allocation.get_y() - kShadowReach,
                         allocation.get_width() + 2 * kShadowReach, allocation.get_height() + 2 * kShadowReach);
    Gtk::Allocation drawn = get_clip();
    clip.join(drawn);
    set_clip(clip);
  }
}

bool ArtworkFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  if (castsShadow()) drawShadow(cr, w, h);
  if (picture_) {
    drawPicture(cr, w, h);
    drawChildren(cr);  // the marks; a placeholder child is hidden
    return true;
  }
  if (!placeholder_) {
    paintPlaceholder(cr, w, h);
    drawChildren(cr);
    return true;
  }
  cr->save();
  roundedRectangle(cr, 0, 0, w, h, radius_);
  cr->clip();
  drawChildren(cr);
  cr->restore();
  return true;
}

void ArtworkFrame::drawShadow(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
  // artworkShadow: the scrim at 18 %, 2 down, blurred 8; a few widening rings approximate the blur.
  const auto shadow = theme::tokensFor(*this).artworkShadow().front();
  const Kept wanted{w, h, get_scale_factor(), shadow.color};
  if (!shadowKept_ || !(shadowFor_ == wanted)) {
    // Every frame of a list has the same shadow: drawn once per size, colour and display.
    using ShadowKey = std::tuple<cairo_device_t*, int, int, int, theme::Argb, long>;
    static std::map<ShadowKey, Cairo::RefPtr<Cairo::Surface>> shadows;
    ShadowKey key{cairo_surface_get_device(cr->get_target()->cobj()), w, h, wanted.scale, shadow.color,
                  std::lround(radius_ * 64)};
    auto found = shadows.find(key);
    if (found == shadows.end()) {
      const int outer = kShadowReach;
      auto surface = scaledImageSurface(w + 2 * outer, h + 2 * outer, wanted.scale);
      auto paint = Cairo::Context::create(surface);
      paint->translate(outer, outer);
      for (int i = 4; i >= 1; --i) {
        double spread = shadow.blurRadius * i / 8.0;
        setSourceArgb(paint, theme::withAlpha(shadow.color, theme::alphaOf(shadow.color) / 255.0 / 4));
        roundedRectangle(paint, shadow.offsetX - spread, shadow.offsetY - spread, w + 2 * spread, h + 2 * spread,
                         radius_ + spread);
        paint->fill();
      }
      // A handful of artwork sizes are in use; a theme change starts over.
      if (shadows.size() >= 32) shadows.clear();
      found = shadows.emplace(key, keepLikeTarget(cr, surface, w + 2 * outer, h + 2 * outer)).first;
    }
    shadowKept_ = found->second;
    shadowFor_ = wanted;
  }
  cr->set_source(shadowKept_, -kShadowReach, -kShadowReach);
  cr->paint();
}

void ArtworkFrame::drawPicture(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
  const Kept wanted{w, h, get_scale_factor(), 0};
  if (!pictureKept_ || !(pictureFor_ == wanted)) {
    // Cover: scale so the picture fills the square, centred, cut at the sides; rounded once here.
    auto surface = scaledImageSurface(w, h, wanted.scale);
    auto paint = Cairo::Context::create(surface);
    roundedRectangle(paint, 0, 0, w, h, radius_);
    paint->clip();
    const double pw = picture_->get_width(), ph = picture_->get_height();
    const double scale = std::max(w / pw, h / ph);
    paint->translate((w - pw * scale) / 2, (h - ph * scale) / 2);
    paint->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(paint, picture_, 0, 0);
    paint->paint();
    pictureKept_ = keepLikeTarget(cr, surface, w, h);
    pictureFor_ = wanted;
  }
  cr->set_source(pictureKept_, 0, 0);
  cr->paint_with_alpha(opacity_);
}

// ---- ArtworkImage ----

void ArtworkImage::setBadgeFactory(BadgeFactory factory) { badgeFactory() = std::move(factory); }

ArtworkImage::ArtworkImage(state::ProviderContainer& container, std::string userId, std::string mediaId, bool video,
                           double size, double radius, std::optional<ArtworkSource> source)
    : ArtworkFrame(size, radius, true),
      container_(container),
      userId_(std::move(userId)),
      mediaId_(std::move(mediaId)),
      video_(video),
      size_(size),
      seal_(mediaId_, video_, radius) {
  showBadge(source);
  watchArtwork();
}

void ArtworkImage::rebind(std::string userId, std::string mediaId, bool video, std::optional<ArtworkSource> source) {
  if (userId == userId_ && mediaId == mediaId_ && video == video_) return;
  // Rows bind many items in turn: the same widget shows the next one.
  userId_ = std::move(userId);
  mediaId_ = std::move(mediaId);
  video_ = video;
  watch_.reset();
  seal_.reseed(mediaId_, video_);
  setFile(std::nullopt);
  showBadge(source);
  queue_draw();
  watchArtwork();
  // The seal shows until a picture comes: its pixels start now, off the main thread.
  if (!showsPicture()) {
    const int edge = static_cast<int>(std::lround(size_));
    const bool allocated = get_allocated_width() > 1 && get_allocated_height() > 1;
    seal_.prepare(*this, allocated ? get_allocated_width() : edge, allocated ? get_allocated_height() : edge);
  }
}

void ArtworkImage::showBadge(const std::optional<ArtworkSource>& source) {
  std::optional<ArtworkSource> wanted;
  if (source && badgeFactory() && size_ >= artwork::kSealBadgeMinimumSize) wanted = source;
  if (wanted == badgeFor_ && (!wanted || badgeUser_ == userId_)) return;
  if (Gtk::Widget* old = badge_) {
    badge_ = nullptr;
    remove(*old);
    // gtkmm keeps a removed managed widget alive for another parent; the badge has none.
    if (old->is_managed_()) delete old;
  }
  badgeFor_ = wanted;
  badgeUser_ = userId_;
  if (!wanted) return;
  const double edge = artwork::sourceSize(size_);
  badge_ = badgeFactory()(container_, userId_, wanted->chatId, wanted->title, edge);
  if (!badge_) return;
  const int badgeEdge = static_cast<int>(std::lround(edge));
  badge_->set_size_request(badgeEdge, badgeEdge);
  addMark(*badge_);
  badge_->show();
  badge_->set_child_visible(!showsPicture());
}

Gdk::Rectangle ArtworkImage::placeMark(Gtk::Widget& mark, int width, int height) {
  if (&mark != badge_) return ArtworkFrame::placeMark(mark, width, height);
  // The bottom end corner of the seal, the end being the left edge in right-to-left layouts.
  const int badgeEdge = static_cast<int>(std::lround(artwork::sourceSize(size_)));
  const int inset = static_cast<int>(std::lround(0.06 * size_));
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  return Gdk::Rectangle(rtl ? inset : width - inset - badgeEdge, height - inset - badgeEdge, badgeEdge, badgeEdge);
}

void ArtworkImage::paintPlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  seal_.paint(cr, *this, 0, 0, width, height);
}

void ArtworkImage::placeholderShown(bool shown) {
  // The badge belongs to the seal: a picture shows alone. Not by hiding it, which a show_all undoes.
  if (badge_) badge_->set_child_visible(shown);
}

void ArtworkImage::on_style_updated() {
  ArtworkFrame::on_style_updated();
  seal_.forget();  // the brightness may have changed
}

void showArtworkFile(ArtworkFrame& frame, const state::AsyncValue<std::optional<std::string>>& value) {
  std::optional<std::string> file;
  if (!value.isLoading() && !value.hasError() && value.hasValue()) file = value.requireValue();
  frame.setFile(std::move(file));
}

void ArtworkImage::watchArtwork() {
  // A row's image before its first item has no item: it keeps its placeholder and asks nothing.
  if (mediaId_.empty()) return;
  // A rebound image listens to its new item only.
  watch_ = std::make_shared<state::Subscription>(container_.listen(
      artwork::mediaArtworkFileProvider({mediaId_, userId_}),
      [this](const state::AsyncValue<artwork::ArtworkFile>& value) { showArtworkFile(*this, value); },
      /*fireImmediately=*/true));
}

}  // namespace corvanta::widgets
