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
double topOfKindsRow(std::size_t index) { return static_cast<double>((index + 9) / 10) * 30 + static_cast<double>(index - (index + 9) / 10) * 50; }

class KindsFactory : public RowFactory {
 public:
  Gtk::Widget* createRow() override { return createRowOfKind(-1); }
  Gtk::Widget* createRowOfKind(int kind) override {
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

class KindsHarness {
 public:
  explicit KindsHarness(std::size_t n) {
    std::vector<int> items(n);
    model = std::make_shared<VectorListModel<int>>(items);
    factory = std::make_shared<KindsFactory>();
    view = Gtk::manage(new VirtualList());
    view->setRowKinds(kindOfKindsRow, {30, 50});
    view->setOverscan(0);
    view->setPadding(0, 0, 0, 0);
    view->setModel(model);
    view->setFactory(factory);
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.add(*view);
    window.add(scroller);
    window.set_default_size(300, 400);
    window.show_all();
    corvanta::test::runUntil([&] { return view->get_mapped(); });
    window.get_frame_clock()->signal_paint().connect([this] { ++frames; }, true);
    settle();
  }
  ~KindsHarness() { window.hide(); }
  // Spins until a whole frame (layout and paint) has run after the last change.
  void settle() {
    const int before = frames;
    view->queue_draw();
    corvanta::test::runUntil([&] { return frames > before; });
  }
  void expectPlaced() {
    const double offset = scroller.get_vadjustment()->get_value();
    for (auto index : view->boundIndices()) {
      auto* row = view->rowForIndex(index);
      EXPECT_NEAR(row->get_allocation().get_y(), topOfKindsRow(index) - offset, 1.0) << index;
      EXPECT_EQ(row->get_allocation().get_height(), kindOfKindsRow(index) == 0 ? 30 : 50) << index;
    }
  }

  std::shared_ptr<VectorListModel<int>> model;
  std::shared_ptr<KindsFactory> factory;
  VirtualList* view = nullptr;
  int frames = 0;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

TEST(VirtualListKindsWidget, RowsOfEachKindTakeTheirOwnHeightAndOnlyShowTheirKind) {
  KindsHarness h(1000);
  // 100 headings and 900 items.
  EXPECT_DOUBLE_EQ(h.scroller.get_vadjustment()->get_upper(), 100 * 30 + 900 * 50);
  h.expectPlaced();
  EXPECT_EQ(h.view->boundIndices().front(), 0u);

  for (double value : {4321.0, 20000.0, 150.0, 48000.0 - 400}) {
    h.scroller.get_vadjustment()->set_value(value);
    h.settle();
    h.expectPlaced();
    auto bound = h.view->boundIndices();
    ASSERT_FALSE(bound.empty());
    EXPECT_LE(topOfKindsRow(bound.front()), value);
  }
  // Recycled by kind: never a row per item.
  EXPECT_LE(h.factory->created[0] + h.factory->created[1], 40);
  EXPECT_EQ(h.factory->created[2], 0);

  // The point in the first item after the second heading.
  h.scroller.get_vadjustment()->set_value(0);
  h.settle();
  EXPECT_EQ(h.view->indexAt(10, topOfKindsRow(11) + 5), std::optional<std::size_t>(11));
}

TEST(VirtualListKindsWidget, AppendingRowsExtendsTheBandsWithoutMovingEarlierRows) {
  KindsHarness h(20);
  h.model->append(std::vector<int>(20));
  h.settle();
  EXPECT_DOUBLE_EQ(h.scroller.get_vadjustment()->get_upper(), 4 * 30 + 36 * 50);
  h.view->scrollToIndex(25, ScrollAlign::Start, false);
  h.settle();
  EXPECT_NEAR(h.scroller.get_vadjustment()->get_value(), topOfKindsRow(25), 1.0);
  h.expectPlaced();
}

}  // namespace
}  // namespace corvanta::widgets
