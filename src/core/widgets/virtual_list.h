#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/widgets/virtual_item_view.h"

namespace corvanta::widgets {

// A vertical list of rows of one height; only the rows in view plus a margin exist. With row kinds
// (headings, blocks and items in one scroll) each kind has a height of its own:
//
//   list.setRowKinds([model](std::size_t i) { return model->itemAt(i).kind; }, {40, 72, 56});
//   // the factory's createRowOfKind(kind) builds the row; a row only shows indices of its kind
//
// Rows whose heights differ with their content (wrapped text) are measured once bound, at the list's
// width; a row not measured yet takes an estimate. A chat-like list also anchors at its end:
//
//   list.setMeasuredRows([model](std::size_t i) { return model->itemAt(i).key; }, 64);
//   list.setAnchoredAtEnd(true);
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

  // Each row takes the natural height its bound widget asks for at the list's width. Measurements
  // follow their item by `keyOf` (unique among the items) through changes of the model; rows not
  // measured yet take `estimate`. No `keyOf`: heights by kind again.
  void setMeasuredRows(std::function<std::string(std::size_t)> keyOf, int estimate, int minimum = 1);
  // Starts at the end and follows it while the list grows, unless the user scrolled away from it;
  // rows that do not fill the view sit at its bottom.
  void setAnchoredAtEnd(bool anchored) { setEndAnchored(anchored); }

 protected:
  Geometry geometryFor(double contentWidth) const override;
  const RowBands* rowBands() const override;
  void modelChanging() override { bands_.stale = true; }
  double measureRow(Gtk::Widget& row, std::size_t index, double width) override;
  bool measuresRows() const override { return static_cast<bool>(bands_.keyOf); }

 private:
  class KindBands : public RowBands {
   public:
    int kind(std::size_t index) const override { return kindOf ? kindOf(index) : 0; }
    double top(std::size_t index) const override;
    double height(std::size_t index) const override;
    std::size_t rowAt(double offset) const override;
    double extent() const override;

    void refresh(std::size_t count) const;
    // A measured row's new height, moving the rows after it.
    void resize(std::size_t index, double height) const;

    std::function<int(std::size_t)> kindOf;
    std::vector<int> heights;
    int fallbackHeight = 56;
    int spacing = 0;
    mutable bool stale = true;
    // tops[i]: the top of row i; tops[count]: the end of the last row's band.
    mutable std::vector<double> tops;
    // Measured rows: the heights by item key, and each row's height at the last refresh.
    std::function<std::string(std::size_t)> keyOf;
    int estimate = 56;
    int minimum = 1;  // no measured row is lower
    std::unordered_map<std::string, int> measured;
    mutable std::vector<double> rowHeights;
  };

  int rowHeight_ = 56;
  int rowSpacing_ = 0;
  KindBands bands_;
};

}  // namespace corvanta::widgets
