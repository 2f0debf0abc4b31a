#pragma once

// The picture of a media item that has no cover art, drawn from its id (see track_seal_geometry.h):
// gradient, faint drawing, centred kind glyph and, on seals of 56 pixels and more, the source chat's
// badge in the bottom end corner.

#include <cairomm/surface.h>

#include <string>

#include "app/widgets/artwork_layer.h"

namespace corvanta::widgets {

// Painted by the seal itself, with the badge its only child. The picture is drawn once per item, size
// and brightness and kept: a recycled row repaints its seal with one copy.
class TrackSeal : public ArtworkLayer {
 public:
  // `badge` (may be null) is managed by the seal once given.
  TrackSeal(std::string mediaId, bool video, double size, Gtk::Widget* badge = nullptr);

  bool showsBadge() const { return badge_ != nullptr; }
  // Draws another item's seal (a recycled row); the badge, if any, stays.
  void reseed(std::string mediaId, bool video);
  const std::string& mediaId() const { return mediaId_; }
  // Rounds the seal's own corners (its frame then needs no clip of its own to round it).
  void setCornerRadius(double radius);

 protected:
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  struct Painted {
    int width = 0, height = 0, scale = 0;
    bool dark = false;
    bool operator==(const Painted&) const = default;
  };

  std::string mediaId_;
  bool video_;
  double size_;
  double radius_ = 0;
  Gtk::Widget* badge_ = nullptr;
  Cairo::RefPtr<Cairo::Surface> picture_;
  Painted painted_;
  bool fresh_ = false;  // picture_ shows the item, radius and brightness of now
};

}  // namespace corvanta::widgets
