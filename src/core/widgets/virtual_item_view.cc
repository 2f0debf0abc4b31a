/*
 * Shows a long list or grid through a small pool of row widgets, which are bound to the items near
 * the viewport and rebound to others as it moves. Allocation, scrolling and model changes lead to
 * settleWindow, which binds rows, and then positionRows, which places them. Both read the
 * geometry, the block heights and the vertical adjustment, so those must be up to date first. The
 * cursor and the range anchor are item indices, not widgets, and so outlive the recycling of rows.
 * Keyboard, pointer and accessibility code works on the same indices and reports requests through
 * signals.
 */
#include "core/widgets/virtual_item_view.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtk/gtk-a11y.h>
#include <cairomm/region.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <limits>

#include "app/widgets/accessibility.h"

namespace corvanta::widgets {

namespace {

// Puts a header or footer block in its slot, letting go of the one there before.
void placeBlock(Gtk::Widget& view, Gtk::Widget*& slot, Gtk::Widget* block) {
  // Setting the block that is already there must do nothing: unparenting it could drop the last
  // reference to a managed widget before it was parented again.
  if (block == slot) return;
  if (slot) {
    // The slot is emptied before the unparenting, so code that runs during it finds no block here
    // instead of one on its way out.
    Gtk::Widget* old = slot;
    slot = nullptr;
    old->unparent();
  }
  slot = block;
  if (slot) {
    Gtk::manage(slot);
    slot->set_parent(view);
  }
  view.queue_resize();
}

// Frame clock times are in microseconds, so this is a fifth of a second.
constexpr double kScrollAnimationMicros = 200'000;

// The view's accessible: a list that keeps its own name and role and manages its rows as its
// descendants, as the toolkit's own lists do. What a reader asks of it goes to the view, which
// gives the rows their accessibles only then.
constexpr const char* kItemViewAskedKey = "corvanta-item-view-asked";
// Filled in when the accessible class is initialised. The three overrides below chain up through
// it.
AtkObjectClass* itemViewAccessibleParent = nullptr;

// The view leaves its callback on the accessible as object data, which lets these plain C
// functions reach it. The question is dropped when the data has been cleared or the accessible has
// lost its widget, as happens to one kept after its view is gone.
void itemViewAccessibleAsked(AtkObject* accessible, AtkObject* child) {
  auto* asked = static_cast<std::function<void(AtkObject*)>*>(g_object_get_data(G_OBJECT(accessible), kItemViewAskedKey));
  if (asked && gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) (*asked)(child);
}

// Extends the set the parent class returns and passes that reference on to the caller. An
// accessible without a widget gets the parent's answer unchanged, as it has no rows left to speak
// for.
AtkStateSet* itemViewAccessibleStates(AtkObject* accessible) {
  AtkStateSet* states = itemViewAccessibleParent->ref_state_set(accessible);
  if (gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
    atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    itemViewAccessibleAsked(accessible, nullptr);
  }
  return states;
}

gint itemViewAccessibleChildCount(AtkObject* accessible) {
  itemViewAccessibleAsked(accessible, nullptr);
  return itemViewAccessibleParent->get_n_children(accessible);
}

// The parent class answers first, because the view needs the child to find the row behind it. The
// reference from ref_child goes on to the caller. An index without a child gives null, which the
// view takes as a question about the list as a whole.
AtkObject* itemViewAccessibleChild(AtkObject* accessible, gint index) {
  AtkObject* child = itemViewAccessibleParent->ref_child(accessible, index);
  itemViewAccessibleAsked(accessible, child);
  return child;
}

// Registers the type once, on first use. The sizes are queried from the container accessible at
// run time, and the subtype can take them as they are because it adds no fields and only replaces
// three class functions.
GType itemViewAccessibleType() {
  static const GType type = [] {
    GTypeQuery base;
    g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &base);
    return g_type_register_static_simple(
        GTK_TYPE_CONTAINER_ACCESSIBLE, "CorvantaItemViewAccessible", base.class_size,
        [](gpointer klass, gpointer) {
          itemViewAccessibleParent = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
          auto* atk = ATK_OBJECT_CLASS(klass);
          atk->ref_state_set = itemViewAccessibleStates;
          atk->get_n_children = itemViewAccessibleChildCount;
          atk->ref_child = itemViewAccessibleChild;
        },
        base.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

// Touches the style context only when the class has to change, so row states can be applied again
// and again without restyling rows that stay the same.
void setClass(Gtk::Widget& widget, const char* name, bool on) {
  auto context = widget.get_style_context();
  if (context->has_class(name) == on) return;
  if (on) {
    context->add_class(name);
  } else {
    context->remove_class(name);
  }
}

// Without a settings object, animations count as enabled.
bool animationsEnabled() {
  auto settings = Gtk::Settings::get_default();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

}  // namespace

// ObjectBase is a virtual base, so the most derived class has to pass the type name in its own
// constructor too, as the grid does; the initialiser here is skipped in that case.
VirtualItemView::VirtualItemView(const char* typeName, const char* viewClass, const char* rowClass)
    : Glib::ObjectBase(typeName), Gtk::Scrollable(), Gtk::Container(), rowClass_(rowClass) {
  set_has_window(true);
  set_can_focus(true);
  get_style_context()->add_class(viewClass);
  auto* widgetClass = GTK_WIDGET_GET_CLASS(static_cast<Gtk::Widget*>(this)->gobj());
  // These calls change the widget class and not this one instance, so they hold for every view
  // with the same type name. They come before the accessible is created, since its type is read
  // from the class at that time.
  gtk_widget_class_set_accessible_type(widgetClass, itemViewAccessibleType());
  gtk_widget_class_set_accessible_role(widgetClass, ATK_ROLE_LIST);

  property_vadjustment().signal_changed().connect(sigc::mem_fun(*this, &VirtualItemView::onAdjustmentPropertyChanged));
  property_hadjustment().signal_changed().connect(sigc::mem_fun(*this, &VirtualItemView::onAdjustmentPropertyChanged));
  // Called once by hand, after the signals are connected: it creates adjustments where none are
  // set, so the view can scroll its rows before any scrolled window hands it others.
  onAdjustmentPropertyChanged();

  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(GDK_BUTTON_PRIMARY);
  // Decides at the press who gets the click. A press delivered to a button inside a row is left to
  // that button. A press that lies over a button but was delivered elsewhere is held, for
  // onReleased to click the button if the release is over it too. In both cases pressOnControl_
  // keeps the release from activating the row.
  press_->signal_pressed().connect([this](int, double x, double y) {
    longPressFired_ = false;
    pressOnControl_ = startsOnControl();
    holdPressedButton(pressOnControl_ ? nullptr : buttonAt(x, y));
    if (pressedButton_) pressOnControl_ = true;
  });
  press_->signal_released().connect(sigc::mem_fun(*this, &VirtualItemView::onReleased));
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect(sigc::mem_fun(*this, &VirtualItemView::onLongPressed));
  secondaryPress_ = Gtk::GestureMultiPress::create(*this);
  secondaryPress_->set_button(GDK_BUTTON_SECONDARY);
  secondaryPress_->signal_pressed().connect(sigc::mem_fun(*this, &VirtualItemView::onSecondaryPressed));
}

VirtualItemView::~VirtualItemView() {
  // A reader may keep the accessible after the view: it asks nothing of the view then.
  if (accessible_) {
    // Clearing the data also runs its destroy function, which deletes the stored callback and with
    // it the captured pointer to this view.
    g_object_set_data(G_OBJECT(accessible_), kItemViewAskedKey, nullptr);
    // The weak pointer is the address of a field in this object. Left registered, it would be
    // written to when the accessible dies later, after the field is gone.
    g_object_remove_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
  }
  holdPressedButton(nullptr);
  if (tickId_ != 0 && Gtk::Container::gobj()) remove_tick_callback(tickId_);  // else gone with the object
  // The signals are cut before the rows go, so that no late model change or scroll binds rows
  // during the teardown.
  modelConnection_.disconnect();
  vadjustmentConnection_.disconnect();
  destroyRows();
  if (header_) {
    Gtk::Widget* header = header_;
    header_ = nullptr;
    header->unparent();
  }
  if (footer_) {
    Gtk::Widget* footer = footer_;
    footer_ = nullptr;
    footer->unparent();
  }
}

// The height is measured in the next allocation. Until then the height of the former block must
// not push the rows down.
void VirtualItemView::setHeader(Gtk::Widget* header) {
  headerHeight_ = 0;
  placeBlock(*this, header_, header);
}

void VirtualItemView::setFooter(Gtk::Widget* footer) {
  footerHeight_ = 0;
  placeBlock(*this, footer_, footer);
}

// A missing or hidden footer takes no room. The height is asked for at the given width, since
// wrapped text grows taller as it gets narrower.
int VirtualItemView::footerHeightFor(int contentWidth) const {
  if (!footer_ || !footer_->get_visible()) return 0;
  int minimum = 0, natural = 0;
  footer_->get_preferred_height_for_width(std::max(0, contentWidth), minimum, natural);
  return std::max(minimum, natural);
}

int VirtualItemView::headerHeightFor(int contentWidth) const {
  if (!header_ || !header_->get_visible()) return 0;
  int minimum = 0, natural = 0;
  header_->get_preferred_height_for_width(std::max(0, contentWidth), minimum, natural);
  return std::max(minimum, natural);
}

// The order matters: the old model is disconnected and the rows are unbound before model_ is
// replaced, so the factory lets go of rows while their indices still mean items of the old model.
// The cursor and the anchor are indices into that model as well and are dropped. A null model is
// allowed and leaves the view empty.
void VirtualItemView::setModel(std::shared_ptr<ListModel> model) {
  modelConnection_.disconnect();
  modelChanging();
  for (auto& slot : slots_) unbindSlot(slot);
  model_ = std::move(model);
  if (model_) modelConnection_ = model_->signalChanged().connect(sigc::mem_fun(*this, &VirtualItemView::onModelChanged));
  cursor_.reset();
  anchor_.reset();
  if (vadjustment_) {
    // The flag tells onScrolled that the view itself moves the value, so atEnd_ is not worked out
    // again from it.
    adjusting_ = true;
    vadjustment_->set_value(0);
    adjusting_ = false;
  }
  // A view anchored to its end starts there with the new model: configureAdjustments, called next,
  // moves the value to the end when both flags are set.
  atEnd_ = true;
  configureAdjustments();
  settleWindow();
  queue_resize();
}

// atEnd_ is set along with the flag, so a view that becomes anchored goes to its end at the next
// allocation instead of waiting for the user to scroll there.
void VirtualItemView::setEndAnchored(bool anchored) {
  endAnchored_ = anchored;
  atEnd_ = true;
  queue_resize();
}

// The rows are destroyed while the old factory is still set, because destroyRows hands each bound
// row back to the factory that bound it. settleWindow then fills the window from the new one.
void VirtualItemView::setFactory(std::shared_ptr<RowFactory> factory) {
  destroyRows();
  factory_ = std::move(factory);
  settleWindow();
  queue_resize();
}

// The overscan is a distance in pixels, not a number of rows, and applies both above and below the
// viewport. More of it binds more rows in advance.
void VirtualItemView::setOverscan(int pixels) {
  overscan_ = std::max(0, pixels);
  settleWindow();
  queue_allocate();
}

// The view keeps no selection of its own. It asks the predicate whenever it applies the state of a
// bound row, so whoever owns the selection must call refreshSelection after changing it.
void VirtualItemView::setSelectionPredicate(std::function<bool(std::size_t)> isSelected) {
  isSelected_ = std::move(isSelected);
  refreshSelection();
}

void VirtualItemView::refreshSelection() {
  for (auto& slot : slots_) {
    if (slot.index) applyRowState(slot);
  }
}

// Gives the bound rows in the range their contents again without moving them; items without a row
// need nothing, as they are read when they are bound. Position 3 with count 2 covers items 3 and
// 4. The test subtracts after checking the lower bound, so position + count is never formed and a
// huge count cannot overflow.
void VirtualItemView::rebind(std::size_t position, std::size_t count) {
  for (auto& slot : slots_) {
    if (slot.index && *slot.index >= position && *slot.index - position < count) {
      const std::size_t index = *slot.index;
      factory_->unbindRow(*slot.widget);
      bindSlot(slot, index);
    }
  }
  // A row that changed its measured height moves the rows after it.
  if (bandsChanged_) queue_resize();
}

// Recycling leaves the slots in no particular order, hence the sort. ensureCursor relies on
// ascending indices.
std::vector<std::size_t> VirtualItemView::boundIndices() const {
  std::vector<std::size_t> out;
  for (const auto& slot : slots_) {
    if (slot.index) out.push_back(*slot.index);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Null means that the item has no row now, which is normal for items outside the window. An
// unbound slot holds an empty index and so matches no item.
Gtk::Widget* VirtualItemView::rowForIndex(std::size_t index) const {
  for (const auto& slot : slots_) {
    if (slot.index == index) return slot.widget;
  }
  return nullptr;
}

// Measures from the edge where the first column starts. With a content width of 300 and a left
// padding of 10, x = 30 gives 20 from left to right and 280 from right to left.
double VirtualItemView::contentX(double x) const {
  const double fromLeft = x - padding().get_left();
  return get_direction() == Gtk::TEXT_DIR_RTL ? contentWidth_ - fromLeft : fromLeft;
}

// Turns a point in the view into an item by adding the scroll offset and taking off the padding,
// header included. Points in the padding, in the spacing between cells or past the last item give
// no index, so a click there does nothing. Before the first allocation there is no geometry to
// ask.
std::optional<std::size_t> VirtualItemView::indexAt(double x, double y) const {
  if (!allocated_ || geometry_.cellHeight <= 0) return std::nullopt;
  const auto pad = padding();
  const double offset = vadjustment_ ? vadjustment_->get_value() : 0;
  const double contentY = y + offset - pad.get_top();
  // A negative value must not reach the cast to size_t below, whose result would be undefined.
  if (contentY < 0) return std::nullopt;
  if (const RowBands* bands = rowBands()) {
    const std::size_t index = bands->rowAt(contentY);
    if (index >= itemCount() || contentY - bands->top(index) >= bands->height(index)) return std::nullopt;
    if (contentX(x) < 0 || contentX(x) >= contentWidth_) return std::nullopt;
    return index;
  }
  const auto row = static_cast<std::size_t>(contentY / rowStride());
  if (contentY - static_cast<double>(row) * rowStride() >= geometry_.cellHeight) return std::nullopt;  // in the spacing
  const double contentX = this->contentX(x);
  if (contentX < 0 || contentX >= contentWidth_) return std::nullopt;
  const double columnStride = geometry_.cellWidth + geometry_.columnSpacing;
  // With cells 141 wide and a spacing of 12, the stride is 153. A point at 300 falls in column 1,
  // but 300 - 153 = 147 is past the cell's 141, so it lies in the gap.
  const auto column = static_cast<std::size_t>(contentX / columnStride);
  if (column >= static_cast<std::size_t>(geometry_.columns) ||
      contentX - static_cast<double>(column) * columnStride >= geometry_.cellWidth) {
    return std::nullopt;
  }
  // The last row may be partly filled: with 4 columns, row 2 and column 3 give index 11, which a
  // model of 10 items does not have.
  const std::size_t index = row * static_cast<std::size_t>(geometry_.columns) + column;
  if (index >= itemCount()) return std::nullopt;
  return index;
}

// ---- model and adjustments ----

void VirtualItemView::onModelChanged(const ListChange& change) {
  // Carries the bound rows, the cursor and the anchor over to the items' new indices, so a row
  // whose item only moved keeps its widget and its contents. Rows of updated, removed or reset
  // items are unbound here, and settleWindow binds what the window needs afterwards.
  modelChanging();
  using Kind = ListChange::Kind;
  // Taken as the count after the change: the clamps and range checks below depend on that.
  const std::size_t n = itemCount();
  // Moves one index along with its item, or clears it when the item is gone. With 2 items inserted
  // at 3, index 3 becomes 5 and index 2 stays. With 2 items removed at 3, index 5 becomes 3, while
  // 3 and 4 are cleared.
  auto shift = [&](std::optional<std::size_t>& index) {
    if (!index) return;
    std::size_t& i = *index;
    switch (change.kind) {
      case Kind::Inserted:
        if (i >= change.position) i += change.count;
        break;
      case Kind::Removed:
        if (i >= change.position + change.count) {
          i -= change.count;
        } else if (i >= change.position) {
          index.reset();
        }
        break;
      case Kind::Moved: {
        // The target is the position of the first moved item after the move. Moving 2 items from 2
        // to 5 turns indices 2 and 3 into 5 and 6, and the items they passed, 4 to 6, into 2 to 4.
        // Indices outside both ranges stay.
        const std::size_t from = change.position, to = change.to, c = change.count;
        if (i >= from && i < from + c) {
          i = i - from + to;
        } else if (from < to && i >= from + c && i < to + c) {
          i -= c;
        } else if (to < from && i >= to && i < from) {
          i += c;
        }
        break;
      }
      case Kind::Updated:
        break;
      case Kind::Reset:
        // A reset says nothing about where items went, so an index is kept as long as it is in
        // range.
        if (i >= n) index.reset();
        break;
    }
  };

  for (auto& slot : slots_) {
    if (!slot.index) continue;
    const std::size_t old = *slot.index;
    const bool updated = change.kind == Kind::Updated && old >= change.position && old - change.position < change.count;
    if (change.kind == Kind::Reset || updated) {
      unbindSlot(slot);
      continue;
    }
    shift(slot.index);
    if (!slot.index) {
      slot.index = old;  // unbind with the index the row was bound to
      unbindSlot(slot);
    }
  }

  // When the row holding the focused control has lost its item, the view takes the keyboard back.
  // Otherwise keys would go on to a control that stands for nothing, or soon for another item.
  if (auto* focused = get_focus_child()) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [focused](const Slot& s) { return s.widget == focused; });
    if (it != slots_.end() && !it->index) grab_focus();
  }

  // Worked out before the shift, which clears the cursor of a removed item and with it the trace
  // of where it was.
  const bool cursorRemoved = cursor_ && change.kind == Kind::Removed && *cursor_ >= change.position &&
                             *cursor_ < change.position + change.count;
  shift(cursor_);
  shift(anchor_);
  // The cursor goes to the item that took the removed one's place, or to the last one. With 10
  // items and the cursor on 9, removing 8 and 9 leaves 8 items, and min(8, 7) puts it on 7.
  if (cursorRemoved && n > 0) cursor_ = std::min(change.position, n - 1);
  // Rows that changed under the cursor may have put a heading there.
  if (cursor_ && takesCursor_ && (*cursor_ >= n || !takesCursor(*cursor_))) cursor_ = cursorRowNear(*cursor_, 1);
  if (change.kind == Kind::Reset && cursor_ == std::nullopt && n > 0 && anchor_) anchor_.reset();

  // A view taken off the screen (moved into a rebuilt layout, not yet realized there) is laid out,
  // and its scroll position settled, when it is shown again: its children placed now would be given
  // sizes with no windows under them, and an overlay scrollbar reacts to a scroll position moved then
  // with no window to show itself in.
  if (allocated_ && !inAllocate_ && !get_realized()) {
    queue_allocate();
    return;
  }
  // The scroll range is set to the new content first, so that the window is worked out from an
  // offset that still exists.
  configureAdjustments();
  settleWindow();
  // Before the first allocation there is nowhere to place rows, and during one on_size_allocate
  // places them itself at its end.
  if (!allocated_ || inAllocate_) {
    queue_allocate();
    queue_draw();
    return;
  }
  // The view keeps its size: the rows are placed now, and only what lies outside the header is
  // painted again. Queueing an allocation would repaint the whole view, header included, though
  // nothing in it changed; a header that changes lays itself out and paints itself.
  positionRows();
  queueDrawBesideHeader();
}

// Paints the whole view except the strip the header covers. The strip's top uses the same sum and
// rounding as positionRows, so the two match to the pixel. With a padding of 8, an offset of 20
// and a header 50 high, the strip runs from -12 to 38.
void VirtualItemView::queueDrawBesideHeader() {
  const int width = get_allocated_width(), height = get_allocated_height();
  if (!header_ || !header_->get_visible() || headerHeight_ <= 0) {
    queue_draw();
    return;
  }
  const auto own = ownPadding();
  const double offset = vadjustment_ ? vadjustment_->get_value() : 0;
  const int headerTop = static_cast<int>(std::lround(own.get_top() + endSlack() - offset));
  auto region = Cairo::Region::create(Cairo::RectangleInt{0, 0, width, height});
  region->subtract(Cairo::RectangleInt{0, headerTop, width, headerHeight_});
  queue_draw_region(region);
}

void VirtualItemView::onAdjustmentPropertyChanged() {
  auto v = get_vadjustment();
  if (!v) {
    // Setting the property calls this method again, so it can return: the nested call goes on with
    // the adjustment in place.
    set_vadjustment(Gtk::Adjustment::create(0, 0, 0));
    return;
  }
  auto h = get_hadjustment();
  if (!h) {
    set_hadjustment(Gtk::Adjustment::create(0, 0, 0));
    return;
  }
  hadjustment_ = h;
  // The method also runs when only the horizontal adjustment changed. The connection is made anew
  // just for another vertical one, with the old one cut so that it no longer scrolls this view.
  if (v != vadjustment_) {
    vadjustmentConnection_.disconnect();
    vadjustment_ = v;
    vadjustmentConnection_ = v->signal_value_changed().connect(sigc::mem_fun(*this, &VirtualItemView::onScrolled));
  }
  configureAdjustments();
}

// Fits both scroll ranges to the allocation and the content. The upper bound is never below the
// page, so upper - page, the largest value, is at least 0: content of 400 in a page of 600 gives
// an upper bound of 600 and a value of 0. Horizontally the range equals the page, which leaves
// nothing to scroll.
void VirtualItemView::configureAdjustments() {
  if (!allocated_) return;
  const double width = get_allocated_width();
  const double page = get_allocated_height();
  if (hadjustment_) configureIfChanged(hadjustment_, 0, width, width * 0.1, width * 0.9, width);
  if (vadjustment_) {
    const double upper = std::max(contentHeight(), page);
    double value = std::clamp(vadjustment_->get_value(), 0.0, upper - page);
    // A view that follows its end stays there when the content grows or the page changes.
    if (endAnchored_ && atEnd_) value = upper - page;
    adjusting_ = true;
    configureIfChanged(vadjustment_, value, upper, std::max(1.0, rowStride()), page * 0.9, page);
    adjusting_ = false;
  }
}

// Compares each value with what the adjustment already holds and configures it only on a
// difference.
void VirtualItemView::configureIfChanged(const Glib::RefPtr<Gtk::Adjustment>& adjustment, double value, double upper, double step,
                                         double pageStep, double page) {
  // Configuring emits "changed" even when nothing changed, and the scrollbars answer it by asking
  // for a new allocation: inside this view's allocation that is a second layout in the same frame.
  if (adjustment->get_value() == value && adjustment->get_lower() == 0 && adjustment->get_upper() == upper &&
      adjustment->get_step_increment() == step && adjustment->get_page_increment() == pageStep &&
      adjustment->get_page_size() == page)
    return;
  adjustment->configure(value, 0, upper, step, pageStep, page);
}

// Runs on every change of the value, the view's own included. Rows are bound at once, while
// placing them is left to the queued allocation or to the one already running. A value within one
// pixel of the end counts as the end: with an upper bound of 1000 and a page of 600, that is 399
// and above.
void VirtualItemView::onScrolled() {
  if (!adjusting_ && vadjustment_) {
    // Only the user's scrolling (or a scroll asked for) leaves or reaches the end.
    atEnd_ = vadjustment_->get_value() >= vadjustment_->get_upper() - vadjustment_->get_page_size() - 1;
  }
  settleWindow();
  if (!inAllocate_) {
    queue_allocate();
    queue_draw();
  }
  if (vadjustment_) {
    const double remaining = std::max(
        0.0, vadjustment_->get_upper() - (vadjustment_->get_value() + vadjustment_->get_page_size()));
    // Emitted on each value change within the threshold and not just on entering it, so a handler
    // has to put up with repeats.
    if (remaining < nearEndThreshold_) nearEnd_.emit();
  }
}

// ---- the window of bound rows ----

void VirtualItemView::settleWindow() {
  // A nested call comes from the value changes below, through onScrolled. It does a single pass,
  // because starting the loop again would reset the flags and the shift the outer loop is working
  // with.
  if (settling_ || !allocated_) {
    updateWindow();
    return;
  }
  settling_ = true;
  bandsChanged_ = false;
  if (measuredWidth_ != contentWidth_) {
    // Every measurement was taken at another width.
    measuredWidth_ = contentWidth_;
    // Rows that stay bound are not measured by bindSlot, so they are measured here at the new
    // width.
    for (auto& slot : slots_) {
      if (slot.index && measureRow(*slot.widget, *slot.index, contentWidth_) != 0) bandsChanged_ = true;
    }
    if (bandsChanged_) configureAdjustments();
  }
  // Rows measured on binding change the extent and may bring other rows into view: a few passes settle.
  for (int pass = 0; pass < 4; ++pass) {
    bandsChanged_ = false;
    scrollShift_ = 0;
    updateWindow();
    // No row changed its height in this pass, so the window it bound fits the offset it was worked
    // out from.
    if (!bandsChanged_) break;
    configureAdjustments();
    // If a row above the view turns out 60 high instead of 40, the shift is 20 and an offset of
    // 500 becomes 520. A view following its end needs none of this, as configureAdjustments has
    // already put it there.
    if (scrollShift_ != 0 && vadjustment_ && !(endAnchored_ && atEnd_)) {
      // Rows above the view grew or shrank: the rows in view stay where they were.
      const double page = vadjustment_->get_page_size();
      adjusting_ = true;
      vadjustment_->set_value(std::clamp(vadjustment_->get_value() + scrollShift_, 0.0,
                                         std::max(0.0, vadjustment_->get_upper() - page)));
      adjusting_ = false;
    }
  }
  settling_ = false;
}

// The free space above content that is shorter than an end-anchored view; it pushes header, rows
// and footer down to the bottom edge. A view 600 high with content of 450 gets 150. Other views
// get 0.
double VirtualItemView::endSlack() const {
  if (!endAnchored_ || !allocated_) return 0;
  // This must be ownPadding: padding() adds this slack itself, and asking it here would recurse
  // without end.
  const auto own = ownPadding();
  const double content = rowsExtent() + own.get_top() + headerHeight_ + footerHeight_ + own.get_bottom();
  return std::max(0.0, get_allocated_height() - content);
}

// Makes one pass over the pool: finds the items in the viewport and overscan, keeps the rows
// already bound to them, gives the other rows to items without one and creates rows only when the
// pool runs out. Rows left over are hidden and stay in the pool for later passes.
void VirtualItemView::updateWindow() {
  if (!factory_ || !model_ || !allocated_ || geometry_.cellHeight <= 0) {
    for (auto& slot : slots_) {
      unbindSlot(slot);
      slot.widget->set_child_visible(false);
    }
    return;
  }
  const std::size_t n = itemCount();
  const auto columns = static_cast<std::size_t>(geometry_.columns);
  const double offset = vadjustment_ ? vadjustment_->get_value() : 0;
  const double page = get_allocated_height();
  // Both edges are measured from the top of the first row, so they can be negative while the
  // header or the padding is in view.
  const double top = offset - overscan_ - padding().get_top();
  const double bottom = offset + page + overscan_ - padding().get_top();
  const RowBands* bands = rowBands();
  // The rows run from firstRow up to, but not including, lastRow. With a stride of 100, an offset
  // of 450, a page of 600, an overscan of 200 and no padding, the edges are 250 and 1250, giving
  // rows 2 to 12. In 4 columns these are items 8 to 51.
  std::size_t firstRow = top <= 0 ? 0 : static_cast<std::size_t>(top / rowStride());
  std::size_t lastRow =
      bottom <= 0 ? 0 : std::min(rowCount(), static_cast<std::size_t>(std::ceil(bottom / rowStride())));
  if (bands) {
    firstRow = top <= 0 ? 0 : bands->rowAt(top);
    // rowAt gives the row at the bottom edge, and one more makes the end exclusive. rowCount caps
    // it for an edge below the last row.
    lastRow = bottom <= 0 ? 0 : std::min(rowCount(), bands->rowAt(bottom) + 1);
  }
  const std::size_t first = std::min(n, firstRow * columns);
  const std::size_t last = std::min(n, lastRow * columns);

  // One flag per item in the window, counted from first. The check keeps the unsigned subtraction
  // from wrapping when the window is empty.
  std::vector<bool> covered(last > first ? last - first : 0, false);
  std::vector<Slot*> free;
  bool focusRecycled = false;
  for (auto& slot : slots_) {
    // With bands, a widget can only show items of the kind it was created for, so a row is also
    // released when the item now at its index has another kind.
    if (slot.index && *slot.index >= first && *slot.index < last &&
        (!bands || bands->kind(*slot.index) == slot.kind)) {
      covered[*slot.index - first] = true;
    } else {
      if (slot.index) {
        // A control focused inside a row must not stay focused while the row shows another item.
        focusRecycled = focusRecycled || get_focus_child() == slot.widget;
        unbindSlot(slot);
      }
      free.push_back(&slot);
    }
  }
  if (focusRecycled) grab_focus();
  // Notes the first item whose row stays on. bindSlot reads it to tell rows that come in above
  // from those that come in below, so it has to be set before any binding.
  keptFrom_.reset();
  for (std::size_t i = 0; i < covered.size(); ++i) {
    if (covered[i]) {
      keptFrom_ = first + i;
      break;
    }
  }
  std::size_t nextFree = 0;
  std::vector<std::size_t> missing;
  for (std::size_t i = first; i < last; ++i) {
    if (!covered[i - first]) missing.push_back(i);
  }
  // Reuse free rows first, then create what is still missing. Creating may grow slots_, so
  // free rows are taken before any creation invalidates the pointers.
  std::size_t m = 0;
  // Widgets of different kinds are not interchangeable, so free rows are matched by kind here,
  // whereas below any free row will do.
  if (bands) {
    // Each missing row takes a free row of its own kind; the others are created below.
    std::vector<std::size_t> unmatched;
    std::vector<bool> taken(free.size(), false);
    for (auto index : missing) {
      const int kind = bands->kind(index);
      std::size_t k = 0;
      while (k < free.size() && (taken[k] || free[k]->kind != kind)) ++k;
      if (k == free.size()) {
        unmatched.push_back(index);
        continue;
      }
      taken[k] = true;
      bindSlot(*free[k], index);
    }
    for (std::size_t k = 0; k < free.size(); ++k) {
      if (!taken[k]) free[k]->widget->set_child_visible(false);
    }
    missing = std::move(unmatched);
  } else {
    for (; m < missing.size() && nextFree < free.size(); ++m) bindSlot(*free[nextFree++], missing[m]);
    for (std::size_t k = nextFree; k < free.size(); ++k) free[k]->widget->set_child_visible(false);
  }
  // What is left needs new widgets. The pool grows by these alone, until it is as large as the
  // window needs.
  for (; m < missing.size(); ++m) {
    const int kind = bands ? bands->kind(missing[m]) : 0;
    // The widget is managed, so the view owns it as its parent, and unparenting in destroyRows
    // lets it go. It gets its class, is shown and is parented before bindSlot measures it, as its
    // style can affect its height.
    Gtk::Widget* widget = Gtk::manage(bands ? factory_->createRowOfKind(kind) : factory_->createRow());
    widget->get_style_context()->add_class(rowClass_);
    widget->show();
    widget->set_parent(*this);
    ++rowsCreated_;
    slots_.push_back(Slot{widget, std::nullopt, kind});
    bindSlot(slots_.back(), missing[m]);
  }
}

// Hands the contents back to the factory, but leaves the widget parented and its visibility as it
// was; the caller hides it or binds it again. announcedRow_ is cleared because the same widget may
// next show another item, whose arrival under the cursor has to be announced afresh.
void VirtualItemView::unbindSlot(Slot& slot) {
  if (!slot.index) return;
  if (slot.widget == announcedRow_) announcedRow_ = nullptr;
  if (factory_) factory_->unbindRow(*slot.widget);
  slot.index.reset();
}

// Expects an unbound slot and a factory. The index is stored first, since applying the row state
// and announcing the cursor both look it up in the slot.
void VirtualItemView::bindSlot(Slot& slot, std::size_t index) {
  slot.index = index;
  factory_->bindRow(*slot.widget, index);
  ++rowsBound_;
  if (allocated_) {
    // The measurement returns by how much the row's height differs from what was assumed.
    // settleWindow reads the flag and the shift after the pass to correct the scroll range and the
    // offset.
    if (const double delta = measureRow(*slot.widget, index, contentWidth_); delta != 0) {
      bandsChanged_ = true;
      // Rows that come in above the rows already shown (scrolling up) push those down unless the
      // view follows: it moves with them. Without rows kept, the viewport's top is the line.
      const bool above = keptFrom_ ? index < *keptFrom_
                                   : vadjustment_ && padding().get_top() + itemTop(index) < vadjustment_->get_value();
      if (above) scrollShift_ += delta;
    }
  }
  applyRowState(slot);
  slot.widget->set_child_visible(true);
  // The cursor may rest on an item without a row. It can be announced only now that a widget
  // stands for it.
  if (index == cursor_) announceCursor();
}

// Brings classes, state flags and accessible states in line with the selection and the cursor.
// Selection is set both as a class and as a state flag, so styles can use either. Passing false to
// set_state_flags keeps the other flags, such as hover.
void VirtualItemView::applyRowState(Slot& slot) {
  if (!slot.index) return;
  const bool selected = isSelected_ && isSelected_(*slot.index);
  setClass(*slot.widget, "selected", selected);
  if (selected) {
    slot.widget->set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
  } else {
    slot.widget->unset_state_flags(Gtk::STATE_FLAG_SELECTED);
  }
  setClass(*slot.widget, "cursor", cursor_ == slot.index);
  describeRow(slot, false);
}

// The pool is moved out before any row is unparented, so code that walks slots_ meanwhile finds it
// empty and not full of rows being torn down.
void VirtualItemView::destroyRows() {
  announcedRow_ = nullptr;
  auto slots = std::move(slots_);
  slots_.clear();
  for (auto& slot : slots) {
    if (slot.index && factory_) factory_->unbindRow(*slot.widget);
    slot.widget->unparent();
  }
}

// Places the header, the footer and the bound rows for the current offset. It has to follow
// settleWindow, since slots without an item are skipped and keep their old place.
void VirtualItemView::positionRows() {
  const auto pad = padding();
  const double offset = vadjustment_ ? vadjustment_->get_value() : 0;
  if (header_ && header_->get_visible()) {
    const auto own = ownPadding();
    int minimum = 0, natural = 0;
    header_->get_preferred_width(minimum, natural);
    Gtk::Allocation area(own.get_left(), static_cast<int>(std::lround(own.get_top() + endSlack() - offset)),
                         std::max(static_cast<int>(contentWidth_), minimum), headerHeight_);
    header_->size_allocate(area);
  }
  if (footer_ && footer_->get_visible()) {
    const auto own = ownPadding();
    const double rowsEnd = rowsExtent();
    int minimum = 0, natural = 0;
    footer_->get_preferred_width(minimum, natural);
    Gtk::Allocation area(own.get_left(), static_cast<int>(std::lround(pad.get_top() + rowsEnd - offset)),
                         std::max(static_cast<int>(contentWidth_), minimum), footerHeight_);
    footer_->size_allocate(area);
  }
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const int width = get_allocated_width();
  const auto columns = static_cast<std::size_t>(geometry_.columns);
  for (auto& slot : slots_) {
    if (!slot.index) continue;
    const std::size_t column = *slot.index % columns;
    const double start = static_cast<double>(column) * (geometry_.cellWidth + geometry_.columnSpacing);
    // Under a right-to-left direction, columns count from the right edge: in a view 600 wide
    // without padding, with cells of 141 and a spacing of 12, column 1 starts at 600 - 153 - 141 =
    // 306.
    const double x = rtl ? width - pad.get_right() - start - geometry_.cellWidth : pad.get_left() + start;
    const double y = pad.get_top() + itemTop(*slot.index) - offset;
    const double height = itemBottom(*slot.index) - itemTop(*slot.index);
    // The edges are rounded and the size is their difference, so neighbours meet without gaps or
    // overlaps. Rows of 33.4 without spacing have edges at 0, 33, 67 and 100, and thus heights of
    // 33, 34 and 33.
    const int left = static_cast<int>(std::lround(x));
    const int topEdge = static_cast<int>(std::lround(y));
    Gtk::Allocation cell(left, topEdge, static_cast<int>(std::lround(x + geometry_.cellWidth)) - left,
                         static_cast<int>(std::lround(y + height)) - topEdge);
    // GTK expects a widget to be measured before it is allocated and warns if it was not. The
    // results are not used: the cell decides the size.
    int minimum = 0, natural = 0;
    slot.widget->get_preferred_width(minimum, natural);
    slot.widget->get_preferred_height_for_width(cell.get_width(), minimum, natural);
    slot.widget->size_allocate(cell);
  }
}

// ---- GTK plumbing ----

void VirtualItemView::on_size_allocate(Gtk::Allocation& allocation) {
  // Read before set_allocation overwrites it. It is 0 on the first allocation, which therefore
  // never counts as the view growing shorter.
  const int oldHeight = allocated_ ? get_allocated_height() : 0;
  set_allocation(allocation);
  if (window_) {
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  }
  const auto pad = ownPadding();
  // Everything after this builds on it in order: the blocks are measured at this width, the
  // geometry follows from it, and the adjustments need both the geometry and the block heights.
  contentWidth_ = std::max(0, allocation.get_width() - pad.get_left() - pad.get_right());
  headerHeight_ = headerHeightFor(static_cast<int>(contentWidth_));
  footerHeight_ = footerHeightFor(static_cast<int>(contentWidth_));
  geometry_ = geometryFor(contentWidth_);
  allocated_ = true;
  // While this is set, a scroll or a model change binds rows without asking for yet another
  // allocation.
  inAllocate_ = true;
  configureAdjustments();
  // A scroll asked for before there was a size can be worked out only now, when the adjustment
  // knows its page and range. It is cleared first, so it applies once.
  if (pendingScroll_ && vadjustment_) {
    const auto [index, align] = *pendingScroll_;
    pendingScroll_.reset();
    vadjustment_->set_value(targetOffsetFor(index, align));
  } else if (allocation.get_height() < oldHeight && vadjustment_ && has_focus() && cursor_ && *cursor_ < itemCount()) {
    // The view grew shorter under its focused row (a bar came in below it): the row and its ring
    // stay in view.
    const double target = targetOffsetFor(*cursor_, ScrollAlign::Nearest);
    if (target != vadjustment_->get_value())
      vadjustment_->set_value(std::clamp(target, 0.0, vadjustment_->get_upper() - vadjustment_->get_page_size()));
  }
  // Needed even if the value was set above: a value that stays the same emits no signal, and the
  // rows would be left bound for the old size.
  settleWindow();
  inAllocate_ = false;
  positionRows();
}

// A widget with its own window marks itself realized and creates that window here. The rows are
// its children, so whatever is scrolled past the view's edge is cut off by it.
void VirtualItemView::on_realize() {
  set_realized();
  const Gtk::Allocation allocation = get_allocation();
  GdkWindowAttr attributes{};
  attributes.x = allocation.get_x();
  attributes.y = allocation.get_y();
  attributes.width = allocation.get_width();
  attributes.height = allocation.get_height();
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(Gtk::Widget::gobj());
  // Events asked for earlier are kept, and the ones that clicks, touch, scrolling and keys need
  // are added.
  attributes.event_mask = static_cast<int>(get_events()) | GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                          GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK |
                          GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK;
  window_ = Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  set_window(window_);
  register_window(window_);
}

void VirtualItemView::on_unrealize() {
  // Only the view's own reference goes here. The base class unregisters and destroys the window
  // itself.
  window_.reset();
  Gtk::Container::on_unrealize();
}

bool VirtualItemView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The background comes first and the cursor ring last, so that no row paints over the ring.
  if (window_ && should_draw_window(cr, window_)) {
    get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  // A repaint of a small square (a row's moving mark) visits the rows under it alone: the toolkit
  // would set up and clip every row of the page to find each outside it.
  GdkRectangle clip;
  const bool clipped = gdk_cairo_get_clip_rectangle(cr->cobj(), &clip);
  auto draw = [&](Gtk::Widget* child) {
    if (!child) return;
    GtkWidget* widget = child->Gtk::Widget::gobj();
    if (!gtk_widget_is_drawable(widget)) return;
    // A child with its own window is drawn as part of the window around it; one without already
    // names the window it draws in.
    GdkWindow* in = gtk_widget_get_has_window(widget) ? gdk_window_get_parent(gtk_widget_get_window(widget))
                                                      : gtk_widget_get_window(widget);
    if (!gtk_cairo_should_draw_window(cr->cobj(), in)) return;
    if (clipped) {
      GtkAllocation extent;
      // The clip area and not the allocation is compared, since a shadow can reach beyond a
      // widget's allocation.
      gtk_widget_get_clip(widget, &extent);
      if (!gdk_rectangle_intersect(&clip, &extent, nullptr)) return;
    }
    propagate_draw(*child, cr);
  };
  draw(header_);
  for (const auto& slot : slots_) draw(slot.widget);
  draw(footer_);
  if (window_ && should_draw_window(cr, window_)) paintCursorRing(cr);
  return false;
}

void VirtualItemView::paintCursorRing(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!cursor_ || !has_visible_focus()) return;
  Gtk::Widget* row = rowForIndex(*cursor_);
  if (!row || !row->get_child_visible()) return;
  const Gtk::Allocation box = row->get_allocation();
  // The outline the theme gives a focused widget, drawn inside the row: the next row or the
  // view's edge would cover one drawn outside it.
  auto style = get_style_context();
  // The focused state is switched on only to read the outline and draw it. The restore below takes
  // it off again.
  style->context_save();
  style->set_state(style->get_state() | Gtk::STATE_FLAG_FOCUSED);
  int width = 0, offset = 0;
  gtk_style_context_get(style->gobj(), static_cast<GtkStateFlags>(style->get_state()), "outline-width", &width,
                        "outline-offset", &offset, nullptr);
  // A 2 pixel outline without offset gives an inset of 2. A row only 4 high allows 4 / 2 - 1 = 1.
  // The upper limit is kept at 1 or more because clamp needs it not to fall below the lower one.
  const int inset = std::clamp(std::max(width, 1) + std::max(offset, 0), 1, std::max(1, box.get_height() / 2 - 1));
  style->render_focus(cr, box.get_x() + inset, box.get_y() + inset, box.get_width() - 2 * inset,
                      box.get_height() - 2 * inset);
  style->context_restore();
}

// ---- assistive technology ----

void VirtualItemView::setListName(const std::string& name) {
  // The name is kept even when there is no accessible yet; get_accessible_vfunc applies it once
  // there is one.
  if (name == listName_) return;
  listName_ = name;
  if (accessible_) atk_object_set_name(accessible_, listName_.c_str());
}

// Runs each time the accessible is requested, but sets it up only the first time. The view holds
// no reference of its own to it, just a weak pointer that turns null when the accessible goes.
Glib::RefPtr<Atk::Object> VirtualItemView::get_accessible_vfunc() {
  auto accessible = Gtk::Container::get_accessible_vfunc();
  if (!accessible_ && accessible) {
    accessible_ = accessible->gobj();
    // Weak: a view finalized by the toolkit (a page destroyed) lets its accessible go before this
    // object's destructor runs.
    g_object_add_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
    if (!listName_.empty()) atk_object_set_name(accessible_, listName_.c_str());
    g_object_set_data_full(G_OBJECT(accessible_), kItemViewAskedKey,
                           new std::function<void(AtkObject*)>([this](AtkObject* child) { accessibleAsked(child); }),
                           [](gpointer data) { delete static_cast<std::function<void(AtkObject*)>*>(data); });
  }
  return accessible;
}

// Describes the row a reader has asked about. The first question of any sort also shows that
// someone is reading, and queues one catch-up for the rows whose accessibles exist by then.
void VirtualItemView::accessibleAsked(AtkObject* child) {
  if (child && GTK_IS_ACCESSIBLE(child)) {
    if (Slot* slot = slotOf(gtk_accessible_get_widget(GTK_ACCESSIBLE(child)))) describeRow(*slot, true);
  }
  if (readerAsked_) return;
  // Set before the idle call is queued, so a burst of questions queues it once. track_obj drops
  // the call if the view is destroyed in the meantime.
  readerAsked_ = true;
  // The first ask comes from inside a reader's question: the rows are described after it.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this] {
        for (auto& slot : slots_) describeRow(slot, false);
        if (has_focus()) announceCursor(true);
      },
      *this));
}

