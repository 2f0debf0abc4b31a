#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/widgets/list_model.h"
#include "core/widgets/virtual_grid.h"
#include "core/widgets/virtual_list.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/small_views.h"
#include "tests/support/critical_watch.h"
#include "tests/support/finalized_flag.h"
#include "tests/support/main_loop.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

using Model = VectorListModel<std::string>;

std::vector<std::string> names(std::size_t n, const std::string& prefix = "item ") {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Rows are labels showing the item; counts every call so tests can see what was rebuilt.
class LabelFactory : public RowFactory {
 public:
  explicit LabelFactory(std::shared_ptr<Model> model) : model_(std::move(model)) {}
  Gtk::Widget* createRow() override {
    ++created;
    return new Gtk::Label();
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    ++bound;
    static_cast<Gtk::Label&>(row).set_text(model_->itemAt(index));
  }
  void unbindRow(Gtk::Widget& row) override {
    ++unbound;
    static_cast<Gtk::Label&>(row).set_text("");
  }
  std::string accessibleName(std::size_t index) const override { return "row " + model_->itemAt(index); }

  int created = 0, bound = 0, unbound = 0;

 private:
  std::shared_ptr<Model> model_;
};

template <typename View>
class ViewHarness {
 public:
  explicit ViewHarness(std::size_t n, int width = 320, int height = 500) : model(std::make_shared<Model>(names(n))) {
    factory = std::make_shared<LabelFactory>(model);
    view = Gtk::manage(new View());
    view->setModel(model);
    view->setFactory(factory);
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.add(*view);
    window.add(scroller);
    window.set_default_size(width, height);
  }
  ~ViewHarness() { window.hide(); }

  void show() {
    window.show_all();
    corvanta::test::runUntil([&] { return view->get_mapped(); });
    auto clock = window.get_frame_clock();
    clock->signal_paint().connect([this] { ++frames; }, true);
    settle();
  }
  // Spins until a whole frame (layout and paint) has run after the last change.
  void settle() {
    const int before = frames;
    view->queue_draw();
    corvanta::test::runUntil([&] { return frames > before; });
  }
  Glib::RefPtr<Gtk::Adjustment> vadj() { return scroller.get_vadjustment(); }

  // Every row that has an index shows that index's item, sits at its place and is shown.
  void expectRowsMatchModel(double rowStride) {
    for (auto index : view->boundIndices()) {
      auto* label = static_cast<Gtk::Label*>(view->rowForIndex(index));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->get_text(), model->itemAt(index)) << "row of index " << index;
      EXPECT_TRUE(label->get_child_visible());
      if (rowStride > 0) {
        EXPECT_NEAR(label->get_allocation().get_y(), index * rowStride - vadj()->get_value(), 1.0) << index;
      }
    }
  }

  std::shared_ptr<Model> model;
  std::shared_ptr<LabelFactory> factory;
  View* view = nullptr;
  int frames = 0;
  Gtk::ScrolledWindow scroller;
  Gtk::Window window;
};

void sendKey(Gtk::Widget& widget, guint keyval, guint state = 0) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

