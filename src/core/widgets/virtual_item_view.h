#pragma once

#include <gtkmm/container.h>
#include <gtkmm/scrollable.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/widgets/list_model.h"

struct _AtkObject;

namespace Gtk {
class Adjustment;
class GestureMultiPress;
class GestureLongPress;
}  // namespace Gtk

namespace corvanta::widgets {

// Screens supply their rows through a factory. A row widget is created once and then bound
// to many indices as the view scrolls, so `bindRow` must set every piece of state the row
// shows and `unbindRow` must drop whatever it holds for the old index (handlers, images).
class RowFactory {
 public:
  virtual ~RowFactory() = default;
  // A new, unparented row; the view takes ownership.
  virtual Gtk::Widget* createRow() = 0;
  // A new row of one kind, for lists with row kinds (VirtualList::setRowKinds); a row is only ever
  // bound to indices of its own kind.
  virtual Gtk::Widget* createRowOfKind(int kind) {
    (void)kind;
    return createRow();
  }
  virtual void bindRow(Gtk::Widget& row, std::size_t index) = 0;
  virtual void unbindRow(Gtk::Widget& row) { (void)row; }
  // The name assistive technologies read for the row at `index`; empty leaves the row's own.
  virtual std::string accessibleName(std::size_t index) const {
    (void)index;
    return {};
  }
  // What assistive technologies read under the name: the lines the bound `row` shows under its
  // title. Empty leaves the row's own.
  virtual std::string accessibleDescription(Gtk::Widget& row, std::size_t index) const {
    (void)row;
    (void)index;
    return {};
  }
};

enum class ScrollAlign { Start, Center, End, Nearest };

// The engine behind VirtualList and VirtualGrid: a scrollable container (put it in a
// Gtk::ScrolledWindow) that keeps widgets only for the items in view plus a margin, lays
// them out in cells of one size, and rebinds them as the view scrolls or the model changes.
//
// Selection belongs to the screen (it is keyed by item identity, not by index): the view asks
// `isSelected` when it binds a row and reports the gestures that change a selection.
//
// Rows carry the style classes "corvanta-list-row" (list) or "corvanta-grid-tile" (grid),
// "selected" while selected and "cursor" on the keyboard cursor; the view carries
// "corvanta-list" or "corvanta-grid". Its CSS padding (or setPadding) is kept around the cells.
// Scrollable comes first so that its interface is part of the type before the instance exists.
class VirtualItemView : public Gtk::Scrollable, public Gtk::Container {
 public:
  ~VirtualItemView() override;

  void setModel(std::shared_ptr<ListModel> model);
  void setFactory(std::shared_ptr<RowFactory> factory);
  const std::shared_ptr<ListModel>& model() const { return model_; }

  // Space kept around the cells inside the scrolled area, by reading direction; it replaces
  // the view's CSS padding.
  void setPadding(int top, int start, int bottom, int end);

  // A widget above the first cell that scrolls with the rows (a header, a notice, an empty-state
  // block), inside the side padding; null removes it. The view takes ownership.
  void setHeader(Gtk::Widget* header);
  Gtk::Widget* header() const { return header_; }
  // A widget after the last row inside the scrolled extent (a paging footer, trailing blocks), so the
  // near-end test counts it; null removes it. The view takes ownership.
  void setFooter(Gtk::Widget* footer);
  Gtk::Widget* footer() const { return footer_; }

  // Extra pixels above and below the viewport for which rows are kept ready.
  void setOverscan(int pixels);
  int overscan() const { return overscan_; }
  // "Near the end" fires on every scroll that leaves less than this many pixels after the viewport.
  void setNearEndThreshold(double pixels) { nearEndThreshold_ = pixels; }

  // The keyboard cursor (also moved by clicks); none while the model is empty.
  std::optional<std::size_t> cursor() const { return cursor_; }
  void setCursor(std::size_t index, bool scrollToIt = true);
  // The rows the cursor may stand on; the keys pass over the others (a section's heading), which
  // never hold it. Every row when unset.
  void setCursorRows(std::function<bool(std::size_t)> takesCursor) { takesCursor_ = std::move(takesCursor); }

  // Scrolls so that the item sits at the given place in the viewport; animated unless
  // animations are off in the settings or `animate` is false.
  void scrollToIndex(std::size_t index, ScrollAlign align = ScrollAlign::Nearest, bool animate = true);

  // The screen's selection: asked on every bind and by refreshSelection().
  void setSelectionPredicate(std::function<bool(std::size_t)> isSelected);
  // Re-reads the selection for the rows in view (after the screen's selection changed).
  void refreshSelection();

  // What assistive technology calls the view itself ("Favorites", "Queue"). The view keeps this name
  // and its role while its cursor moves: the row under the cursor is its focused descendant.
  void setListName(const std::string& name);
  const std::string& listName() const { return listName_; }

  // Rows asked to redraw their content: rebinds the rows in view that show indices in range.
  void rebind(std::size_t position, std::size_t count);

