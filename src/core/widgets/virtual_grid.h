#pragma once

#include "core/widgets/virtual_item_view.h"

namespace corvanta::widgets {

// A grid of tiles of one width-to-height ratio. It shows as many columns as fit with every
// tile at most `maxTileWidth` wide; the tiles share the width left after the spacing.
// Columns run from the right under a right-to-left direction.
class VirtualGrid : public VirtualItemView {
 public:
  VirtualGrid();

  void setMaxTileWidth(double pixels);
  // Width divided by height.
  void setAspectRatio(double ratio);
  void setSpacing(double rowSpacing, double columnSpacing);

  // The number of columns at a given content width.
  int columnsFor(double contentWidth) const;

 protected:
  Geometry geometryFor(double contentWidth) const override;

 private:
  double maxTileWidth_ = 180;
  double aspectRatio_ = 1;
  double rowSpacing_ = 12;
  double columnSpacing_ = 12;
};

}  // namespace corvanta::widgets