// The pointer leads into slots_ and holds only until rows are added or removed.
VirtualItemView::Slot* VirtualItemView::slotOf(const GtkWidget* widget) {
  if (!widget) return nullptr;
  auto it = std::find_if(slots_.begin(), slots_.end(), [widget](const Slot& s) { return s.widget->gobj() == widget; });
  return it == slots_.end() ? nullptr : &*it;
}

// Brings a row's accessible up to date with its item. Asking the toolkit for an accessible creates
// it, so without make only rows described before are touched, and plain scrolling creates none.
// The described mark belongs to the widget, so a recycled row goes on being described for its next
// item.
void VirtualItemView::describeRow(Slot& slot, bool make) {
  if (!slot.index || !(make || slot.described)) return;
  AtkObject* row = gtk_widget_get_accessible(slot.widget->gobj());
  if (!row) return;
  slot.described = true;
  atk_object_set_role(row, ATK_ROLE_LIST_ITEM);
  if (factory_) {
    const std::string name = factory_->accessibleName(*slot.index);
    // Set only when it differs: every setting is a change a reader hears.
    if (!name.empty() && (!row->name || name != row->name)) atk_object_set_name(row, name.c_str());
    const std::string description = factory_->accessibleDescription(*slot.widget, *slot.index);
    if (!description.empty() && (!row->description || description != row->description))
      atk_object_set_description(row, description.c_str());
  }
  const bool focused = has_focus() && cursor_ == slot.index;
  const bool selected = isSelected_ && isSelected_(*slot.index);
  std::vector<AtkStateType> states{ATK_STATE_FOCUSABLE};
  if (isSelected_) states.push_back(ATK_STATE_SELECTABLE);
  if (selected) states.push_back(ATK_STATE_SELECTED);
  if (focused) states.push_back(ATK_STATE_FOCUSED);
  // The states are in place before the notifications below, so a reader that asks back at once
  // gets the new answer.
  widgets::setAddedAccessibleStates(*slot.widget, std::move(states));
  // The slot remembers what was last said, and exchange compares it with the new state while
  // storing that. A notification goes out only on a real change.
  if (std::exchange(slot.saidSelected, selected) != selected) atk_object_notify_state_change(row, ATK_STATE_SELECTED, selected);
  if (std::exchange(slot.saidFocused, focused) != focused) atk_object_notify_state_change(row, ATK_STATE_FOCUSED, focused);
}