  // The items that have a row at the moment, and that row (null when the index has none).
  std::vector<std::size_t> boundIndices() const;
  Gtk::Widget* rowForIndex(std::size_t index) const;
  // The item under a point in the view's coordinates.
  std::optional<std::size_t> indexAt(double x, double y) const;

  // Counters for tests and benchmarks: rows created and bind calls since construction.
  std::size_t rowsCreated() const { return rowsCreated_; }
  std::size_t rowsBound() const { return rowsBound_; }

  // Activation: a click without modifiers, Enter or Space on the cursor.
  sigc::signal<void(std::size_t)>& signalActivated() { return activated_; }
  // Ctrl+click or Ctrl+Space: toggle one item in the screen's selection.
  sigc::signal<void(std::size_t)>& signalToggleRequested() { return toggleRequested_; }
  // Shift+click or Shift+movement: select from the anchor to the index (both included).
  sigc::signal<void(std::size_t, std::size_t)>& signalRangeRequested() { return rangeRequested_; }
  // A long press, which starts a selection on touch screens; also a secondary click on a row,
  // and Menu or Shift+F10 on the cursor.
  sigc::signal<void(std::size_t)>& signalLongPressed() { return longPressed_; }
  sigc::signal<void(std::size_t)>& signalCursorChanged() { return cursorChanged_; }
  // Emitted on every scroll that leaves less than the threshold after the viewport.
  sigc::signal<void()>& signalNearEnd() { return nearEnd_; }

 protected:
  // How the cells are laid out at a given content width (padding already taken off).
  struct Geometry {
    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    double columnSpacing = 0;
    double rowSpacing = 0;
  };

  // The most derived class names the GType: it constructs the virtual Glib::ObjectBase base
  // itself, with the same name it passes here.
  VirtualItemView(const char* typeName, const char* viewClass, const char* rowClass);
  virtual Geometry geometryFor(double contentWidth) const = 0;
  // Re-lays out after a change of the subclass's geometry settings.
  void geometryChanged();

  // Rows of their own heights, one item per row; without it every row is a cell of the geometry.
  class RowBands {
   public:
    virtual ~RowBands() = default;
    virtual int kind(std::size_t index) const = 0;
    // Offset of the row from the first row's top, and its height.
    virtual double top(std::size_t index) const = 0;
    virtual double height(std::size_t index) const = 0;
    // The row whose band (the row and the spacing after it) holds the offset; the count when past the end.
    virtual std::size_t rowAt(double offset) const = 0;
    // From the first row's top to the last row's bottom.
    virtual double extent() const = 0;
  };
  virtual const RowBands* rowBands() const { return nullptr; }
  // Called before the view reacts to a change of the model.
  virtual void modelChanging() {}
  // Called on every bind of a row and for the bound rows when the content width changes: a view of
  // measured rows records the row's height at `width` and returns how much its band changed.
  virtual double measureRow(Gtk::Widget& row, std::size_t index, double width) {
    (void)row;
    (void)index;
    (void)width;
    return 0;
  }
  // Rows measured by measureRow (of their own heights at the view's width).
  virtual bool measuresRows() const { return false; }
  // An end-anchored view starts at its end and follows it as the content grows, until the user
  // scrolls away; content shorter than the viewport sits at the bottom.
  void setEndAnchored(bool anchored);

  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_grab_focus() override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  void on_direction_changed(Gtk::TextDirection previous) override;
  void on_parent_changed(Gtk::Widget* previous) override;
  void on_set_focus_child(Gtk::Widget* child) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  struct Slot {
    Gtk::Widget* widget = nullptr;
    std::optional<std::size_t> index;
    int kind = 0;
    // The row's accessible was made and described for a reader; the states it was last given.
    bool described = false;
    bool saidFocused = false, saidSelected = false;
  };

