#pragma once

// Drag-to-reorder over a virtualized list. A drag starts at once from a row's handle (or from a
// long press the screen turns into `startDrag`); a floating copy of the row follows the pointer,
// the drop place is marked, and the list scrolls while the pointer is near its top or bottom edge.
// The dragged item is followed by its key, so rows recycled or a page arriving meanwhile cannot
// shift what the drop reports.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/frameclock.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class GestureDrag;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

class VirtualItemView;

class ReorderableList {
 public:
  struct Callbacks {
    std::function<std::string(std::size_t index)> keyAt;
    std::function<std::optional<std::size_t>(const std::string& key)> indexOf;
    // The item that was at `from` should end at `to` (indices of the list before the move).
    std::function<void(std::size_t from, std::size_t to)> onReorder;
  };

  // `view` must outlive this object (keep it beside the view in the screen).
  ReorderableList(VirtualItemView& view, Callbacks callbacks);
  ~ReorderableList();
  ReorderableList(const ReorderableList&) = delete;
  ReorderableList& operator=(const ReorderableList&) = delete;

  // The scale of the floating copy while lifted (1.0 draws it at its size).
  void setLiftScale(double scale) { liftScale_ = scale; }
  double liftScale() const { return liftScale_; }

  // Makes `handle` (inside `row`, a row of the view) start dragging that row's item at once.
  void attachHandle(Gtk::Widget& handle, Gtk::Widget& row);
  // For rows that paint their handle: presses on `row` (a row of the view) that land where
  // `grabsAt` says, in the row's coordinates, start dragging its item at once; other presses go on
  // to the row's other gestures. `onHeld` hears when such a drag starts (true) and ends (false).
  void attachHandle(Gtk::Widget& row, std::function<bool(double x, double y)> grabsAt,
                    std::function<void(bool held)> onHeld = {});
  // Starts dragging the item at `index`, grabbed at `y` in the view's coordinates.
  void startDrag(std::size_t index, double y);
  // The pointer at `y` in the view's coordinates.
  void moveTo(double y);
  // Drops at the marked place and reports the move when the item changed place.
  void drop();
  void cancel();

  bool dragging() const { return key_.has_value(); }
  const std::optional<std::string>& draggedKey() const { return key_; }
  // The index the item would end at if dropped now.
  std::optional<std::size_t> target() const { return target_; }

 private:
  std::optional<std::size_t> indexOfRow(const Gtk::Widget& row) const;
  void attach(Gtk::Widget& handle, Gtk::Widget& row, std::function<bool(double, double)> grabsAt,
              std::function<void(bool)> onHeld);
  void updateTarget();
  void markRows();
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void finish();

  VirtualItemView& view_;
  std::weak_ptr<bool> viewAlive_;
  Callbacks callbacks_;
  double liftScale_ = 1.03;
  std::optional<std::string> key_;
  std::optional<std::size_t> target_;
  double grabOffset_ = 0;  // from the row's top to the grab point
  double pointerY_ = 0;
  Cairo::RefPtr<Cairo::ImageSurface> copy_;
  double copyWidth_ = 0, copyHeight_ = 0;
  guint tick_ = 0;
  gint64 lastFrame_ = -1;
  sigc::connection drawConnection_;
  std::vector<Glib::RefPtr<Gtk::GestureDrag>> handles_;
};

}  // namespace corvanta::widgets
