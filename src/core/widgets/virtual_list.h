#pragma once

#include "core/widgets/virtual_item_view.h"

namespace corvanta::widgets {

// A vertical list of rows of one height; only the rows in view plus a margin exist.
class VirtualList : public VirtualItemView {
 public:
  VirtualList();

  void setRowHeight(int pixels);
  int rowHeight() const { return rowHeight_; }
  void setRowSpacing(int pixels);

 protected:
  Geometry geometryFor(double contentWidth) const override;

 private:
  int rowHeight_ = 56;
  int rowSpacing_ = 0;
};

}  // namespace corvanta::widgets