  void onModelChanged(const ListChange& change);
  void onAdjustmentPropertyChanged();
  void onScrolled();
  void configureAdjustments();
  static void configureIfChanged(const Glib::RefPtr<Gtk::Adjustment>& adjustment, double value, double upper, double step, double pageStep,
                                 double page);
  // Binds rows for the items in view plus the overscan and frees the rest.
  void updateWindow();
  // updateWindow until measured rows stop changing the bands, keeping the end or the rows in view.
  void settleWindow();
  // The space above the header that puts short content of an end-anchored view at the bottom.
  double endSlack() const;
  void unbindSlot(Slot& slot);
  void bindSlot(Slot& slot, std::size_t index);
  void applyRowState(Slot& slot);
  void destroyRows();
  void positionRows();
  // Queues a draw of the view but for the header's band.
  void queueDrawBesideHeader();
  void moveCursor(long delta, bool extend);
  void moveCursorTo(std::size_t index, bool extend);
  void ensureCursor();
  bool takesCursor(std::size_t index) const { return !takesCursor_ || takesCursor_(index); }
  // The row nearest `index` that takes the cursor, looking first on its `step` (+1 or -1) side.
  std::optional<std::size_t> cursorRowNear(std::size_t index, long step) const;
  // All rows get their accessibles described only once a reader has asked the view's accessible
  // something; before that only the cursor row's, as the cursor reaches it.
  void accessibleAsked(_AtkObject* child);
  // The row's role, name and states for a reader; made first when `make`, else only if made before.
  void describeRow(Slot& slot, bool make);
  // Tells a reader which row the cursor stands for while the view holds the keyboard: that row says
  // "focused", and the view reports it as its active descendant when it changes (always if `again`).
  void announceCursor(bool again = false);
  Slot* slotOf(const GtkWidget* widget);
  // Scrolls the cursor row into view (the view is taking the keyboard there).
  void revealCursor();
  // The ring around the cursor row while the view shows the keyboard's focus.
  void paintCursorRing(const Cairo::RefPtr<Cairo::Context>& cr);
  // Gives the focus to the cursor row's controls (its last first going backward); false without any.
  bool focusCursorRow(Gtk::DirectionType direction);
  // Gives the focus to the footer's controls and scrolls them into view; false without any.
  bool focusFooter(Gtk::DirectionType direction);
  // Whether the event being handled went to a button inside a row.
  bool startsOnControl();
  // The shown button of a row under (x, y), in the view's coordinates; null without one.
  GtkWidget* buttonAt(double x, double y);
  void holdPressedButton(GtkWidget* button);
  void onReleased(int nPress, double x, double y);
  void onLongPressed(double x, double y);
  void onSecondaryPressed(int nPress, double x, double y);
  // The horizontal position from the content's reading-direction start.
  double contentX(double x) const;
  // The header's height at the current content width (0 without a shown header).
  int headerHeightFor(int contentWidth) const;
  int footerHeightFor(int contentWidth) const;
  // The padding without the header.
  Gtk::Border ownPadding() const;
  bool onAnimationTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  double targetOffsetFor(std::size_t index, ScrollAlign align) const;
  double contentHeight() const;
  // The top and bottom of an item's row from the first row's top.
  double itemTop(std::size_t index) const;
  double itemBottom(std::size_t index) const;
  double rowsExtent() const;
  double rowStride() const { return geometry_.cellHeight + geometry_.rowSpacing; }
  std::size_t rowCount() const;
  std::size_t itemCount() const;
  std::size_t pageItems() const;
  Gtk::Border padding() const;

  const char* rowClass_;
  std::shared_ptr<ListModel> model_;
  std::shared_ptr<RowFactory> factory_;
  sigc::connection modelConnection_;
  std::function<bool(std::size_t)> isSelected_;
  std::function<bool(std::size_t)> takesCursor_;

  Glib::RefPtr<Gtk::Adjustment> vadjustment_;
  Glib::RefPtr<Gtk::Adjustment> hadjustment_;
  sigc::connection vadjustmentConnection_;
  Glib::RefPtr<Gdk::Window> window_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureMultiPress> secondaryPress_;
  Gtk::Widget* header_ = nullptr;
  int headerHeight_ = 0;
  Gtk::Widget* footer_ = nullptr;
  int footerHeight_ = 0;

  std::vector<Slot> slots_;
  Geometry geometry_;
  double contentWidth_ = 0;
  int overscan_ = 256;
  std::optional<std::array<int, 4>> padding_;  // top, start, bottom, end
  double nearEndThreshold_ = 400;
  std::optional<std::size_t> cursor_;
  std::optional<std::size_t> anchor_;

  // Smooth scrolling.
  guint tickId_ = 0;
  double animFrom_ = 0, animTo_ = 0;
  gint64 animStart_ = -1;
  std::optional<std::pair<std::size_t, ScrollAlign>> pendingScroll_;
  bool allocated_ = false;
  bool inAllocate_ = false;
  bool longPressFired_ = false;
  // The primary press began on a control of a row (a button with a window of its own): the
  // release is that control's click, not a tap on the row.
  bool pressOnControl_ = false;
  // A row's button under a press that reached the view instead (the button was made as the pointer
  // came, after the window system had already chosen the press's window): its release clicks it.
  GtkWidget* pressedButton_ = nullptr;  // weak

  std::size_t rowsCreated_ = 0;
  std::size_t rowsBound_ = 0;

  std::string listName_;
  _AtkObject* accessible_ = nullptr;  // the widget's own, weak
  bool readerAsked_ = false;
  Gtk::Widget* announcedRow_ = nullptr;  // the row last reported as the active descendant

  // Measured rows and end anchoring.
  bool endAnchored_ = false;
  bool atEnd_ = true;
  bool adjusting_ = false;  // the view is moving the adjustment itself
  bool settling_ = false;
  bool bandsChanged_ = false;
  double scrollShift_ = 0;
  std::optional<std::size_t> keptFrom_;  // the first row that stayed bound in this pass
  double measuredWidth_ = -1;

  sigc::signal<void(std::size_t)> activated_, toggleRequested_, longPressed_, cursorChanged_;
  sigc::signal<void(std::size_t, std::size_t)> rangeRequested_;
  sigc::signal<void()> nearEnd_;
};

}  // namespace corvanta::widgets