TEST(VirtualListWidget, CreatesRowsOnlyForTheViewAndRecyclesThemOnFastScrolling) {
  ViewHarness<VirtualList> h(100'000);
  h.view->setRowHeight(50);
  h.view->setOverscan(100);
  h.show();

  // 500 px of view plus 100 px above and below at 50 px a row: 12 to 15 rows, not 100,000.
  EXPECT_EQ(h.factory->created, 12);
  const int created = 15;
  EXPECT_EQ(h.view->boundIndices().front(), 0u);
  h.expectRowsMatchModel(50);

  // Many jumps within one frame, then one settled frame: rows are reused, never stale.
  for (double value : {120.0, 90'000.0, 2'500'000.0, 25.0, 4'999'500.0, 1'234'567.0}) h.vadj()->set_value(value);
  h.settle();
  EXPECT_LE(h.factory->created, created);
  EXPECT_EQ(h.view->boundIndices().front(), (1'234'567 - 100) / 50);
  h.expectRowsMatchModel(50);

  // Scrolling to the very end binds the last item.
  h.vadj()->set_value(h.vadj()->get_upper());
  h.settle();
  EXPECT_EQ(h.view->boundIndices().back(), 99'999u);
  h.expectRowsMatchModel(50);
  EXPECT_LE(h.factory->created, created);
}

TEST(VirtualListWidget, ScrollsLeaveTheScrollbarAloneAndANewCountSetsItOnce) {
  // Each "changed" of the adjustment makes the scrollbar ask for a layout: one inside the view's own
  // layout would be a second layout in the same frame.
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  h.show();
  int changed = 0;
  h.vadj()->signal_changed().connect([&] { ++changed; });

  h.vadj()->set_value(5'000);
  h.settle();
  EXPECT_EQ(changed, 0);

  h.model->insert(0, names(10, "new "));
  h.settle();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(h.vadj()->get_upper(), 1'010 * 50);
  h.expectRowsMatchModel(50);
}

TEST(VirtualListWidget, ModelChangesRebindOnlyWhatChanged) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  h.view->setOverscan(0);
  h.show();
  h.vadj()->set_value(5'000);  // items 100..109 in view
  h.settle();
  const auto window = h.view->boundIndices();
  ASSERT_EQ(window.front(), 100u);
  const int created = h.factory->created;

  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    int binds;  // bind calls the change may cost
  };
  const std::vector<Case> cases = {
      {"insert one in view", [](Model& m) { m.insert(104, {"new"}); }, 1},
      {"insert many below the view", [](Model& m) { m.insert(300, names(20, "below ")); }, 0},
      {"remove one in view", [](Model& m) { m.remove(102, 1); }, 1},
      // 100 and 101 go; 102 and 103 move above the view; 106..109 come in.
      {"remove a range across the top edge", [](Model& m) { m.remove(98, 4); }, 4},
      {"update three in view", [](Model& m) {
         m.update(101, "u1");
         m.update(102, "u2");
         m.update(103, "u3");
       }, 3},
      {"update outside the view", [](Model& m) { m.update(500, "far"); }, 0},
      {"move within the view", [](Model& m) { m.move(101, 105, 2); }, 0},
      {"move from far away into the view", [](Model& m) { m.move(700, 105, 1); }, 1},
      {"append at the end", [](Model& m) { m.append(names(5, "tail ")); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = h.factory->bound;
    c.change(*h.model);
    h.settle();
    EXPECT_EQ(h.factory->bound - before, c.binds);
    EXPECT_EQ(h.factory->created, created);
    h.expectRowsMatchModel(50);
  }

  // The cursor on a removed item moves to the item that takes its place.
  h.view->setCursor(105, false);
  h.model->remove(104, 3);
  EXPECT_EQ(h.view->cursor(), 104u);
  h.view->setCursor(110, false);
  h.model->insert(0, {"first"});
  EXPECT_EQ(h.view->cursor(), 111u);

  const int before = h.factory->bound;
  h.model->reset(names(30, "fresh "));
  h.settle();
  EXPECT_EQ(h.factory->bound - before, static_cast<int>(h.view->boundIndices().size()));
  h.expectRowsMatchModel(50);

  h.model->reset({});
  corvanta::test::runUntil([&] { return h.view->boundIndices().empty(); });
  EXPECT_TRUE(h.view->boundIndices().empty());
}

TEST(VirtualListWidget, KeyboardMovesTheCursorAndKeepsItInView) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  h.show();
  h.view->grab_focus();
  ASSERT_TRUE(h.view->is_focus());
  EXPECT_EQ(h.view->cursor(), 0u);

  std::vector<std::size_t> activated;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::vector<std::size_t> toggled;
  h.view->signalActivated().connect([&](std::size_t i) { activated.push_back(i); });
  h.view->signalRangeRequested().connect([&](std::size_t a, std::size_t b) { ranges.emplace_back(a, b); });
  h.view->signalToggleRequested().connect([&](std::size_t i) { toggled.push_back(i); });

  auto inView = [&](std::size_t index) {
    const double top = index * 50.0, value = h.vadj()->get_value();
    return top >= value - 0.5 && top + 50 <= value + h.vadj()->get_page_size() + 0.5;
  };
  const std::size_t page = static_cast<std::size_t>(h.vadj()->get_page_size() / 50);

  struct Step {
    guint key;
    std::size_t cursor;
  };
  const std::vector<Step> steps = {
      {GDK_KEY_Down, 1},        {GDK_KEY_Down, 2},         {GDK_KEY_Up, 1},   {GDK_KEY_Page_Down, 1 + page},
      {GDK_KEY_Page_Up, 1},     {GDK_KEY_Up, 0},           {GDK_KEY_Up, 0},   {GDK_KEY_End, 999},
      {GDK_KEY_Down, 999},      {GDK_KEY_Page_Up, 999 - page}, {GDK_KEY_Home, 0},
  };
  for (const auto& step : steps) {
    sendKey(*h.view, step.key);
    h.settle();
    ASSERT_EQ(h.view->cursor(), step.cursor) << gdk_keyval_name(step.key);
    EXPECT_TRUE(inView(step.cursor)) << gdk_keyval_name(step.key);
    auto* row = h.view->rowForIndex(step.cursor);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->get_style_context()->has_class("cursor"));
  }
  // Only one row carries the cursor.
  int cursorRows = 0;
  for (auto i : h.view->boundIndices()) cursorRows += h.view->rowForIndex(i)->get_style_context()->has_class("cursor");
  EXPECT_EQ(cursorRows, 1);

  sendKey(*h.view, GDK_KEY_Return);
  sendKey(*h.view, GDK_KEY_Down, GDK_SHIFT_MASK);
  sendKey(*h.view, GDK_KEY_Down, GDK_SHIFT_MASK);
  sendKey(*h.view, GDK_KEY_space, GDK_CONTROL_MASK);
  EXPECT_EQ(activated, (std::vector<std::size_t>{0}));
  EXPECT_EQ(ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {0, 2}}));
  EXPECT_EQ(toggled, (std::vector<std::size_t>{2}));
}

void sendClick(Gtk::Widget& widget, double x, double y, guint state = 0, guint button = GDK_BUTTON_PRIMARY) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (auto type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.state = state | (type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0);
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST(VirtualListWidget, ClicksActivateToggleOrExtendFromTheAnchor) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  h.show();
  h.vadj()->set_value(1'000);  // item 20 at the top
  h.settle();
  std::vector<std::string> events;
  h.view->signalActivated().connect([&](std::size_t i) { events.push_back("activate " + std::to_string(i)); });
  h.view->signalToggleRequested().connect([&](std::size_t i) { events.push_back("toggle " + std::to_string(i)); });
  h.view->signalRangeRequested().connect(
      [&](std::size_t a, std::size_t b) { events.push_back("range " + std::to_string(a) + "-" + std::to_string(b)); });

  sendClick(*h.view, 10, 125);  // third row in view
  sendClick(*h.view, 10, 275, GDK_CONTROL_MASK);
  sendClick(*h.view, 10, 25, GDK_SHIFT_MASK);
  EXPECT_EQ(events, (std::vector<std::string>{"activate 22", "toggle 25", "range 25-20"}));
  EXPECT_EQ(h.view->cursor(), 20u);
}

TEST(VirtualListWidget, SecondaryClickAndContextMenuKeysReachTheLongPress) {
  ViewHarness<VirtualList> h(100);
  h.view->setRowHeight(50);
  h.show();
  std::vector<std::string> events;
  h.view->signalActivated().connect([&](std::size_t i) { events.push_back("activate " + std::to_string(i)); });
  h.view->signalLongPressed().connect([&](std::size_t i) { events.push_back("long " + std::to_string(i)); });

  sendClick(*h.view, 10, 125, 0, GDK_BUTTON_SECONDARY);
  EXPECT_EQ(h.view->cursor(), 2u);
  sendKey(*h.view, GDK_KEY_Down);
  sendKey(*h.view, GDK_KEY_Menu);
  sendKey(*h.view, GDK_KEY_F10);  // F10 alone is the window's menu key, not the row's
  sendKey(*h.view, GDK_KEY_F10, GDK_SHIFT_MASK);
  sendKey(*h.view, GDK_KEY_Return);
  EXPECT_EQ(events, (std::vector<std::string>{"long 2", "long 3", "long 3", "activate 3"}));
}

TEST(VirtualListWidget, HeaderScrollsWithTheRowsAndTakesNoRowGestures) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  auto* header = Gtk::make_managed<Gtk::Button>("Header");
  header->set_size_request(-1, 80);
  h.view->setHeader(header);
  h.show();
  std::vector<std::size_t> activated;
  h.view->signalActivated().connect([&](std::size_t i) { activated.push_back(i); });

  EXPECT_EQ(header->get_allocation().get_y(), 0);
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 80);
  EXPECT_FALSE(h.view->indexAt(10, 40).has_value());
  EXPECT_EQ(h.view->indexAt(10, 85), 0u);
  EXPECT_DOUBLE_EQ(h.vadj()->get_upper(), 80 + 1'000 * 50);

  h.vadj()->set_value(100);
  h.settle();
  EXPECT_EQ(header->get_allocation().get_y(), -100);
  EXPECT_EQ(h.view->rowForIndex(1)->get_allocation().get_y(), 30);
  sendClick(*h.view, 10, 35);
  EXPECT_EQ(activated, std::vector<std::size_t>{1});

  // Tab from before the view reaches the header's control first; Shift+Tab from the list too.
  h.vadj()->set_value(0);
  h.settle();
  h.window.unset_focus();
  EXPECT_TRUE(h.view->child_focus(Gtk::DIR_TAB_FORWARD));
  EXPECT_TRUE(header->is_focus());
  h.view->grab_focus();
  EXPECT_TRUE(h.view->child_focus(Gtk::DIR_TAB_BACKWARD));
  EXPECT_TRUE(header->is_focus());

  h.view->setHeader(nullptr);
  h.settle();
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 0);
}

// What the list lets go of is freed, not only taken out: a replaced header, the rows of a factory
// given way to, and the rest with the list itself.
TEST(VirtualListWidget, ReplacedHeaderOldRowsAndTheListsPartsAreFreed) {
  ViewHarness<VirtualList> h(100);
  h.view->setRowHeight(50);
  auto* header = Gtk::make_managed<Gtk::Label>("header");
  h.view->setHeader(header);
  h.show();
  auto flagsOfRows = [&] {
    std::vector<std::shared_ptr<const bool>> flags;
    for (auto index : h.view->boundIndices())
      flags.push_back(corvanta::test::finalizedFlag(*h.view->rowForIndex(index)));
    return flags;
  };
  auto allFreed = [](const std::vector<std::shared_ptr<const bool>>& flags) {
    return std::all_of(flags.begin(), flags.end(), [](const auto& flag) { return *flag; });
  };
  const auto firstRows = flagsOfRows();
  ASSERT_FALSE(firstRows.empty());
  const auto headerFreed = corvanta::test::finalizedFlag(*header);
  auto* footer = Gtk::make_managed<Gtk::Label>("footer");
  const auto footerFreed = corvanta::test::finalizedFlag(*footer);
  h.view->setFooter(footer);
  auto* next = Gtk::make_managed<Gtk::Label>("next header");
  const auto nextFreed = corvanta::test::finalizedFlag(*next);
  h.view->setHeader(next);
  h.view->setFactory(std::make_shared<LabelFactory>(h.model));
  h.settle();
  EXPECT_TRUE(corvanta::test::runUntil([&] { return *headerFreed && allFreed(firstRows); }));
  const auto secondRows = flagsOfRows();
  ASSERT_FALSE(secondRows.empty());
  EXPECT_FALSE(allFreed(secondRows));

  gtk_widget_destroy(h.view->Gtk::Widget::gobj());
  EXPECT_TRUE(corvanta::test::runUntil([&] { return *nextFreed && *footerFreed && allFreed(secondRows); }));
}

// Rows that keep their size and paint what they are bound to, as the app's rows do (a label would
// ask for a new layout of the whole view on every bind).
class PaintedRows : public RowFactory {
 public:
  Gtk::Widget* createRow() override { return new Gtk::DrawingArea(); }
  void bindRow(Gtk::Widget& row, std::size_t) override { row.queue_draw(); }
};

// A model change paints the rows again, not a header it left as it was; a header that changes with
// it is laid out and painted anew, and the rows move under it.
// It counts paints: another program's window coming or going over it would add some, so it runs on a
// display of its own (see tests/CMakeLists.txt).
// The window's pixels over `area` (window coordinates) as the display shows them after a frame.
Glib::RefPtr<Gdk::Pixbuf> shownPixels(Gtk::Window& window, const Gdk::Rectangle& area) {
  gdk_display_sync(gdk_display_get_default());
  return Glib::wrap(gdk_pixbuf_get_from_window(window.get_window()->gobj(), area.get_x(), area.get_y(),
                                               area.get_width(), area.get_height()));
}

bool samePixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b) {
  if (!a || !b || a->get_byte_length() != b->get_byte_length()) return false;
  return std::equal(a->get_pixels(), a->get_pixels() + a->get_byte_length(), b->get_pixels());
}

// What a reader is told of a list: its own name and role throughout, and the row its cursor stands for
// as its focused descendant.
struct ListReading {
  explicit ListReading(Gtk::Widget& view) : list(gtk_widget_get_accessible(view.gobj())) {
    g_signal_connect(list, "active-descendant-changed", G_CALLBACK(+[](AtkObject*, gpointer row, gpointer self) {
                       static_cast<ListReading*>(self)->descendants.push_back(ATK_OBJECT(row));
                     }),
                     this);
  }
  ~ListReading() { g_signal_handlers_disconnect_by_data(list, this); }
  std::string name() const {
    const char* name = atk_object_get_name(list);
    return name ? name : "";
  }
  // The row last reported, when it is `row`'s accessible, says "focused" and the list is as it was.
  testing::AssertionResult standsFor(Gtk::Widget* row, const std::string& listName) const {
    if (name() != listName) return testing::AssertionFailure() << "the list reads " << name();
    if (atk_object_get_role(list) != ATK_ROLE_LIST) return testing::AssertionFailure() << "the list is no list";
    if (descendants.empty() || !row || descendants.back() != gtk_widget_get_accessible(row->gobj()))
      return testing::AssertionFailure() << "another focused descendant";
    return focused(row) ? testing::AssertionSuccess() : testing::AssertionFailure() << "the row says no focus";
  }
  static bool focused(Gtk::Widget* row) {
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(row->gobj()));
    const bool focused = atk_state_set_contains_state(states, ATK_STATE_FOCUSED);
    g_object_unref(states);
    return focused;
  }

  AtkObject* list;
  std::vector<AtkObject*> descendants;
};

