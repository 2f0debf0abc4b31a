#include "app/widgets/max_width_bin.h"

#include <algorithm>

namespace corvanta::widgets {

void MaxWidthBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
    minimum = std::min(minimum, maxWidth_);
    natural = std::min(std::max(natural, minimum), maxWidth_);
  }
}

void MaxWidthBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(std::min(width, maxWidth_), minimum, natural);
}

void MaxWidthBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  get_preferred_height_for_width_vfunc(maxWidth_, minimum, natural);
}

void MaxWidthBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    int minW = 0, natW = 0;
    child->get_preferred_width(minW, natW);
    const int w = std::max(minW, std::min(allocation.get_width(), maxWidth_));
    Gtk::Allocation a(allocation.get_x() + (allocation.get_width() - w) / 2, allocation.get_y(), w,
                      allocation.get_height());
    child->size_allocate(a);
  }
}

}  // namespace corvanta::widgets