// Tells readers which row the cursor is on. Without the focus there is no such row, so a call
// after losing it only takes back the focused state. The again argument repeats the signal for the
// same row, for when the focus returns to the list.
void VirtualItemView::announceCursor(bool again) {
  Gtk::Widget* cursorRow = cursor_ && has_focus() ? rowForIndex(*cursor_) : nullptr;
  Slot* slot = cursorRow ? slotOf(cursorRow->gobj()) : nullptr;
  // The rows the cursor left say so.
  for (auto& other : slots_) {
    if (&other != slot && other.saidFocused) describeRow(other, false);
  }
  // Said whenever the list has an accessible: a reader that only listens (through the bridge's hooks
  // on every object) asks the list nothing first, so no ask can tell whether one is there. Only the
  // cursor row's accessible is made for it, once per row.
  if (!slot || !accessible_) {
    // With no cursor row in view, the last one announced is forgotten, so it is announced again
    // when it comes back.
    if (!slot) announcedRow_ = nullptr;
    return;
  }
  // The row gets its name and states first, because the signal leads readers straight to it.
  describeRow(*slot, true);
  if (slot->widget == announcedRow_ && !again) return;
  announcedRow_ = slot->widget;
  g_signal_emit_by_name(accessible_, "active-descendant-changed", gtk_widget_get_accessible(slot->widget->gobj()));
}