TEST(VirtualListWidget, AsATabStopItKeepsItsNameAndRingsItsCursorRow) {
  // Moves the keyboard's focus and reads the display back: on a display of its own.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  answerDefunctWhenWidgetIsGone();  // as the program reads states
  ViewHarness<VirtualList> h(50);
  h.view->setRowHeight(40);
  h.view->setListName("Numbers");
  // A control before and after the list, as on a page.
  auto* before = Gtk::make_managed<Gtk::Button>("Before");
  auto* after = Gtk::make_managed<Gtk::Button>("After");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  h.window.remove();
  column->pack_start(*before, false, false);
  column->pack_start(h.scroller, true, true);
  column->pack_start(*after, false, false);
  h.window.add(*column);
  h.show();
  ASSERT_TRUE(corvanta::test::holdKeyboard(h.window));
  ListReading reading(*h.view);
  before->grab_focus();
  h.settle();
  auto press = [&](bool backward) {
    const guint16 code = corvanta::test::keycodeOf(GDK_KEY_Tab);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(h.window, type, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, code,
                                   backward ? GDK_SHIFT_MASK : 0);
    h.settle();
    return h.window.get_focus();
  };
  auto cursorRow = [&] {
    Gtk::Widget* row = h.view->rowForIndex(h.view->cursor().value_or(0));
    int x = 0, y = 0;
    row->translate_coordinates(h.window, 0, 0, x, y);
    return Gdk::Rectangle(x, y, row->get_allocated_width(), row->get_allocated_height());
  };

  // Tab reaches the list, which keeps its name and stands for the row its cursor is on, ringed.
  ASSERT_EQ(press(false), h.view);
  EXPECT_TRUE(h.view->has_visible_focus());
  EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(0), "Numbers"));
  // The cursor moves: the focused descendant and the ring follow it, the list's name stays.
  corvanta::test::sendKey(h.window, GDK_KEY_Down);
  h.settle();
  EXPECT_EQ(h.view->cursor(), std::optional<std::size_t>(1));
  EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(1), "Numbers"));
  EXPECT_FALSE(ListReading::focused(h.view->rowForIndex(0)));
  // On to the next control: the list is no longer focused, and its row shows no ring.
  ASSERT_EQ(press(false), after);
  const auto plain = shownPixels(h.window, cursorRow());
  EXPECT_FALSE(ListReading::focused(h.view->rowForIndex(1)));
  EXPECT_EQ(reading.name(), "Numbers");
  ASSERT_EQ(press(true), h.view);
  EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(1), "Numbers"));
  EXPECT_FALSE(samePixels(shownPixels(h.window, cursorRow()), plain)) << "no ring around the cursor row";
  ASSERT_EQ(press(true), before);
}

