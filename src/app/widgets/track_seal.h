#pragma once

// The picture of a media item that has no cover art, drawn from its id (see track_seal_geometry.h):
// gradient, faint drawing, centred kind glyph and, on seals of 56 pixels and more, the source chat's
// badge in the bottom end corner.

#include <string>

#include "app/widgets/artwork_layer.h"

namespace corvanta::widgets {

// Painted by the seal itself, with the badge its only child.
class TrackSeal : public ArtworkLayer {
 public:
  // `badge` (may be null) is managed by the seal once given.
  TrackSeal(std::string mediaId, bool video, double size, Gtk::Widget* badge = nullptr);

  bool showsBadge() const { return badge_ != nullptr; }
  // Draws another item's seal (a recycled row); the badge, if any, stays.
  void reseed(std::string mediaId, bool video);
  const std::string& mediaId() const { return mediaId_; }

 protected:
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string mediaId_;
  bool video_;
  double size_;
  Gtk::Widget* badge_ = nullptr;
};

}  // namespace corvanta::widgets