Gtk::SizeRequestMode VirtualItemView::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Only widgets that exist can be asked, so the width is that of the widest row in the pool or
// block, plus the padding. It does not speak for items that have never been bound.
void VirtualItemView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const auto pad = padding();
  minimum = natural = 0;
  for (const auto& slot : slots_) {
    int m = 0, n = 0;
    slot.widget->get_preferred_width(m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
  for (auto* block : {header_, footer_}) {
    if (!block || !block->get_visible()) continue;
    int m = 0, n = 0;
    block->get_preferred_width(m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
  minimum += pad.get_left() + pad.get_right();
  natural += pad.get_left() + pad.get_right();
}

void VirtualItemView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (measuresRows() && allocated_) {
    // The rows and blocks as measured at the width the view has: asking its natural width would
    // measure every row and block again at a width nobody lays them out at.
    const auto own = ownPadding();
    minimum = 0;
    natural = static_cast<int>(std::min(rowsExtent() + own.get_top() + headerHeight_ + footerHeight_ + own.get_bottom(),
                                        static_cast<double>(std::numeric_limits<int>::max() / 2)));
    return;
  }
  int minWidth = 0, natWidth = 0;
  get_preferred_width_vfunc(minWidth, natWidth);
  get_preferred_height_for_width_vfunc(natWidth, minimum, natural);
}

// Works out the height for a width the view may never get, so it builds its own geometry and
// leaves geometry_, which the placed rows depend on, alone.
void VirtualItemView::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  const auto pad = ownPadding();
  const int contentWidth = std::max(0, width - pad.get_left() - pad.get_right());
  const Geometry g = geometryFor(contentWidth);
  const auto columns = static_cast<std::size_t>(std::max(1, g.columns));
  // Rounds up for a partly filled last row: 10 items in 4 columns make 3 rows. At a cell height of
  // 141 and a spacing of 12 they take 3 * 153 - 12 = 447, since no spacing follows the last row.
  const std::size_t rows = (itemCount() + columns - 1) / columns;
  const RowBands* bands = rowBands();
  const double content = bands ? bands->extent()
                         : rows == 0 ? 0
                                     : static_cast<double>(rows) * (g.cellHeight + g.rowSpacing) - g.rowSpacing;
  // The minimum is 0 because the rest can be scrolled to. The natural height is capped before the
  // cast to int: 100 million rows of 40 pixels would come to 4,000,000,000, which an int cannot
  // hold.
  minimum = 0;
  natural = static_cast<int>(std::min(content + pad.get_top() + headerHeightFor(contentWidth) +
                                          footerHeightFor(contentWidth) + pad.get_bottom(),
                                      static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

void VirtualItemView::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void VirtualItemView::on_add(Gtk::Widget*) {
  g_warning("rows of a virtualized view come from its row factory");
}

// Handles a child that goes without the view asking for it, such as one destroyed from outside.
// The view's own pointer is cleared before the unparenting in each case, and a bound row goes back
// to the factory first.
void VirtualItemView::on_remove(Gtk::Widget* child) {
  if (child == header_) {
    header_ = nullptr;
    child->unparent();
    queue_resize();
    return;
  }
  if (child == footer_) {
    footer_ = nullptr;
    child->unparent();
    queue_resize();
    return;
  }
  auto it = std::find_if(slots_.begin(), slots_.end(), [child](const Slot& s) { return s.widget == child; });
  if (it == slots_.end()) return;
  if (child == announcedRow_) announcedRow_ = nullptr;
  if (it->index && factory_) factory_->unbindRow(*child);
  slots_.erase(it);
  child->unparent();
}

// Walks a copy of the list, because a callback may remove the child it is given, as destroying
// does, and that changes slots_. Rows and blocks are reported whether or not internal children
// were asked for.
void VirtualItemView::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  std::vector<Gtk::Widget*> widgets;
  widgets.reserve(slots_.size());
  if (header_) widgets.push_back(header_);
  for (const auto& slot : slots_) widgets.push_back(slot.widget);
  if (footer_) widgets.push_back(footer_);
  for (auto* widget : widgets) callback(widget->Gtk::Widget::gobj(), data);
}

// Tells the toolkit that no child can be added to this container.
GType VirtualItemView::child_type_vfunc() const {
  return G_TYPE_NONE;
}

void VirtualItemView::on_direction_changed(Gtk::TextDirection previous) {
  Gtk::Container::on_direction_changed(previous);
  // Mirroring moves the rows but changes no size, so a new allocation is enough.
  queue_allocate();
}

void VirtualItemView::on_set_focus_child(Gtk::Widget* child) {
  Gtk::Container::on_set_focus_child(child);
  // The toolkit makes the accessible of what takes the keyboard, and a reader asks for its parents:
  // a row holding the focus reads as a row from the start.
  if (Slot* slot = accessible_ && child ? slotOf(child->gobj()) : nullptr) describeRow(*slot, true);
}

void VirtualItemView::on_parent_changed(Gtk::Widget* previous) {
  Gtk::Container::on_parent_changed(previous);
  // The scrolled window around the view takes no keyboard of its own: the view scrolls by its cursor,
  // and an empty view is no stop, not even as the window around it.
  if (GtkWidget* parent = gtk_widget_get_parent(static_cast<Gtk::Widget*>(this)->gobj()); GTK_IS_SCROLLED_WINDOW(parent))
    gtk_widget_set_can_focus(parent, false);
}

void VirtualItemView::geometryChanged() {
  // geometry_ is left as it is until the next allocation works it out again, so binding, hit
  // testing and placement go on agreeing with each other.
  queue_resize();
}

// ---- scrolling ----

double VirtualItemView::rowsExtent() const {
  // The height of the rows alone, without padding or blocks. The spacing after the last row is
  // taken off.
  if (const RowBands* bands = rowBands()) return bands->extent();
  const std::size_t rows = rowCount();
  return rows == 0 ? 0 : static_cast<double>(rows) * rowStride() - geometry_.rowSpacing;
}

double VirtualItemView::itemTop(std::size_t index) const {
  if (const RowBands* bands = rowBands()) return bands->top(index);
  // Counted from the top of the first row, without padding or scroll offset. In 4 columns, item 9
  // is in row 9 / 4 = 2, two strides down.
  return static_cast<double>(index / static_cast<std::size_t>(std::max(1, geometry_.columns))) * rowStride();
}

double VirtualItemView::itemBottom(std::size_t index) const {
  if (const RowBands* bands = rowBands()) return bands->top(index) + bands->height(index);
  return itemTop(index) + geometry_.cellHeight;
}

// padding() already contains the header and the end slack, so adding the header here would count
// it twice.
double VirtualItemView::contentHeight() const {
  const auto pad = padding();
  return rowsExtent() + pad.get_top() + footerHeight_ + pad.get_bottom();
}

std::size_t VirtualItemView::itemCount() const {
  return model_ ? model_->count() : 0;
}

std::size_t VirtualItemView::rowCount() const {
  const auto columns = static_cast<std::size_t>(std::max(1, geometry_.columns));
  return (itemCount() + columns - 1) / columns;
}

// Takes the whole rows that fit a page, and at least one, so the paging keys always move.
// Multiplying by the columns keeps the cursor in its column: a page of 600 with a stride of 153
// holds 3 rows, which in 4 columns is 12 items.
std::size_t VirtualItemView::pageItems() const {
  const double page = vadjustment_ ? vadjustment_->get_page_size() : 0;
  const auto rows = rowStride() > 0 ? static_cast<std::size_t>(page / rowStride()) : 0;
  return std::max<std::size_t>(1, rows) * static_cast<std::size_t>(std::max(1, geometry_.columns));
}

// The header takes the top of the content area: every row sits below it.
Gtk::Border VirtualItemView::padding() const {
  Gtk::Border border = ownPadding();
  border.set_top(border.get_top() + headerHeight_ + static_cast<int>(std::lround(endSlack())));
  return border;
}

// The padding without the header or the slack. Values from setPadding take the place of the
// theme's, and their start and end sides swap under a right-to-left direction.
Gtk::Border VirtualItemView::ownPadding() const {
  if (!padding_) return get_style_context()->get_padding(get_state_flags());
  const auto [top, start, bottom, end] = *padding_;
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  Gtk::Border border;
  border.set_top(top);
  border.set_bottom(bottom);
  border.set_left(rtl ? end : start);
  border.set_right(rtl ? start : end);
  return border;
}

void VirtualItemView::setPadding(int top, int start, int bottom, int end) {
  padding_ = std::array<int, 4>{std::max(0, top), std::max(0, start), std::max(0, bottom), std::max(0, end)};
  queue_resize();
}

// Works out the offset that shows the item as asked, without scrolling there. For Nearest, a row
// already fully in view keeps the offset; with an offset of 300 and a page of 600, a row from 880
// to 950 needs 950 - 600 = 350. The first row goes all the way to 0, which shows the header above
// it too.
double VirtualItemView::targetOffsetFor(std::size_t index, ScrollAlign align) const {
  if (!vadjustment_) return 0;
  const double page = vadjustment_->get_page_size();
  const double value = vadjustment_->get_value();
  const std::size_t row = rowBands() ? index : index / static_cast<std::size_t>(std::max(1, geometry_.columns));
  const double top = padding().get_top() + itemTop(index);
  const double bottom = padding().get_top() + itemBottom(index);
  double target = value;
  switch (align) {
    case ScrollAlign::Start:
      target = top;
      break;
    case ScrollAlign::Center:
      target = (top + bottom) / 2 - page / 2;
      break;
    case ScrollAlign::End:
      target = bottom - page;
      break;
    case ScrollAlign::Nearest:
      if (top < value) {
        target = top;
      } else if (bottom > value + page) {
        target = bottom - page;
      }
      break;
  }
  // The first and last rows bring the padding along.
  if (row == 0 && target <= top) target = 0;
  const double maxValue = std::max(0.0, vadjustment_->get_upper() - page);
  // The last row goes to the very end, which brings the footer and the bottom padding into view as
  // far as the page allows.
  if (row + 1 == rowCount() && target >= bottom - page) target = maxValue;
  return std::clamp(target, 0.0, maxValue);
}

void VirtualItemView::scrollToIndex(std::size_t index, ScrollAlign align, bool animate) {
  if (index >= itemCount()) return;
  if (!allocated_ || !vadjustment_) {
    // Without a size no offset can be worked out. The request waits for on_size_allocate, and a
    // later one replaces it.
    pendingScroll_ = std::make_pair(index, align);
    return;
  }
  const double target = targetOffsetFor(index, align);
  if (!animate || !animationsEnabled() || !get_mapped()) {
    // A running animation has to stop, or its next frame would pull the view back to its own path.
    if (tickId_ != 0) {
      remove_tick_callback(tickId_);
      tickId_ = 0;
    }
    vadjustment_->set_value(target);
    return;
  }
  // A running animation is sent to the new target from where it is now, with the callback it
  // already has.
  animFrom_ = vadjustment_->get_value();
  animTo_ = target;
  // A negative start means not started. The first frame sets the time, so a delay before it takes
  // nothing off the animation.
  animStart_ = -1;
  if (tickId_ == 0) tickId_ = add_tick_callback(sigc::mem_fun(*this, &VirtualItemView::onAnimationTick));
}

bool VirtualItemView::onAnimationTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (animStart_ < 0) animStart_ = now;
  const double t = std::min(1.0, static_cast<double>(now - animStart_) / kScrollAnimationMicros);
  // Starts fast and slows towards the target: half way through the time, 1 - 0.5^3 = 0.875 of the
  // distance is done, so a scroll from 0 to 400 stands at 350.
  const double eased = 1 - std::pow(1 - t, 3);
  vadjustment_->set_value(animFrom_ + (animTo_ - animFrom_) * eased);
  if (t >= 1) {
    // Returning false removes the callback, so the id is cleared to keep others from removing it a
    // second time.
    tickId_ = 0;
    return false;
  }
  return true;
}

// ---- keyboard, pointer and focus ----

void VirtualItemView::setCursor(std::size_t index, bool scrollToIt) {
  // An index out of range, or an item that takes no cursor, leaves everything as it was.
  if (index >= itemCount() || !takesCursor(index)) return;
  const auto old = cursor_;
  cursor_ = index;
  // The anchor follows the cursor. Callers that extend a range save it beforehand and put it back.
  anchor_ = index;
  for (auto& slot : slots_) {
    if (slot.index && (slot.index == old || slot.index == cursor_)) applyRowState(slot);
  }
  // Scrolling comes before the announcement, since it binds the row that the announcement needs.
  if (scrollToIt) scrollToIndex(index, ScrollAlign::Nearest, false);
  if (old != cursor_) {
    announceCursor();
    if (has_visible_focus()) queue_draw();
    cursorChanged_.emit(index);
  }
}

void VirtualItemView::moveCursorTo(std::size_t index, bool extend) {
  const std::size_t from = cursor_.value_or(index);
  if (!anchor_) anchor_ = from;
  // setCursor is about to overwrite the anchor, so it is kept aside. Starting at item 5, three
  // Shift+Down presses in a list ask for the ranges 5 to 6, 5 to 7 and 5 to 8.
  const auto anchor = anchor_;
  setCursor(index, true);
  // Keep the focus on the view: a focused child inside a row would be recycled away.
  if (get_focus_child()) grab_focus();
  if (extend) {
    anchor_ = anchor;
    rangeRequested_.emit(*anchor_, index);
  }
}

void VirtualItemView::moveCursor(long delta, bool extend) {
  const std::size_t n = itemCount();
  if (n == 0) return;
  if (!cursor_) {
    if (auto first = cursorRowNear(0, 1)) moveCursorTo(*first, extend);
    return;
  }
  // Signed numbers keep a step above the first item from wrapping around. The target is clamped,
  // so with 10 items in 4 columns, Down from item 8 aims at 12 and lands on 9.
  const long target = std::clamp(static_cast<long>(*cursor_) + delta, 0L, static_cast<long>(n) - 1);
  if (auto row = cursorRowNear(static_cast<std::size_t>(target), delta < 0 ? -1 : 1)) moveCursorTo(*row, extend);
}

// Finds the closest item that takes the cursor, starting with the index itself, then going on in
// the direction of step, then the other way. With a heading at 0, looking up from 0 finds nothing
// and turns to item 1. The step must not be 0, or the search would not advance.
std::optional<std::size_t> VirtualItemView::cursorRowNear(std::size_t index, long step) const {
  const long n = static_cast<long>(itemCount());
  if (n == 0) return std::nullopt;
  const long from = std::min(static_cast<long>(index), n - 1);
  for (const long direction : {step, -step})
    for (long i = from; i >= 0 && i < n; i += direction)
      if (takesCursor(static_cast<std::size_t>(i))) return static_cast<std::size_t>(i);
  return std::nullopt;
}

// Keys that move the cursor count as handled even when it has nowhere to go. Space, Enter and the
// menu keys act only when the view itself has the focus, and otherwise go on to the control inside
// the row.
bool VirtualItemView::on_key_press_event(GdkEventKey* event) {
  const std::size_t n = itemCount();
  if (n == 0) return Gtk::Container::on_key_press_event(event);
  // The mask drops lock keys such as Caps Lock, which would otherwise count as modifiers.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool shift = (mods & GDK_SHIFT_MASK) != 0;
  const bool control = (mods & GDK_CONTROL_MASK) != 0;
  const long columns = std::max(1, geometry_.columns);
  const long page = static_cast<long>(pageItems());
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      moveCursor(-columns, shift);
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      moveCursor(columns, shift);
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: {
      if (columns == 1) break;  // a list leaves sideways keys to the rows and the window
      const bool right = event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right;
      // Right means forward from left to right and back from right to left; comparing it with the
      // direction covers all four cases.
      moveCursor(right != rtl ? 1 : -1, shift);
      return true;
    }
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      moveCursor(-page, shift);
      return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      moveCursor(page, shift);
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      if (auto first = cursorRowNear(0, 1)) moveCursorTo(*first, shift);
      return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      if (auto last = cursorRowNear(n - 1, -1)) moveCursorTo(*last, shift);
      return true;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (!is_focus()) break;  // a focused button in a row takes its own Space
      if (cursor_) {
        if (control) {
          toggleRequested_.emit(*cursor_);
        } else {
          activated_.emit(*cursor_);
        }
      }
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (!is_focus()) break;
      if (cursor_) activated_.emit(*cursor_);
      return true;
    case GDK_KEY_Menu:
    case GDK_KEY_F10:
      // The context-menu keys do on the cursor what a long press does on a row.
      if (!is_focus() || (event->keyval == GDK_KEY_F10 && (!shift || control))) break;
      if (cursor_) longPressed_.emit(*cursor_);
      return true;
    default:
      break;
  }
  return Gtk::Container::on_key_press_event(event);
}

// Climbs from the widget that received the event up to the view, so a press on a label or an image
// inside a button counts as one on the button.
bool VirtualItemView::startsOnControl() {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  GtkWidget* target = gtk_get_event_widget(event);
  // The event is a copy that belongs to the caller. The target widget is only borrowed.
  gdk_event_free(event);
  for (GtkWidget* w = target; w && w != static_cast<Gtk::Widget*>(this)->gobj(); w = gtk_widget_get_parent(w)) {
    if (GTK_IS_BUTTON(w)) return true;
  }
  return false;
}

namespace {

// Searches the widget tree depth first for a button under a point given in the view's coordinates.
// Widgets that are not shown are skipped along with all they contain, and the inside of a button
// is not searched further.
GtkWidget* buttonIn(GtkWidget* widget, GtkWidget* view, int x, int y) {
  if (!gtk_widget_get_mapped(widget) || !gtk_widget_get_child_visible(widget)) return nullptr;
  if (GTK_IS_BUTTON(widget)) {
    int bx = 0, by = 0;
    if (!gtk_widget_translate_coordinates(view, widget, x, y, &bx, &by)) return nullptr;
    const bool inside =
        bx >= 0 && by >= 0 && bx < gtk_widget_get_allocated_width(widget) && by < gtk_widget_get_allocated_height(widget);
    return inside ? widget : nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    GtkWidget* view;
    int x, y;
    GtkWidget* found = nullptr;
  } search{view, x, y};
  // forall visits internal children too. It cannot be stopped early, so the callback does nothing
  // more once a button is found.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = buttonIn(child, s->view, s->x, s->y);
      },
      &search);
  return search.found;
}

}  // namespace

