#include "core/widgets/virtual_list.h"

#include <algorithm>

namespace corvanta::widgets {

VirtualList::VirtualList()
    : Glib::ObjectBase("CorvantaVirtualList"), VirtualItemView("CorvantaVirtualList", "corvanta-list", "corvanta-list-row") {}

void VirtualList::setRowHeight(int pixels) {
  rowHeight_ = std::max(1, pixels);
  bands_.fallbackHeight = rowHeight_;
  bands_.stale = true;
  geometryChanged();
}

void VirtualList::setRowSpacing(int pixels) {
  rowSpacing_ = std::max(0, pixels);
  bands_.spacing = rowSpacing_;
  bands_.stale = true;
  geometryChanged();
}

void VirtualList::setRowKinds(std::function<int(std::size_t)> kindOf, std::vector<int> heights) {
  bands_.kindOf = std::move(kindOf);
  setKindHeights(std::move(heights));
}

void VirtualList::setKindHeights(std::vector<int> heights) {
  for (auto& height : heights) height = std::max(1, height);
  bands_.heights = std::move(heights);
  bands_.stale = true;
  geometryChanged();
}

VirtualItemView::Geometry VirtualList::geometryFor(double contentWidth) const {
  return Geometry{1, contentWidth, static_cast<double>(rowHeight_), 0, static_cast<double>(rowSpacing_)};
}

const VirtualItemView::RowBands* VirtualList::rowBands() const {
  if (!bands_.kindOf) return nullptr;
  const std::size_t count = model() ? model()->count() : 0;
  if (bands_.stale || bands_.tops.size() != count + 1) bands_.refresh(count);
  return &bands_;
}

void VirtualList::KindBands::refresh(std::size_t count) const {
  tops.resize(count + 1);
  double y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    tops[i] = y;
    y += height(i) + spacing;
  }
  tops[count] = y;
  stale = false;
}

double VirtualList::KindBands::height(std::size_t index) const {
  const int k = kindOf(index);
  return k >= 0 && static_cast<std::size_t>(k) < heights.size() ? heights[static_cast<std::size_t>(k)] : fallbackHeight;
}

double VirtualList::KindBands::top(std::size_t index) const { return tops[std::min(index, tops.size() - 1)]; }

std::size_t VirtualList::KindBands::rowAt(double offset) const {
  // The last top at or before the offset.
  auto it = std::upper_bound(tops.begin(), tops.end(), offset);
  if (it == tops.begin()) return 0;
  return static_cast<std::size_t>(it - tops.begin()) - 1;
}

double VirtualList::KindBands::extent() const {
  const std::size_t count = tops.size() - 1;
  return count == 0 ? 0 : tops[count] - spacing;
}

}  // namespace corvanta::widgets
