/*
 * Checks VirtualList in a real GTK window with rows of unequal height, either fixed per kind or
 * learnt by measuring. Each harness wires model, factory and view together, shows them in a 300 by
 * 400 scrolled window and waits for painted frames before anything is read. Tests then scroll or
 * change the model, settle again and compare row allocations with positions worked out from the
 * index or item id. Without settle() the allocations would still be those of the earlier layout.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

// Every tenth item is a heading (kind 0, 30 px); the others are items (kind 1, 50 px).
int kindOfKindsRow(std::size_t index) { return index % 10 == 0 ? 0 : 1; }
// (index + 9) / 10 counts the headings before index, and the rest before it are items. For index
// 25 that is 3 headings and 22 items: 90 + 1100 = 1190.
double topOfKindsRow(std::size_t index) { return static_cast<double>((index + 9) / 10) * 30 + static_cast<double>(index - (index + 9) / 10) * 50; }

// Names each row after the kind it was made for, so bindRow notices a recycled row handed to an
// index of the other kind.
class KindsFactory : public RowFactory {
 public:
  Gtk::Widget* createRow() override { return createRowOfKind(-1); }
  Gtk::Widget* createRowOfKind(int kind) override {
    // Slot 2 counts rows asked for without a kind, which must stay at zero once the list has row
    // kinds.
    ++created[kind < 0 ? 2 : kind];
    auto* label = new Gtk::Label();
    label->set_name(kind == 0 ? "heading" : "item");
    return label;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    EXPECT_EQ(row.get_name(), kindOfKindsRow(index) == 0 ? "heading" : "item") << index;
    static_cast<Gtk::Label&>(row).set_text(std::to_string(index));
  }
  int created[3] = {0, 0, 0};
};

// A list in a scrolled window of 300×400, shown and mapped, counting the frames it paints.
struct ShownListWindow {
  void show(VirtualList& view) {
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.add(view);
    window.add(scroller);
    window.set_default_size(300, 400);
    window.show_all();
    corvanta::test::runUntil([&] { return view.get_mapped(); });
    // The frame clock belongs to the realized window, so the handler is connected only after the
    // view is mapped.
    window.get_frame_clock()->signal_paint().connect([this] { ++frames; }, true);
  }
  // Spins until whole frames (layout and paint) have run after the last change.
  void settle(VirtualList& view) {
    // A second frame catches work that the first one queued, such as a new layout after rows were
    // measured.
    for (int i = 0; i < 2; ++i) {
      const int before = frames;
      // Without a requested draw an unchanged window might paint no frame, and the wait would not
      // end by itself.
      view.queue_draw();
      corvanta::test::runUntil([&] { return frames > before; });
    }
  }
  ~ShownListWindow() { window.hide(); }

  int frames = 0;
  Gtk::ScrolledWindow scroller;
  // Declared last so that it is destroyed first, before the scroller it contains.
  Gtk::Window window;
};

class KindsHarness {
 public:
  explicit KindsHarness(std::size_t n) {
    std::vector<int> items(n);
    model = std::make_shared<VectorListModel<int>>(items);
    factory = std::make_shared<KindsFactory>();
    view = Gtk::manage(new VirtualList());
    view->setRowKinds(kindOfKindsRow, {30, 50});
    // No overscan and no padding, so row positions follow from the heights and the scroll offset
    // alone.
    view->setOverscan(0);
    view->setPadding(0, 0, 0, 0);
    view->setModel(model);
    view->setFactory(factory);
    shown.show(*view);
    settle();
  }
  void settle() { shown.settle(*view); }
  // A row's allocation is relative to the view, so its expected y is its top in the content less
  // the scroll offset. One pixel of slack covers rounding.
  void expectPlaced() {
    const double offset = shown.scroller.get_vadjustment()->get_value();
    for (auto index : view->boundIndices()) {
      auto* row = view->rowForIndex(index);
      EXPECT_NEAR(row->get_allocation().get_y(), topOfKindsRow(index) - offset, 1.0) << index;
      EXPECT_EQ(row->get_allocation().get_height(), kindOfKindsRow(index) == 0 ? 30 : 50) << index;
    }
  }

  std::shared_ptr<VectorListModel<int>> model;
  std::shared_ptr<KindsFactory> factory;
  VirtualList* view = nullptr;
  ShownListWindow shown;
};

TEST(VirtualListKindsWidget, RowsOfEachKindTakeTheirOwnHeightAndOnlyShowTheirKind) {
  KindsHarness h(1000);
  // 100 headings and 900 items.
  EXPECT_DOUBLE_EQ(h.shown.scroller.get_vadjustment()->get_upper(), 100 * 30 + 900 * 50);
  h.expectPlaced();
  EXPECT_EQ(h.view->boundIndices().front(), 0u);

  // The content is 48000 pixels high and the view 400, so the last value is the furthest scroll
  // position.
  for (double value : {4321.0, 20000.0, 150.0, 48000.0 - 400}) {
    h.shown.scroller.get_vadjustment()->set_value(value);
    h.settle();
    h.expectPlaced();
    auto bound = h.view->boundIndices();
    ASSERT_FALSE(bound.empty());
    // The first bound row must start at or above the offset, or the top of the view would be
    // blank.
    EXPECT_LE(topOfKindsRow(bound.front()), value);
  }
  // Recycled by kind: never a row per item.
  EXPECT_LE(h.factory->created[0] + h.factory->created[1], 40);
  EXPECT_EQ(h.factory->created[2], 0);

  // The point in the first item after the second heading.
  h.shown.scroller.get_vadjustment()->set_value(0);
  h.settle();
  // Row 11 has two headings and nine items above it, so its top is 60 + 450 = 510 and the point
  // lies at 515.
  EXPECT_EQ(h.view->indexAt(10, topOfKindsRow(11) + 5), std::optional<std::size_t>(11));
}

TEST(VirtualListKindsWidget, AppendingRowsExtendsTheBandsWithoutMovingEarlierRows) {
  KindsHarness h(20);
  h.model->append(std::vector<int>(20));
  h.settle();
  EXPECT_DOUBLE_EQ(h.shown.scroller.get_vadjustment()->get_upper(), 4 * 30 + 36 * 50);
  // The content is now 1920 pixels high and can scroll to 1520, so row 25 at 1190 reaches the top
  // without being clamped.
  h.view->scrollToIndex(25, ScrollAlign::Start, false);
  h.settle();
  EXPECT_NEAR(h.shown.scroller.get_vadjustment()->get_value(), topOfKindsRow(25), 1.0);
  h.expectPlaced();
}

// An item is its id; its row asks for a height of its own, which the list only learns by measuring.
int measuredRowHeight(int id) { return 20 + (id % 5) * 15; }

// The height request depends on the item id and is renewed at every bind, so a recycled row does
// not keep the height of its former item.
class MeasuredRowsFactory : public RowFactory {
 public:
  explicit MeasuredRowsFactory(std::shared_ptr<VectorListModel<int>> model) : model_(std::move(model)) {}
  Gtk::Widget* createRow() override { return new Gtk::Label(); }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const int id = model_->itemAt(index);
    static_cast<Gtk::Label&>(row).set_text(std::to_string(id));
    row.set_size_request(-1, measuredRowHeight(id));
  }

 private:
  std::shared_ptr<VectorListModel<int>> model_;
};

class MeasuredHarness {
 public:
  explicit MeasuredHarness(int n) {
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(i);
    model = std::make_shared<VectorListModel<int>>(ids);
    view = Gtk::manage(new VirtualList());
    // Rows are keyed by item id, not by index. The real heights are 20, 35, 50, 65 and 80, so none
    // equals the 40 given here and a row left unmeasured would show.
    view->setMeasuredRows([this](std::size_t index) { return std::to_string(model->itemAt(index)); }, 40);
    view->setAnchoredAtEnd(true);
    view->setOverscan(0);
    view->setPadding(0, 0, 0, 0);
    view->setModel(model);
    view->setFactory(std::make_shared<MeasuredRowsFactory>(model));
    shown.show(*view);
    settle();
  }
  void settle() { shown.settle(*view); }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return shown.scroller.get_vadjustment(); }
  // Bound rows in view take their own heights and follow each other without gaps.
  void expectPlaced() {
    const auto bound = view->boundIndices();
    ASSERT_FALSE(bound.empty());
    for (std::size_t k = 0; k < bound.size(); ++k) {
      auto* row = view->rowForIndex(bound[k]);
      EXPECT_EQ(row->get_allocation().get_height(), measuredRowHeight(model->itemAt(bound[k]))) << bound[k];
      // Only rows with consecutive indices have to touch; a gap in the bound indices is passed
      // over.
      if (k > 0 && bound[k] == bound[k - 1] + 1) {
        auto* previous = view->rowForIndex(bound[k - 1]);
        EXPECT_EQ(row->get_allocation().get_y(),
                  previous->get_allocation().get_y() + previous->get_allocation().get_height())
            << bound[k];
      }
    }
  }
  // Null when the last item is not bound, that is, when the end is out of view.
  Gtk::Widget* lastRow() { return view->rowForIndex(model->count() - 1); }

  std::shared_ptr<VectorListModel<int>> model;
  VirtualList* view = nullptr;
  ShownListWindow shown;
};

TEST(VirtualListMeasuredWidget, ALongListOpensAtItsEndWithMeasuredRowsAndFollowsItWhileItGrows) {
  MeasuredHarness h(300);
  auto adjustment = h.adjustment();
  // The largest scroll value is the content height less the page, so equality means the list
  // opened at its very end.
  EXPECT_DOUBLE_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_NE(h.lastRow(), nullptr);
  EXPECT_EQ(h.lastRow()->get_allocation().get_y() + h.lastRow()->get_allocation().get_height(), 400);
  h.expectPlaced();

  // New rows at the end keep the end in view.
  h.model->append({300, 301});
  h.settle();
  ASSERT_NE(h.lastRow(), nullptr);
  EXPECT_EQ(h.lastRow()->get_allocation().get_y() + h.lastRow()->get_allocation().get_height(), 400);
  h.expectPlaced();

  // Scrolled away from the end, a new row leaves the rows in view where they are.
  adjustment->set_value(adjustment->get_value() - 1000);
  h.settle();
  const auto bound = h.view->boundIndices();
  ASSERT_FALSE(bound.empty());
  // A row from the middle of the view stays bound through small changes at the edges, which makes
  // it a steady mark.
  const std::size_t tracked = bound[bound.size() / 2];
  const int y = h.view->rowForIndex(tracked)->get_allocation().get_y();
  h.model->append({302});
  h.settle();
  ASSERT_NE(h.view->rowForIndex(tracked), nullptr);
  EXPECT_EQ(h.view->rowForIndex(tracked)->get_allocation().get_y(), y);
}

TEST(VirtualListMeasuredWidget, RowsMeasuredAboveTheViewWhileScrollingUpDoNotMoveTheRowsInView) {
  MeasuredHarness h(300);
  auto adjustment = h.adjustment();
  for (int step = 0; step < 8; ++step) {
    const auto bound = h.view->boundIndices();
    ASSERT_FALSE(bound.empty());
    const std::size_t tracked = bound[bound.size() / 2];
    const int y = h.view->rowForIndex(tracked)->get_allocation().get_y();
    adjustment->set_value(adjustment->get_value() - 100);
    h.settle();
    ASSERT_NE(h.view->rowForIndex(tracked), nullptr) << step;
    // Rows entering above turn out taller or shorter than assumed, and the list must absorb the
    // difference in its scroll offset: a scroll of 100 moves the tracked row by exactly 100.
    EXPECT_EQ(h.view->rowForIndex(tracked)->get_allocation().get_y(), y + 100) << step;
    h.expectPlaced();
  }

  // Once every row was measured the extent is their sum, and the first row sits at the top.
  adjustment->set_value(0);
  h.settle();
  // Steps of 300 are shorter than the 400 pixel page, so no row is skipped. The pass limit only
  // keeps a wrong extent from looping on; 60 steps cover 18000 pixels.
  for (int pass = 0; pass < 60 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper(); ++pass) {
    adjustment->set_value(adjustment->get_value() + 300);
    h.settle();
  }
  double sum = 0;
  // Each run of five ids adds 20 + 35 + 50 + 65 + 80 = 250, so 300 rows make 15000.
  for (int id = 0; id < 300; ++id) sum += measuredRowHeight(id);
  EXPECT_DOUBLE_EQ(adjustment->get_upper(), sum);
  adjustment->set_value(0);
  h.settle();
  ASSERT_NE(h.view->rowForIndex(0), nullptr);
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 0);
}

TEST(VirtualListMeasuredWidget, AShortListSitsAtTheBottomOfTheView) {
  MeasuredHarness h(3);  // 20 + 35 + 50
  ASSERT_NE(h.view->rowForIndex(0), nullptr);
  // The three rows are 105 pixels high together, so anchoring at the end leaves 295 empty pixels
  // above them.
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 400 - 105);
  EXPECT_EQ(h.lastRow()->get_allocation().get_y() + h.lastRow()->get_allocation().get_height(), 400);
  h.expectPlaced();
  // A click lands on the row drawn there.
  EXPECT_EQ(h.view->indexAt(10, 400 - 105 + 5), std::optional<std::size_t>(0));
  // The empty space above the first row belongs to no item.
  EXPECT_EQ(h.view->indexAt(10, 10), std::nullopt);
}

}  // namespace
}  // namespace corvanta::widgets
