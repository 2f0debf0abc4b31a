#pragma once

// A row that the user removes by swiping it away in either direction: a pointer or touch drag, or a
// fling, past 40 % of its width. Behind the moving content the revealed area shows a delete icon at
// both ends on the danger colour at alpha 0.18. The removal needs no further confirmation.

#include <gtkmm/eventbox.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Gtk {
class GestureDrag;
}  // namespace Gtk

namespace corvanta::widgets {

class SwipeToDismiss : public Gtk::EventBox {
 public:
  static constexpr double kDismissFraction = 0.4;
  // A release this fast (logical pixels a second) away from the start dismisses however short the drag.
  static constexpr double kFlingVelocity = 1000;

  // `content` becomes the row's (managed).
  explicit SwipeToDismiss(Gtk::Widget& content);
  ~SwipeToDismiss() override;

  // Off: drags pass through and nothing is revealed (rows that may not be removed). Recycled rows
  // set it at every bind.
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  // Which item the row stands for, e.g. "dismiss-" + media id. Kept apart from the widget name:
  // renaming a recycled row at every bind would make GTK restyle it.
  void setKey(std::string key) { key_ = std::move(key); }
  const std::string& key() const { return key_; }
  // Back to rest without a report (a recycled row's new item).
  void reset();
  double offset() const { return offset_; }

  // The finished swipe.
  sigc::signal<void()>& signalDismissed() { return dismissed_; }

 protected:
  // Whether the row paints its style's background under the revealed area and the content; rows
  // whose style shows nothing at rest may skip that pass.
  virtual bool drawsBackground() const { return true; }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void onBegin(double x, double y);
  void onUpdate(double dx, double dy);
  void onEnd(double dx, double dy);
  void setOffset(double offset);
  void placeContent();
  void drawRevealed(const Cairo::RefPtr<Cairo::Context>& cr);

  Gtk::Widget& content_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  std::string key_;
  bool enabled_ = true;
  bool swiping_ = false;
  double offset_ = 0;
  double lastDx_ = 0;
  std::uint32_t lastTime_ = 0;
  double velocity_ = 0;
  sigc::signal<void()> dismissed_;
};

}  // namespace corvanta::widgets
