/*
 * Turns a tile width limit, an aspect ratio and spacing into the column count and cell size by
 * which the base view lays out its items.
 */
#include "core/widgets/virtual_grid.h"

#include <algorithm>
#include <cmath>

namespace corvanta::widgets {

VirtualGrid::VirtualGrid()
    : Glib::ObjectBase("CorvantaVirtualGrid"), VirtualItemView("CorvantaVirtualGrid", "corvanta-grid", "corvanta-grid-tile") {}

void VirtualGrid::setMaxTileWidth(double pixels) {
  maxTileWidth_ = std::max(1.0, pixels);
  geometryChanged();
}

void VirtualGrid::setAspectRatio(double ratio) {
  if (ratio > 0) aspectRatio_ = ratio;
  geometryChanged();
}

void VirtualGrid::setSpacing(double rowSpacing, double columnSpacing) {
  rowSpacing_ = std::max(0.0, rowSpacing);
  columnSpacing_ = std::max(0.0, columnSpacing);
  geometryChanged();
}

int VirtualGrid::columnsFor(double contentWidth) const {
  // With the defaults, 600 pixels give 600 / 192 = 3.125, rounded up to 4 columns; geometryFor
  // then makes each tile (600 - 36) / 4 = 141 wide.
  return std::max(1, static_cast<int>(std::ceil(contentWidth / (maxTileWidth_ + columnSpacing_))));
}

VirtualItemView::Geometry VirtualGrid::geometryFor(double contentWidth) const {
  const int columns = columnsFor(contentWidth);
  const double width = std::max(0.0, (contentWidth - columnSpacing_ * (columns - 1)) / columns);
  return Geometry{columns, width, width / aspectRatio_, columnSpacing_, rowSpacing_};
}

}  // namespace corvanta::widgets
