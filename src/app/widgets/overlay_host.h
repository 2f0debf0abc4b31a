#pragma once

#include <gtkmm/overlay.h>
#include <sigc++/signal.h>

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class EventBox;
class Revealer;
}  // namespace Gtk

namespace corvanta::widgets {

class OverlayHost;
class SnackBarMessenger;

// An open sheet or dialog. `close` ends it with a result (an empty `std::any` means dismissed
// without one); `onClosed` callbacks run once, after the view has been removed. A route whose host
// is destroyed ends silently: nothing runs, since the views of its follow-ups are gone too.
class ModalRoute : public std::enable_shared_from_this<ModalRoute> {
 public:
  void close(std::any result = {});
  bool isOpen() const { return open_; }
  void onClosed(std::function<void(const std::any&)> callback) { callbacks_.push_back(std::move(callback)); }

 private:
  friend class OverlayHost;
  bool open_ = true;
  OverlayHost* owner_ = nullptr;  // the host that shows it
  std::function<void(std::any)> closer_;
  std::vector<std::function<void(const std::any&)>> callbacks_;
};

// Where a modal's content sits on its host.
enum class ModalPlacement { centered, bottomSheet };

struct ModalOptions {
  ModalPlacement placement = ModalPlacement::centered;
  bool dismissible = true;  // a tap on the scrim or Escape closes it without a result
  int maxWidth = -1;        // -1: the host's width
  int maxHeight = -1;       // -1: the host's height
  double maxHeightShare = -1;  // in (0, 1]: at most this share of the host's height
  // When set, the content gets exactly this size for the host's current size (a dialog that
  // follows the window).
  std::function<void(int hostWidth, int hostHeight, int& width, int& height)> sizeFor;
};

// The layer that in-window modals (sheets, dialogs) and floating snack bars live on: an overlay over
// one child, with a scrim per modal. While a modal is open everything below it is insensitive, and
// keyboard focus moves into it. The outermost host of a window is its messenger for snack bars. A
// snack bar has one place for a window size: at the foot of the page column (see
// `setSnackBarColumn`), centred across it, above the widgets marked with `keepSnackBarsClearOf`.
// A modal opened while it shows covers it, dimmed and out of reach (and out of a reader's sight),
// where it stays; a bar shown while a modal is open comes above it.
class OverlayHost : public Gtk::Overlay {
 public:
  OverlayHost();
  ~OverlayHost() override;

  // The nearest host at or above `widget`, and the outermost one (the window's root host).
  static OverlayHost* of(Gtk::Widget& widget);
  static OverlayHost* rootOf(Gtk::Widget& widget);

  // Snack bars of the host below which `controls` sits keep above its top edge while it is drawn
  // (a player bar, a composer): they never cover it. For as long as the widget lives.
  static void keepSnackBarsClearOf(Gtk::Widget& controls);
  // The column where pages show (beside a navigation rail, say): snack bars are centred across it,
  // and while one shows the column gives up room at its foot for it, so that the bar covers none of
  // its rows. For as long as the widget lives; a window has one.
  static void setSnackBarColumn(Gtk::Widget& column);
  // A widget that paints controls it makes only when they are needed (a list row's buttons) names
  // their places, in its own coordinates: snack bars keep clear of them as of the controls made.
  static void setUnmadeControls(Gtk::Widget& widget, std::function<std::vector<Gdk::Rectangle>()> places);

  // Shows `content` (a managed widget) as a modal. `content` is placed by `options.placement`.
  std::shared_ptr<ModalRoute> pushModal(Gtk::Widget& content, const ModalOptions& options);
  // A host over part of a window (a page body) lets the window's root host show its modals, so that
  // their scrim covers the whole window; it still counts them, reports them and closes them.
  void setModalsCoverWindow(bool value) { modalsCoverWindow_ = value; }
  // Closes every open modal, topmost first, each without a result.
  void closeAllModals();
  // The topmost open modal, or null.
  ModalRoute* topModal() const;
  int modalCount() const { return static_cast<int>(layers_.size() + forwarded_.size()); }
  // Fired after a modal opened or closed on this host.
  sigc::signal<void()>& signalModalCountChanged() { return modalCountChanged_; }

  // The bottom sheet's vertical offset while it is dragged or animated (0 = fully shown).
  void setSheetOffset(ModalRoute& route, int offset);
  int sheetOffset(const ModalRoute& route) const;
  int sheetHeight(const ModalRoute& route) const;

  SnackBarMessenger& messenger();

 private:
  struct Layer;
  friend class SnackBarMessenger;
  bool placeChild(Gtk::Widget* widget, Gdk::Rectangle& allocation);
  Gdk::Rectangle layerRect(Layer& layer, int width, int height);
  Gdk::Rectangle snackRect(int width, int height);
  void closeLayer(ModalRoute& route, std::any result);
  void updateSensitivity();
  void raiseSnackArea();
  void reserveSnackRoom(GtkWidget* column, int margin);
  void dropForwarded(const ModalRoute& route);
  void discardLayer(ModalRoute& route);
  Layer* layerOf(const ModalRoute& route) const;
  bool onKeyPress(GdkEventKey* event);

  std::vector<std::unique_ptr<Layer>> layers_;
  std::unique_ptr<SnackBarMessenger> messenger_;
  Gtk::Widget* snackArea_ = nullptr;
  // How many of the modals the snack bar showing is above: those open when it came. A modal opened
  // after it covers it.
  size_t snackRaisedOver_ = 0;
  bool modalsCoverWindow_ = false;
  std::vector<std::shared_ptr<ModalRoute>> forwarded_;  // shown by the root host for this one
  sigc::signal<void()> modalCountChanged_;
};

}  // namespace corvanta::widgets
