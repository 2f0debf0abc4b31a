#pragma once

#include <gtkmm/bin.h>

#include <climits>
#include <functional>

namespace corvanta::widgets {

// Holds one child at most `maxWidth` wide (never under the child's own minimum), centred in whatever
// width it is given. Its width does not depend on the height it is offered, and the height it asks
// for is the child's height at the width the child will really get.
class MaxWidthBin : public Gtk::Bin {
 public:
  explicit MaxWidthBin(int maxWidth) : maxWidth_(maxWidth) {}
  // The same, with the child's width given for each width the bin gets (a page's side padding, say)
  // rather than one cap.
  explicit MaxWidthBin(std::function<int(int available)> widthFor) : maxWidth_(INT_MAX), widthFor_(std::move(widthFor)) {}
  // Puts the child at the start edge of the spare width rather than in its middle.
  void setStartAligned(bool startAligned) {
    startAligned_ = startAligned;
    queue_resize();
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  const Gtk::Widget* shownChild() const;
  // The width the child takes out of `available`.
  int childWidth(int available) const;
  int maxWidth_;
  std::function<int(int)> widthFor_;
  bool startAligned_ = false;
};

}  // namespace corvanta::widgets
