#pragma once

// A shelf's horizontal row of tiles, and the entrance every shelf plays when the page first shows.

#include <gtkmm/adjustment.h>
#include <gtkmm/bin.h>
#include <gtkmm/box.h>
#include <gtkmm/viewport.h>

#include <functional>

namespace corvanta::home {

// Builds every item at once, in index order, 12 apart, stretched to the row's height. The row
// scrolls sideways with one adjustment that lives as long as the row: keyboard focus brings a tile
// into view, and the mouse wheel scrolls it when the wheel turns sideways (or with Shift held);
// a plain vertical wheel, or a wheel pushing past the row's end, is left to the page. Offsets run
// from the row's start, which is its right end in right-to-left languages.
class ShelfRow : public Gtk::Viewport {
 public:
  ShelfRow(int itemCount, const std::function<Gtk::Widget*(int index)>& itemBuilder);
  ~ShelfRow() override;

  int itemCount() const { return itemCount_; }
  Gtk::Box& items() { return box_; }
  // The distance scrolled from the row's start, and the most it can be.
  double offset() const;
  double maxOffset() const;
  void jumpTo(double offset);
  // Applies a wheel turn of (dx, dy) scroll units; whether the row took it.
  bool wheel(double dx, double dy, bool shift);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  bool fromRight() const;
  void keepOffset();

  int itemCount_;
  Glib::RefPtr<Gtk::Adjustment> hadjustment_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 12};
  double offset_ = 0;
  bool placing_ = false;
  sigc::connection sizeWatch_;
  sigc::connection valueWatch_;
};

// Fades its shelf in and lets it rise 12 pixels into place: from min(index, 6) × 60 ms after its
// first frame until 560 ms, ease-out cubic. Whether it animates is decided once, when it is built:
// only when asked to and while animations are on; otherwise the shelf shows at once.
class ShelfEntrance : public Gtk::Bin {
 public:
  ShelfEntrance(int index, bool animate, Gtk::Widget& shelf);
  ~ShelfEntrance() override;

  bool animates() const { return animates_; }
  double value() const { return value_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  // The shelf's height follows its width (wrapped notes): asked without a width, a wrapped label
  // answers for its narrowest form, many lines tall.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void setValue(double value);

  int index_;
  bool animates_;
  double value_ = 1;
  guint tick_ = 0;
  gint64 start_ = -1;
};

}  // namespace corvanta::home