GtkWidget* VirtualItemView::buttonAt(double x, double y) {
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  GtkWidget* view = static_cast<Gtk::Widget*>(this)->gobj();
  for (const auto& slot : slots_) {
    // A slot without an item is hidden or waiting to be reused, and its buttons stand for nothing.
    if (!slot.index || !slot.widget) continue;
    if (GtkWidget* button = buttonIn(slot.widget->gobj(), view, px, py)) return button;
  }
  return nullptr;
}

void VirtualItemView::holdPressedButton(GtkWidget* button) {
  // The button may be destroyed between press and release. The weak pointer then turns
  // pressedButton_ into null. The old registration is removed first, since both use the same
  // field.
  if (pressedButton_) g_object_remove_weak_pointer(G_OBJECT(pressedButton_), reinterpret_cast<gpointer*>(&pressedButton_));
  pressedButton_ = button;
  if (pressedButton_) g_object_add_weak_pointer(G_OBJECT(pressedButton_), reinterpret_cast<gpointer*>(&pressedButton_));
}

void VirtualItemView::onReleased(int, double x, double y) {
  GtkWidget* pressed = pressedButton_;
  // The held button is let go before any click, whose handler may change the rows or start
  // something new.
  holdPressedButton(nullptr);
  if (pressed && !longPressFired_ && buttonAt(x, y) == pressed) {
    pressOnControl_ = false;
    if (gtk_widget_is_sensitive(pressed)) gtk_button_clicked(GTK_BUTTON(pressed));
    return;
  }
  if (longPressFired_ || std::exchange(pressOnControl_, false)) return;
  const auto index = indexAt(x, y);
  if (!index) return;
  GdkModifierType state{};
  gtk_get_current_event_state(&state);
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  // The cursor comes to the row first, so that the focus arrives where the pointer is.
  const std::size_t anchor = anchor_.value_or(*index);
  // setCursor moves the anchor, so its earlier value was read above. With the anchor on 3,
  // Shift+click on 7 and then on 5 asks for 3 to 7 and then 3 to 5.
  setCursor(*index, false);
  if (!is_focus()) grab_focus();
  if (mods & GDK_CONTROL_MASK) {
    toggleRequested_.emit(*index);
  } else if (mods & GDK_SHIFT_MASK) {
    anchor_ = anchor;
    rangeRequested_.emit(anchor, *index);
  } else {
    activated_.emit(*index);
  }
}