// A reader that only listens, as the accessibility bridge does through hooks on every object, and
// asks the list nothing: it still hears which row the cursor stands on.
TEST(VirtualListWidget, AReaderThatOnlyListensHearsTheCursorRow) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  answerDefunctWhenWidgetIsGone();
  ViewHarness<VirtualList> h(20);
  h.view->setRowHeight(40);
  h.view->setListName("Numbers");
  auto* before = Gtk::make_managed<Gtk::Button>("Before");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  h.window.remove();
  column->pack_start(*before, false, false);
  column->pack_start(h.scroller, true, true);
  h.window.add(*column);
  h.show();
  ASSERT_TRUE(corvanta::test::holdKeyboard(h.window));
  static std::vector<std::pair<AtkObject*, AtkObject*>> heard;
  heard.clear();
  const guint listener = atk_add_global_event_listener(
      +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
        if (count >= 2)
          heard.emplace_back(ATK_OBJECT(g_value_get_object(&values[0])), ATK_OBJECT(g_value_get_pointer(&values[1])));
        return TRUE;
      },
      "Gtk:AtkObject:active-descendant-changed");
  ASSERT_NE(listener, 0u);
  before->grab_focus();
  h.settle();
  const guint16 tab = corvanta::test::keycodeOf(GDK_KEY_Tab);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    corvanta::test::sendKeyEvent(h.window, type, GDK_KEY_Tab, tab, 0);
  h.settle();
  corvanta::test::sendKey(h.window, GDK_KEY_Down);
  h.settle();
  atk_remove_global_event_listener(listener);
  ASSERT_EQ(h.window.get_focus(), h.view);
  ASSERT_FALSE(heard.empty()) << "no focused row was said";
  EXPECT_EQ(heard.back().first, gtk_widget_get_accessible(static_cast<Gtk::Widget*>(h.view)->gobj()));
  EXPECT_EQ(heard.back().second, gtk_widget_get_accessible(h.view->rowForIndex(1)->gobj()));
  EXPECT_TRUE(ListReading::focused(h.view->rowForIndex(1)));
}

