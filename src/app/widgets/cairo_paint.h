#pragma once

// Small cairo helpers for widgets that paint themselves from the tokens.

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "app/domain/theme/argb.h"

namespace corvanta::widgets {

void setSourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, theme::Argb color);
// Adds a rounded rectangle path (the radius is clamped to half the shorter side).
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double radius);
// Fills the current path with a top-left to bottom-right gradient over the box (x, y, w, h).
void fillDiagonalGradient(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                          theme::Argb from, theme::Argb to);

struct RoundedBox {
  double x, y, width, height, radius;  // logical pixels; the radius is clamped as roundedRectangle does
};
// Fills `boxes`, which must not overlap, in `color` over an image surface (ARGB32, any device scale):
// the picture a cairo fill of their rounded rectangles gives, at a small part of the cost. Coverage
// differs from cairo's by at most 1/14 on the corners (cairo draws arcs as polygons): two or three
// levels of 255 for a faint colour. For pictures that draw many small shapes per item.
// `columns`, when given, is what fillRoundedBoxColumns made of the ground the surface holds under the
// boxes and of boxes with their columns: the rows between the boxes' corners are copied from it.
void fillRoundedBoxes(const Cairo::RefPtr<Cairo::ImageSurface>& surface, std::span<const RoundedBox> boxes,
                      theme::Argb color, const Cairo::RefPtr<Cairo::ImageSurface>& columns = {});
// ARGB32 pixels in plain memory (premultiplied, in the machine's order) at a device scale: what the
// pixel helpers below work on, on any thread, when no cairo surface is at hand.
struct PixelRows {
  unsigned char* data = nullptr;
  int stride = 0;  // bytes from one row to the next
  int width = 0, height = 0;
  double scaleX = 1, scaleY = 1;
};
// fillRoundedBoxes on plain memory: the same bytes. `columns` of the same size, or null.
void fillRoundedBoxes(const PixelRows& pixels, std::span<const RoundedBox> boxes, theme::Argb color,
                      const PixelRows* columns = nullptr);
// `ground` with the columns of each box (boxes sharing no column) filled from top to bottom as
// fillRoundedBoxes fills the rows between its corners: for pictures that draw boxes of the same
// columns and colour, with heights of their own, over the same ground many times.
Cairo::RefPtr<Cairo::ImageSurface> fillRoundedBoxColumns(const Cairo::RefPtr<Cairo::ImageSurface>& ground,
                                                         std::span<const RoundedBox> boxes, theme::Argb color);

// Paints `layer` over `image` at the same device pixels, within the device pixel box (x, y, width,
// height) only: the bytes a cairo paint of the whole layer gives when it is transparent outside the
// box. Both ARGB32 of one size. For layers painted over many small pictures.
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};
void paintLayerOver(const Cairo::RefPtr<Cairo::ImageSurface>& image, const Cairo::RefPtr<Cairo::ImageSurface>& layer,
                    const PixelBox& box);
// paintLayerOver on plain memory: the same bytes.
void paintLayerOver(const PixelRows& image, const PixelRows& layer, const PixelBox& box);
// The device pixel box around the pixels of `image` (ARGB32) that are not transparent; empty when none.
PixelBox visibleBox(const Cairo::RefPtr<Cairo::ImageSurface>& image);

// A cleared image surface of width × height logical pixels drawn at `scale` device pixels each.
Cairo::RefPtr<Cairo::ImageSurface> scaledImageSurface(int width, int height, int scale);
// A copy of `picture` (width × height logical pixels) in a surface like the one `cr` draws on: on X a
// pixmap, so painting it again uploads nothing. Painted shapes cost a round of trapezoids each on X,
// so widgets that repaint the same picture draw it once on an image and keep it this way.
// `kept`, when given, is a surface of the same size made this way before: the picture is copied into
// it, which spares a new server-side surface for every picture a recycled widget shows.
Cairo::RefPtr<Cairo::Surface> keepLikeTarget(const Cairo::RefPtr<Cairo::Context>& cr,
                                             const Cairo::RefPtr<Cairo::Surface>& picture, int width, int height,
                                             Cairo::RefPtr<Cairo::Surface> kept = {});

// `image`, which no longer changes, as kept on the display `cr` draws to: the first paint copies it
// into a surface like the target, every later one paints that copy, so on X the picture goes to the
// server once. The copy has the image's own device pixels and scale, so it paints exactly as the
// image would. Keeps the image alive with its copy; the least recently painted go when many are
// kept. An image that is not whole device pixels of the target, anything but an image, or a target
// that is an image itself come back as they are.
Cairo::RefPtr<Cairo::Surface> keptOnDisplay(const Cairo::RefPtr<Cairo::Context>& cr,
                                            const Cairo::RefPtr<Cairo::Surface>& image);

// Pictures drawn recently, at most `capacity`: the least recently used go first.
template <typename Key, typename Picture>
class RecentPictures {
 public:
  explicit RecentPictures(std::size_t capacity) : capacity_(capacity) {}

  Picture find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return {};
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(const Key& key, Picture picture) {
    if (auto it = index_.find(key); it != index_.end()) order_.erase(it->second);
    order_.emplace_front(key, std::move(picture));
    index_[key] = order_.begin();
    while (order_.size() > capacity_) takeOldest();
  }
  bool full() const { return order_.size() >= capacity_; }
  // Lets the least recently used picture go, handing it over.
  std::optional<std::pair<Key, Picture>> takeOldest() {
    if (order_.empty()) return std::nullopt;
    auto oldest = std::move(order_.back());
    index_.erase(oldest.first);
    order_.pop_back();
    return oldest;
  }

 private:
  std::size_t capacity_;
  std::list<std::pair<Key, Picture>> order_;
  std::map<Key, typename std::list<std::pair<Key, Picture>>::iterator> index_;
};

}  // namespace corvanta::widgets