void VirtualItemView::onLongPressed(double x, double y) {
  const auto index = indexAt(x, y);
  if (!index) return;
  // The release that follows sees this and does not activate the row as well. The next press
  // clears it.
  longPressFired_ = true;
  setCursor(*index, false);
  longPressed_.emit(*index);
}

void VirtualItemView::onSecondaryPressed(int, double x, double y) {
  const auto index = indexAt(x, y);
  if (!index) return;
  // Claiming the sequence keeps widgets around the view from acting on the same click.
  secondaryPress_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  setCursor(*index, false);
  if (!is_focus()) grab_focus();
  longPressed_.emit(*index);
}

bool VirtualItemView::on_focus(Gtk::DirectionType direction) {
  // Forward, the focus goes through the header's controls, the view itself, the cursor row's
  // controls and the footer's; backward, through the same stops in reverse. Returning false lets
  // the focus leave the view.
  const bool headerFocusable = header_ && header_->get_visible();
  // An empty view is no stop of its own: the keyboard passes through its header's and footer's controls.
  const bool stop = itemCount() > 0;
  // Arriving by the keyboard, the ring goes where the cursor is: a cursor row scrolled away comes into view.
  auto arrive = [this] {
    grab_focus();
    revealCursor();
    return true;
  };
  if (is_focus()) {
    // Tab goes on into the controls of the cursor row, then out of the view; Shift+Tab goes back
    // into the header's controls first.
    // After the rows, Tab reaches the footer's controls.
    if (direction == Gtk::DIR_TAB_FORWARD && cursor_) {
      if (auto* row = rowForIndex(*cursor_); row && row->child_focus(direction)) return true;
    }
    if (direction == Gtk::DIR_TAB_FORWARD && focusFooter(direction)) return true;
    if (direction == Gtk::DIR_TAB_BACKWARD && headerFocusable && header_->child_focus(direction)) return true;
    return false;
  }
  if (auto* child = get_focus_child()) {
    // The child that holds the focus gets the first chance to move it among its own controls. Only
    // when it has no further one does the view pick the next stop.
    if (child->child_focus(direction)) return true;
    if (child == header_) {
      if (direction != Gtk::DIR_TAB_FORWARD) return false;
      return stop ? arrive() : focusFooter(direction);
    }
    if (direction == Gtk::DIR_TAB_BACKWARD) {
      // Back from the footer, the cursor row's controls come before the row, as Tab left them.
      if (child == footer_ && focusCursorRow(direction)) return true;
      if (stop) return arrive();
      return child == footer_ && headerFocusable && header_->child_focus(direction);
    }
    if (child != footer_ && direction == Gtk::DIR_TAB_FORWARD && focusFooter(direction)) return true;
    return false;
  }
  // Shift+Tab from below comes into the footer first, then the cursor row's controls.
  if (direction == Gtk::DIR_TAB_BACKWARD && focusFooter(direction)) return true;
  if (direction == Gtk::DIR_TAB_BACKWARD && focusCursorRow(direction)) return true;
  if (direction == Gtk::DIR_TAB_FORWARD && headerFocusable && header_->child_focus(direction)) return true;
  if (stop) return arrive();
  if (direction == Gtk::DIR_TAB_FORWARD) return focusFooter(direction);
  return direction == Gtk::DIR_TAB_BACKWARD && headerFocusable && header_->child_focus(direction);
}

