/*
 * Lays out a vertical list whose rows share one height, take a height by kind, or take the height
 * measured from their content. Each setter stores its clamped values and marks the bands stale
 * before announcing the geometry change, and the prefix sums in tops are rebuilt only when
 * rowBands() is next asked for. Measuring a bound row then patches those sums in place. A key
 * function takes precedence over kinds.
 */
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
  // Heights of at least 1 keep tops strictly rising, which the binary search in rowAt() relies on
  // to tell neighbouring rows apart.
  for (auto& height : heights) height = std::max(1, height);
  bands_.heights = std::move(heights);
  bands_.stale = true;
  geometryChanged();
}

VirtualItemView::Geometry VirtualList::geometryFor(double contentWidth) const {
  return Geometry{1, contentWidth, static_cast<double>(rowHeight_), 0, static_cast<double>(rowSpacing_)};
}

void VirtualList::setMeasuredRows(std::function<std::string(std::size_t)> keyOf, int estimate, int minimum) {
  bands_.keyOf = std::move(keyOf);
  bands_.estimate = std::max(1, estimate);
  bands_.minimum = std::max(1, minimum);
  // Heights stored under the previous key function could match the wrong items under the new one,
  // so each row starts again from the estimate.
  bands_.measured.clear();
  bands_.stale = true;
  geometryChanged();
}

// Returns by how much the row grew, negative if it shrank, and 0 if nothing moved: a row estimated
// at 64 that measures 100 returns 36.
double VirtualList::measureRow(Gtk::Widget& row, std::size_t index, double width) {
  if (!bands_.keyOf || !model() || index >= model()->count()) return 0;
  // Must run before the new height is stored. A stale refresh after that would already include it,
  // and the difference returned would be 0.
  const RowBands* bands = rowBands();  // brings the bands up to date first
  int minimum = 0, natural = 0;
  row.get_preferred_height_for_width(std::max(1, static_cast<int>(width)), minimum, natural);
  const int height = std::max({bands_.minimum, minimum, natural});
  bands_.measured[bands_.keyOf(index)] = height;
  const double before = bands->height(index);
  if (height == before) return 0;
  bands_.resize(index, height);
  return height - before;
}

const VirtualItemView::RowBands* VirtualList::rowBands() const {
  // Null means that one row height holds throughout. It also keeps height() from calling an empty
  // kindOf.
  if (!bands_.kindOf && !bands_.keyOf) return nullptr;
  const std::size_t count = model() ? model()->count() : 0;
  // The size check catches a changed row count even when nothing marked the bands stale, and
  // forces the first build, as tops starts empty.
  if (bands_.stale || bands_.tops.size() != count + 1) bands_.refresh(count);
  return &bands_;
}

void VirtualList::KindBands::refresh(std::size_t count) const {
  tops.resize(count + 1);
  rowHeights.clear();
  if (keyOf) {
    rowHeights.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto found = measured.find(keyOf(i));
      rowHeights[i] = found != measured.end() ? found->second : estimate;
    }
  }
  // Kinds that all take one height, as headings made as tall as their rows: the tops follow
  // from the index, without asking each row's kind.
  const bool uniform = !keyOf && std::all_of(heights.begin(), heights.end(), [this](int h) { return h == fallbackHeight; });
  double y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    tops[i] = y;
    y += (uniform ? fallbackHeight : height(i)) + spacing;
  }
  // Includes the spacing after the last row, which extent() takes off again. An empty list still
  // gets this one entry, 0.
  tops[count] = y;
  stale = false;
}

// Shifts the later tops without asking for keys again. With tops 0, 64, 128, 192, resizing row 1
// from 64 to 100 gives 0, 64, 164, 228. Without a key function rowHeights is empty, so this does
// nothing.
void VirtualList::KindBands::resize(std::size_t index, double height) const {
  if (index >= rowHeights.size()) return;
  const double delta = height - rowHeights[index];
  rowHeights[index] = height;
  for (std::size_t i = index + 1; i < tops.size(); ++i) tops[i] += delta;
}

double VirtualList::KindBands::height(std::size_t index) const {
  if (keyOf) return index < rowHeights.size() ? rowHeights[index] : estimate;
  const int k = kindOf(index);
  return k >= 0 && static_cast<std::size_t>(k) < heights.size() ? heights[static_cast<std::size_t>(k)] : fallbackHeight;
}

double VirtualList::KindBands::top(std::size_t index) const { return tops[std::min(index, tops.size() - 1)]; }

// With heights 40 and 72 and spacing 8, tops is 0, 48, 128: offset 45 lies in the gap and gives
// row 0, offset 48 gives row 1. An offset at or past 128 gives 2, the row count and not a valid
// row.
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