// Coming by the keyboard, the list reads its cursor row at once and brings it into view wherever the
// list was scrolled; an empty list is no stop, and the keyboard goes on through its header's controls.
TEST(VirtualListWidget, TheKeyboardArrivesAtTheCursorRowAndPassesAnEmptyList) {
  answerDefunctWhenWidgetIsGone();
  ViewHarness<VirtualList> h(200);
  h.view->setRowHeight(40);
  h.view->setListName("Numbers");
  auto* before = Gtk::make_managed<Gtk::Button>("Before");
  auto* after = Gtk::make_managed<Gtk::Button>("After");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  h.window.remove();
  column->pack_start(*before, false, false);
  column->pack_start(h.scroller, true, true);
  column->pack_start(*after, false, false);
  h.window.add(*column);
  h.show();
  // Other windows may share the display, which runs no window manager: the window is told it has
  // the focus, as a desktop would.
  corvanta::test::tellWindowItHasFocus(h.window);
  ListReading reading(*h.view);
  auto press = [&](bool backward) -> Gtk::Widget* {
    const guint16 code = corvanta::test::keycodeOf(GDK_KEY_Tab);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(h.window, type, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, code,
                                   backward ? GDK_SHIFT_MASK : 0);
    h.settle();
    return h.window.get_focus();
  };
  auto inView = [&](std::size_t index) {
    Gtk::Widget* row = h.view->rowForIndex(index);
    if (!row || !row->get_child_visible()) return false;
    const auto box = row->get_allocation();
    return box.get_y() >= 0 && box.get_y() + box.get_height() <= h.view->get_allocated_height();
  };

  before->grab_focus();
  ASSERT_EQ(press(false), h.view);
  EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(0), "Numbers"));
  h.view->setCursor(3);
  EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(3), "Numbers"));

  // Scrolled far from the cursor while the focus was elsewhere, from either side.
  for (bool backward : {true, false}) {
    SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
    (backward ? after : before)->grab_focus();
    h.vadj()->set_value(h.vadj()->get_upper());
    h.settle();
    ASSERT_FALSE(inView(3));
    ASSERT_EQ(press(backward), h.view);
    EXPECT_EQ(h.view->cursor(), std::optional<std::size_t>(3));
    EXPECT_TRUE(inView(3));
    EXPECT_TRUE(reading.standsFor(h.view->rowForIndex(3), "Numbers"));
  }

  // Empty, the list is passed by, and so is it with a header whose control is a stop.
  h.model->reset({});
  h.settle();
  before->grab_focus();
  EXPECT_EQ(press(false), after);
  EXPECT_EQ(press(true), before);
  auto* browse = Gtk::make_managed<Gtk::Button>("Browse");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header->pack_start(*browse, false, false);
  header->show_all();
  h.view->setHeader(header);
  h.settle();
  EXPECT_EQ(press(false), browse);
  EXPECT_EQ(press(false), after);
  EXPECT_EQ(press(true), browse);
  EXPECT_EQ(press(true), before);
}

// When the list grows shorter under its focused cursor row (the player's bar comes in below it),
// the row stays in view.
TEST(VirtualListWidget, TheFocusedRowStaysInViewWhenTheListGrowsShorter) {
  ViewHarness<VirtualList> h(50, 320, 400);
  h.view->setRowHeight(40);
  h.show();
  corvanta::test::tellWindowItHasFocus(h.window);
  h.view->grab_focus();
  ASSERT_TRUE(h.view->has_focus());
  h.view->setCursor(8);  // near the bottom of the 400-pixel view
  h.settle();
  const auto bottomOf = [&] { return 8 * 40 + 40 - h.vadj()->get_value(); };
  ASSERT_LE(bottomOf(), h.view->get_allocated_height());
  h.window.resize(320, 200);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return h.view->get_allocated_height() <= 200; }));
  h.settle();
  EXPECT_LE(bottomOf(), h.view->get_allocated_height() + 0.5);
  EXPECT_GE(bottomOf() - 40, -0.5);
}