// Sends the focus into the controls of the cursor row. The answer is false when there is no cursor
// or the row has nothing to focus, and the caller tries its next stop.
bool VirtualItemView::focusCursorRow(Gtk::DirectionType direction) {
  ensureCursor();
  // Its controls are reached where the row is: a row scrolled away has none bound.
  revealCursor();
  Gtk::Widget* row = cursor_ ? rowForIndex(*cursor_) : nullptr;
  return row && row->child_focus(direction);
}

bool VirtualItemView::focusFooter(Gtk::DirectionType direction) {
  if (!footer_ || !footer_->get_visible() || !footer_->child_focus(direction)) return false;
  // The footer lies after the rows, often out of view: bring it in.
  if (vadjustment_) {
    const double top = padding().get_top() + rowsExtent();
    const double page = vadjustment_->get_page_size();
    const double value = vadjustment_->get_value();
    if (top < value || top + footerHeight_ > value + page) {
      // Shows the whole footer when it fits: a footer at 1000, 80 high, in a page of 600 gives
      // min(1000, 480) = 480. One 700 high gives min(1000, 1100) = 1000, so its top is shown.
      const double target = std::min(top, top + footerHeight_ - page);
      vadjustment_->set_value(std::clamp(target, vadjustment_->get_lower(),
                                         std::max(vadjustment_->get_lower(), vadjustment_->get_upper() - page)));
    }
  }
  return true;
}

