#include "app/widgets/max_width_bin.h"

#include <algorithm>

namespace corvanta::widgets {

const Gtk::Widget* MaxWidthBin::shownChild() const {
  const Gtk::Widget* child = get_child();
  return child && child->get_visible() ? child : nullptr;
}

int MaxWidthBin::childWidth(int available) const {
  int minimum = 0, natural = 0;
  get_preferred_width_vfunc(minimum, natural);
  const int wanted = widthFor_ ? widthFor_(available) : maxWidth_;
  return std::max(minimum, std::min(available, std::max(wanted, minimum)));
}

void MaxWidthBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = shownChild()) {
    child->get_preferred_width(minimum, natural);
    // The child cannot be drawn narrower than its minimum, so the cap applies to the natural width only.
    natural = std::clamp(natural, minimum, std::max(maxWidth_, minimum));
  }
}

void MaxWidthBin::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  // The toolkit's default would ask the child, whose width for a height knows nothing of the cap.
  get_preferred_width_vfunc(minimum, natural);
}

void MaxWidthBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = shownChild()) child->get_preferred_height_for_width(childWidth(width), minimum, natural);
}

void MaxWidthBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // The least height at the least width, the natural height at the natural width.
  minimum = natural = 0;
  const Gtk::Widget* child = shownChild();
  if (!child) return;
  int minW = 0, natW = 0, unused = 0;
  get_preferred_width_vfunc(minW, natW);
  child->get_preferred_height_for_width(minW, minimum, unused);
  child->get_preferred_height_for_width(natW, unused, natural);
  natural = std::max(natural, minimum);
}

void MaxWidthBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    const int w = childWidth(allocation.get_width());
    // A child wider than the bin (its minimum) starts at the bin's start edge rather than before it.
    const int spare = std::max(0, allocation.get_width() - w);
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    int x = allocation.get_x() + spare / 2;
    if (rtl && allocation.get_width() < w) x = allocation.get_x() + allocation.get_width() - w;
    else if (startAligned_) x = rtl ? allocation.get_x() + spare : allocation.get_x();
    Gtk::Allocation a(x, allocation.get_y(), w, allocation.get_height());
    child->size_allocate(a);
  }
}

}  // namespace corvanta::widgets