TEST(VirtualListWidget, AModelChangePaintsItsRowsButNotAHeaderThatStayed) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  ViewHarness<VirtualList> h(1'000);
  h.view->setFactory(std::make_shared<PaintedRows>());
  h.view->setRowHeight(50);
  auto* header = Gtk::make_managed<Gtk::Label>("Header");
  header->set_size_request(-1, 80);
  h.view->setHeader(header);
  // A scrollbar that shows or hides lays the whole scrolled window out again: it stays.
  h.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  h.show();
  int headerPaints = 0, rowPaints = 0;
  header->signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return ++headerPaints, false; }, false);
  for (auto index : h.view->boundIndices()) {
    h.view->rowForIndex(index)->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) { return ++rowPaints, false; }, false);
  }
  auto nextFrame = [&] {
    const int before = h.frames;
    ASSERT_TRUE(corvanta::test::runUntil([&] { return h.frames > before; }));
  };
  // What the first frames left to paint is painted first.
  h.settle();
  h.settle();
  headerPaints = rowPaints = 0;

  h.model->reset(names(1'000, "other "));
  nextFrame();
  EXPECT_EQ(headerPaints, 0);
  EXPECT_GT(rowPaints, 0);
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 80);

  header->set_size_request(-1, 120);
  h.model->remove(0, 1);
  nextFrame();
  EXPECT_GT(headerPaints, 0);
  EXPECT_EQ(header->get_allocation().get_height(), 120);
  EXPECT_EQ(h.view->rowForIndex(0)->get_allocation().get_y(), 120);
  EXPECT_EQ(h.view->rowForIndex(1)->get_allocation().get_y(), 170);
}

// A list taken off the screen (its window rebuilt around it) and changed there is laid out when it
// is shown again. Laid out at once, a right-to-left strip in its header that scrolls sideways moved
// its scroll position with no window under its overlay scrollbar, and the toolkit complained.
TEST(VirtualListWidget, AChangeWhileOffTheScreenIsLaidOutWhenShownAgain) {
  ViewHarness<VirtualList> h(100);
  h.view->setRowHeight(50);
  h.view->set_direction(Gtk::TEXT_DIR_RTL);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The program's strip of chips, as the chats overview's header holds one.
  auto* strip = Gtk::make_managed<corvanta::widgets::ChipRail>();
  for (int i = 0; i < 12; ++i) strip->addChip(*Gtk::make_managed<Gtk::Label>("chip " + std::to_string(i)));
  header->pack_start(*strip, false, false);
  header->show_all();
  header->set_direction(Gtk::TEXT_DIR_RTL);
  h.view->setHeader(header);
  h.show();
  // The strip stands scrolled to its far end, as a right-to-left strip starts.
  auto along = strip->get_hadjustment();
  ASSERT_GT(along->get_upper(), along->get_page_size());
  along->set_value(along->get_upper());
  h.settle();

  corvanta::test::CriticalWatch watch;
  h.window.remove();
  Gtk::Window other;
  other.set_default_size(480, 500);
  other.add(h.scroller);
  // The header is wider now: its strip's page grows, which moves a right-to-left strip's position.
  header->set_size_request(420, -1);
  h.model->reset(names(100, "other "));
  EXPECT_EQ(watch.text(), "");

  other.show_all();
  corvanta::test::runUntil([&] { return h.view->get_mapped(); });
  auto* row = static_cast<Gtk::Label*>(h.view->rowForIndex(0));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->get_text(), "other 0");
  corvanta::test::runUntil([&] { return header->get_allocated_width() >= 420; });
  EXPECT_GE(header->get_allocated_width(), 420);
  other.remove();
  h.window.add(h.scroller);
  EXPECT_EQ(watch.text(), "");
}

TEST(VirtualListWidget, TabReachesTheFooterAfterTheRowsAndBringsItIntoView) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  auto* footer = Gtk::make_managed<Gtk::Button>("Retry");
  footer->set_size_request(-1, 40);
  h.view->setFooter(footer);
  h.show();
  h.view->grab_focus();
  EXPECT_TRUE(h.view->child_focus(Gtk::DIR_TAB_FORWARD));
  EXPECT_TRUE(footer->is_focus());
  h.settle();
  EXPECT_DOUBLE_EQ(h.vadj()->get_value(), h.vadj()->get_upper() - h.vadj()->get_page_size());
  // Shift+Tab from after the view enters the footer first.
  h.window.unset_focus();
  h.vadj()->set_value(0);
  EXPECT_TRUE(h.view->child_focus(Gtk::DIR_TAB_BACKWARD));
  EXPECT_TRUE(footer->is_focus());
  EXPECT_DOUBLE_EQ(h.vadj()->get_value(), h.vadj()->get_upper() - h.vadj()->get_page_size());
}

// Rows with a focusable control: the focus must not stay in a row that now shows another item.
class ButtonFactory : public RowFactory {
 public:
  Gtk::Widget* createRow() override { return new Gtk::Button(); }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    static_cast<Gtk::Button&>(row).set_label(std::to_string(index));
  }
};

TEST(VirtualListWidget, FocusLeavesARowWhenItIsRecycledOrRemoved) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  h.view->setFactory(std::make_shared<ButtonFactory>());
  h.show();
  h.view->rowForIndex(2)->grab_focus();
  ASSERT_TRUE(h.view->rowForIndex(2)->is_focus());
  h.vadj()->set_value(20'000);
  h.settle();
  EXPECT_TRUE(h.view->is_focus());

  h.view->rowForIndex(405)->grab_focus();
  h.model->remove(405, 1);
  h.settle();
  EXPECT_TRUE(h.view->is_focus());
}

