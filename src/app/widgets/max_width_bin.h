#pragma once

#include <gtkmm/bin.h>

namespace corvanta::widgets {

// Holds one child at most `maxWidth` wide, centred in whatever width it is given.
class MaxWidthBin : public Gtk::Bin {
 public:
  explicit MaxWidthBin(int maxWidth) : maxWidth_(maxWidth) {}

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int maxWidth_;
};

}  // namespace corvanta::widgets
