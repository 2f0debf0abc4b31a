#pragma once

// The picture of a media item that has no cover art, drawn from its id (see track_seal_geometry.h):
// gradient, faint drawing, centred kind glyph and, on seals of 56 pixels and more, the source chat's
// badge in the bottom end corner.

#include <gtkmm/overlay.h>

#include <string>

namespace Gtk {
class DrawingArea;
}

namespace corvanta::widgets {

class TrackSeal : public Gtk::Overlay {
 public:
  // `badge` (may be null) is managed by the seal once given.
  TrackSeal(std::string mediaId, bool video, double size, Gtk::Widget* badge = nullptr);

  bool showsBadge() const { return badge_ != nullptr; }
  // Draws another item's seal (a recycled row); the badge, if any, stays.
  void reseed(std::string mediaId, bool video);
  const std::string& mediaId() const { return mediaId_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);

  std::string mediaId_;
  bool video_;
  double size_;
  Gtk::DrawingArea* area_;
  Gtk::Widget* badge_ = nullptr;
};

}  // namespace corvanta::widgets
