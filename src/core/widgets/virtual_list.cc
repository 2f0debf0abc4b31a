#include "core/widgets/virtual_list.h"

#include <algorithm>

namespace corvanta::widgets {

VirtualList::VirtualList()
    : Glib::ObjectBase("CorvantaVirtualList"), VirtualItemView("CorvantaVirtualList", "corvanta-list", "corvanta-list-row") {}

void VirtualList::setRowHeight(int pixels) {
  rowHeight_ = std::max(1, pixels);
  geometryChanged();
}

void VirtualList::setRowSpacing(int pixels) {
  rowSpacing_ = std::max(0, pixels);
  geometryChanged();
}

VirtualItemView::Geometry VirtualList::geometryFor(double contentWidth) const {
  return Geometry{1, contentWidth, static_cast<double>(rowHeight_), 0, static_cast<double>(rowSpacing_)};
}

}  // namespace corvanta::widgets