// The cursor starts on the first item in view when the view first takes the focus.
void VirtualItemView::ensureCursor() {
  if (cursor_ || itemCount() == 0) return;
  const auto bound = boundIndices();
  const double top = vadjustment_ ? vadjustment_->get_value() : 0;
  // Overscan rows above the viewport are bound too, so the loop passes over them to the first row
  // whose top is in view. If there is none, the first bound item serves.
  std::size_t first = bound.empty() ? 0 : bound.front();
  for (auto i : bound) {
    if (padding().get_top() + itemTop(i) >= top) {
      first = i;
      break;
    }
  }
  if (auto row = cursorRowNear(first, 1)) setCursor(*row, false);
}

void VirtualItemView::revealCursor() {
  if (!cursor_ || *cursor_ >= itemCount() || !vadjustment_) return;
  if (!allocated_) {
    pendingScroll_ = std::make_pair(*cursor_, ScrollAlign::Nearest);
    return;
  }
  const double target = targetOffsetFor(*cursor_, ScrollAlign::Nearest);
  // Both conditions are needed: an offset that already fits does not prove that the item has a
  // row.
  if (target == vadjustment_->get_value() && rowForIndex(*cursor_)) return;
  // Bound and placed now, not at the next frame: the focus and a reader come to the row at once.
  scrollToIndex(*cursor_, ScrollAlign::Nearest, false);
  if (!inAllocate_) positionRows();
}

void VirtualItemView::on_grab_focus() {
  Gtk::Container::on_grab_focus();
  // Comes after the base class has moved the focus, so there is a cursor for the ring and the keys
  // from the start.
  ensureCursor();
}

bool VirtualItemView::on_focus_in_event(GdkEventFocus* event) {
  ensureCursor();
  queue_draw();
  const bool handled = Gtk::Container::on_focus_in_event(event);
  // Repeated even for the row announced last, since a reader coming back to the list has to hear
  // where it is.
  announceCursor(true);
  return handled;
}

bool VirtualItemView::on_focus_out_event(GdkEventFocus* event) {
  queue_draw();
  const bool handled = Gtk::Container::on_focus_out_event(event);
  // With the focus gone, this takes the focused state back from the cursor row and forgets it as
  // announced.
  announceCursor();
  return handled;
}

}  // namespace corvanta::widgets