TEST(VirtualListWidget, NearEndFiresOnScrollsWithinTheThreshold) {
  ViewHarness<VirtualList> h(200);
  h.view->setRowHeight(50);  // 10,000 px of content
  h.show();
  int nearEnd = 0;
  h.view->signalNearEnd().connect([&] { ++nearEnd; });
  const double end = h.vadj()->get_upper() - h.vadj()->get_page_size();

  h.vadj()->set_value(end - 401);
  EXPECT_EQ(nearEnd, 0);
  h.vadj()->set_value(end - 399);
  EXPECT_EQ(nearEnd, 1);
  h.vadj()->set_value(end);  // every scroll inside the threshold notifies again
  EXPECT_EQ(nearEnd, 2);

  // After a page arrives the end moves away; the queue's three-page rule is a threshold too.
  h.model->append(names(100, "page "));
  h.settle();
  h.vadj()->set_value(h.vadj()->get_value() + 1);
  EXPECT_EQ(nearEnd, 2);
  h.view->setNearEndThreshold(3 * h.vadj()->get_page_size());
  h.vadj()->set_value(h.vadj()->get_upper() - 4 * h.vadj()->get_page_size() + 10);
  EXPECT_EQ(nearEnd, 3);
}

TEST(VirtualListWidget, ScrollsToAnIndexWithEachAlignment) {
  ViewHarness<VirtualList> h(1'000, 320, 500);
  h.view->setRowHeight(50);
  // Asked before the first layout: applied once the view knows its size.
  h.view->scrollToIndex(40, ScrollAlign::Start, false);
  h.show();
  const double page = h.vadj()->get_page_size();
  EXPECT_DOUBLE_EQ(h.vadj()->get_value(), 2'000);

  struct Case {
    std::size_t index;
    ScrollAlign align;
    double value;
  };
  const std::vector<Case> cases = {
      {100, ScrollAlign::Start, 5'000},
      {100, ScrollAlign::Center, 5'025 - page / 2},
      {100, ScrollAlign::End, 5'050 - page},
      {101, ScrollAlign::Nearest, 5'100 - page},  // already close below: only what is needed
      {0, ScrollAlign::End, 0},                   // clamped at the start
      {999, ScrollAlign::Start, 50'000 - page},   // and at the end
  };
  for (const auto& c : cases) {
    h.view->scrollToIndex(c.index, c.align, false);
    EXPECT_DOUBLE_EQ(h.vadj()->get_value(), c.value) << c.index;
  }
  // Animated: the value moves over a few frames and lands on the target.
  h.view->scrollToIndex(300, ScrollAlign::Start, true);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return h.vadj()->get_value() == 15'000; }));
  h.settle();
  h.expectRowsMatchModel(50);
}

TEST(VirtualListWidget, SelectionAndAccessibilityFollowTheBoundIndex) {
  ViewHarness<VirtualList> h(1'000);
  h.view->setRowHeight(50);
  std::set<std::size_t> selected = {1, 3, 700};
  h.view->setSelectionPredicate([&](std::size_t i) { return selected.count(i) > 0; });
  h.show();

  auto checkSelection = [&] {
    for (auto i : h.view->boundIndices()) {
      auto* row = h.view->rowForIndex(i);
      EXPECT_EQ(row->get_style_context()->has_class("selected"), selected.count(i) > 0) << i;
      EXPECT_EQ((row->get_state_flags() & Gtk::STATE_FLAG_SELECTED) != 0, selected.count(i) > 0) << i;
    }
  };
  checkSelection();
  selected = {2};
  h.view->refreshSelection();
  checkSelection();
  h.vadj()->set_value(34'000);  // recycled rows pick up the selection of their new index
  h.settle();
  selected = {700, 701};
  h.view->refreshSelection();
  checkSelection();

  // A reader finds the rows among the list's children, each a list item named for its index.
  AtkObject* list = gtk_widget_get_accessible(GTK_WIDGET(h.view->Gtk::Widget::gobj()));
  EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);
  std::size_t read = 0;
  for (int i = 0; i < atk_object_get_n_accessible_children(list); ++i) {
    AtkObject* row = atk_object_ref_accessible_child(list, i);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(row));
    for (auto index : h.view->boundIndices()) {
      if (h.view->rowForIndex(index)->gobj() != widget) continue;
      ++read;
      EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
      EXPECT_STREQ(atk_object_get_name(row), ("row item " + std::to_string(index)).c_str());
    }
    g_object_unref(row);
  }
  EXPECT_EQ(read, h.view->boundIndices().size());
}

TEST(VirtualGridWidget, ColumnCountFollowsTheWidth) {
  VirtualGrid grid;
  grid.setMaxTileWidth(180);
  grid.setSpacing(12, 12);
  const std::vector<std::pair<double, int>> cases = {
      {0, 1}, {100, 1}, {180, 1}, {192, 1}, {193, 2}, {384, 2}, {385, 3}, {1'000, 6}};
  for (auto [width, columns] : cases) EXPECT_EQ(grid.columnsFor(width), columns) << width;
}

TEST(VirtualGridWidget, LaysTilesOutByColumnAndMirrorsThemRightToLeft) {
  for (auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    SCOPED_TRACE(direction == Gtk::TEXT_DIR_RTL ? "rtl" : "ltr");
    ViewHarness<VirtualGrid> h(10'000, 600, 500);
    h.view->setMaxTileWidth(180);
    h.view->setSpacing(12, 12);
    h.view->setAspectRatio(0.88);
    h.view->setPadding(8, 16, 24, 4);  // top, start, bottom, end
    h.view->set_direction(direction);
    h.show();
    const int width = h.view->get_allocated_width();
    const int columns = h.view->columnsFor(width - 20);
    ASSERT_GE(columns, 3);
    const double tile = (width - 20 - 12.0 * (columns - 1)) / columns;
    const double stride = tile / 0.88 + 12;

    for (auto i : h.view->boundIndices()) {
      const auto a = h.view->rowForIndex(i)->get_allocation();
      const double start = 16 + static_cast<double>(i % columns) * (tile + 12);
      const double x = direction == Gtk::TEXT_DIR_RTL ? width - start - tile : start;
      EXPECT_NEAR(a.get_x(), x, 1.0) << i;
      EXPECT_NEAR(a.get_width(), tile, 1.0);
      EXPECT_NEAR(a.get_y(), 8 + static_cast<double>(i / columns) * stride - h.vadj()->get_value(), 1.0) << i;
    }
    // The bottom padding follows the last row.
    const std::size_t rows = (10'000 + columns - 1) / columns;
    EXPECT_NEAR(h.vadj()->get_upper(), 8 + rows * stride - 12 + 24, 1.0);

    // Sideways keys follow the reading direction; up and down move by a row.
    h.view->grab_focus();
    h.view->setCursor(columns + 1);
    sendKey(*h.view, GDK_KEY_Right);
    EXPECT_EQ(h.view->cursor(), direction == Gtk::TEXT_DIR_RTL ? columns : columns + 2u);
    h.view->setCursor(columns + 1);
    sendKey(*h.view, GDK_KEY_Down);
    EXPECT_EQ(h.view->cursor(), 2u * columns + 1);
    sendKey(*h.view, GDK_KEY_Up);
    sendKey(*h.view, GDK_KEY_Up);
    EXPECT_EQ(h.view->cursor(), 1u);

    // A click lands on the tile under the pointer, mirrored or not.
    const auto first = h.view->rowForIndex(0)->get_allocation();
    EXPECT_EQ(h.view->indexAt(first.get_x() + 5, first.get_y() + 5), 0u);
    const auto second = h.view->rowForIndex(1)->get_allocation();
    EXPECT_EQ(h.view->indexAt(second.get_x() + 5, second.get_y() + 5), 1u);

    h.vadj()->set_value(40'000);
    h.settle();
    for (auto i : h.view->boundIndices()) {
      EXPECT_EQ(static_cast<Gtk::Label*>(h.view->rowForIndex(i))->get_text(), h.model->itemAt(i));
    }
  }
}

// The window drawn into an image of its own, so that other windows on the shared test display
// (tests run in parallel) cannot cover it.
Glib::RefPtr<Gdk::Pixbuf> capture(Gtk::Window& window, const std::string& name) {
  const int width = window.get_allocated_width();
  const int height = window.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  surface->flush();
  auto pixbuf = Gdk::Pixbuf::create(surface, 0, 0, width, height);
  if (pixbuf) pixbuf->save(corvanta::test::binaryDir() + "/" + name + ".png", "png");
  return pixbuf;
}

bool pixelIs(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, int x, int y, guint32 rgb) {
  const auto* p = pixbuf->get_pixels() + y * pixbuf->get_rowstride() + x * pixbuf->get_n_channels();
  return p[0] == ((rgb >> 16) & 0xff) && p[1] == ((rgb >> 8) & 0xff) && p[2] == (rgb & 0xff);
}

TEST(VirtualGridWidget, RendersTilesFromTheStartEdge) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".corvanta-grid-tile { background-color: #c03050; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  for (auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    const bool rtl = direction == Gtk::TEXT_DIR_RTL;
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    ViewHarness<VirtualGrid> h(6, 600, 400);  // four columns, a row and a half of tiles
    h.view->setMaxTileWidth(180);
    h.view->setAspectRatio(0.88);
    h.view->set_direction(direction);
    h.show();
    h.settle();
    auto pixbuf = capture(h.window, rtl ? "virtual_grid_widget_test_rtl" : "virtual_grid_widget_test_ltr");
    ASSERT_TRUE(pixbuf);
    const int w = pixbuf->get_width();
    const int secondRowY = h.view->rowForIndex(4)->get_allocation().get_y() + 20;
    EXPECT_TRUE(pixelIs(pixbuf, 10, 20, 0xc03050));
    EXPECT_TRUE(pixelIs(pixbuf, w - 10, 20, 0xc03050));
    // The short second row starts at the reading start.
    EXPECT_EQ(pixelIs(pixbuf, 10, secondRowY, 0xc03050), !rtl);
    EXPECT_EQ(pixelIs(pixbuf, w - 10, secondRowY, 0xc03050), rtl);
  }
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
}

TEST(VirtualListWidget, RendersRows) {
  ViewHarness<VirtualList> h(100'000, 320, 300);
  h.view->setRowHeight(40);
  std::set<std::size_t> selected = {2};
  h.view->setSelectionPredicate([&](std::size_t i) { return selected.count(i) > 0; });
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".corvanta-list-row.selected { background-color: #3050c0; color: white; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  h.show();
  h.settle();
  auto pixbuf = capture(h.window, "virtual_list_widget_test");
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
  ASSERT_TRUE(pixbuf);
  // The selected row (third, y 80..120) is painted with the selection colour from the theme.
  EXPECT_TRUE(pixelIs(pixbuf, 5, 100, 0x3050c0));
  EXPECT_FALSE(pixelIs(pixbuf, 5, 20, 0x3050c0));
}

}  // namespace
}  // namespace corvanta::widgets
