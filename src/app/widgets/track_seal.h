#pragma once

// The picture of a media item that has no cover art, drawn from its id (see track_seal_geometry.h):
// gradient, faint drawing and centred kind glyph. Painted by whatever widget shows the item (the
// artwork image, a list row) rather than being a widget: long lists hold thousands of them.

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// The picture is drawn once per item, size, scale and brightness and kept, for every painter: a
// recycled row repaints a seal shown before with one copy.
class TrackSealPainter {
 public:
  TrackSealPainter(std::string mediaId, bool video, double radius = 0);
  ~TrackSealPainter();
  TrackSealPainter(TrackSealPainter&&) = default;
  TrackSealPainter& operator=(TrackSealPainter&&) = default;

  // Draws another item's seal from now on (a recycled row).
  void reseed(std::string mediaId, bool video);
  const std::string& mediaId() const { return mediaId_; }
  bool video() const { return video_; }
  // Rounds the seal's corners.
  void setCornerRadius(double radius);
  // The theme may have changed: the next paint looks its seal up again.
  void forget();

  // Starts drawing the seal it will paint at width × height on `on` (a row just bound), on a worker
  // while the main thread lays the rows out: the paint then only copies it. The paint draws it
  // itself when it comes first, or when anything about the seal changed since.
  void prepare(const Gtk::Widget& on, int width, int height);

  // Paints the seal filling (x, y, width, height) of `cr`, in `on`'s brightness and scale.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& on, double x, double y, int width,
             int height);

 private:
  // Lets the picture go: the next paint looks its seal up again.
  void drop();

  struct Painted {
    int width = 0, height = 0, scale = 0;
    bool dark = false;
    bool operator==(const Painted&) const = default;
  };

  // The seal on an image (the prepared pixels when they fit), copied into a surface like `cr`'s
  // target (`spare` when given).
  Cairo::RefPtr<Cairo::Surface> draw(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t seed,
                                     const Painted& wanted, Cairo::RefPtr<Cairo::Surface> spare);

 public:
  struct Job;

 private:

  std::string mediaId_;
  bool video_;
  double radius_;
  std::shared_ptr<const Cairo::RefPtr<Cairo::Surface>> picture_;  // shared with the kept seals
  Painted painted_;
  bool fresh_ = false;  // picture_ shows the item, radius and brightness of now
  std::shared_ptr<Job> prepared_;  // the seal of now, drawn ahead
};

// Draws the kind glyph (a film frame for video, a quaver otherwise) centred at (cx, cy) within a
// g × g box, in the context's source.
void drawSealGlyph(const Cairo::RefPtr<Cairo::Context>& cr, bool video, double cx, double cy, double g);

// Draws the seal of `seed` on `image` (ARGB32, its size in logical pixels at its device scale, the
// same across), every pixel of it, as the painter shows it.
void drawTrackSeal(const Cairo::RefPtr<Cairo::ImageSurface>& image, std::uint32_t seed, bool video, bool dark,
                   double radius);

}  // namespace corvanta::widgets
