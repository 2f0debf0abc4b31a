#pragma once

#include <functional>
#include <vector>

#include "core/widgets/virtual_item_view.h"

namespace corvanta::widgets {

// A vertical list of rows of one height; only the rows in view plus a margin exist. With row kinds
// (headings, blocks and items in one scroll) each kind has a height of its own:
//
//   list.setRowKinds([model](std::size_t i) { return model->itemAt(i).kind; }, {40, 72, 56});
//   // the factory's createRowOfKind(kind) builds the row; a row only shows indices of its kind
class VirtualList : public VirtualItemView {
 public:
  VirtualList();

  void setRowHeight(int pixels);
  int rowHeight() const { return rowHeight_; }
  void setRowSpacing(int pixels);

  // `kindOf` gives an index's kind, `heights[kind]` its row height (kinds past the list take
  // rowHeight()). No `kindOf`: one kind again.
  void setRowKinds(std::function<int(std::size_t)> kindOf, std::vector<int> heights);
  // After a change of the heights (a wider text scale) without a change of the model.
  void setKindHeights(std::vector<int> heights);

 protected:
  Geometry geometryFor(double contentWidth) const override;
  const RowBands* rowBands() const override;
  void modelChanging() override { bands_.stale = true; }

 private:
  class KindBands : public RowBands {
   public:
    int kind(std::size_t index) const override { return kindOf(index); }
    double top(std::size_t index) const override;
    double height(std::size_t index) const override;
    std::size_t rowAt(double offset) const override;
    double extent() const override;

    void refresh(std::size_t count) const;

    std::function<int(std::size_t)> kindOf;
    std::vector<int> heights;
    int fallbackHeight = 56;
    int spacing = 0;
    mutable bool stale = true;
    // tops[i]: the top of row i; tops[count]: the end of the last row's band.
    mutable std::vector<double> tops;
  };

  int rowHeight_ = 56;
  int rowSpacing_ = 0;
  KindBands bands_;
};

}  // namespace corvanta::widgets
