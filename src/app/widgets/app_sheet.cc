#include "app/widgets/app_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

namespace {

constexpr int kDefaultMaxWidth = 640;
constexpr double kFlingVelocity = 700.0;  // pixels per second downwards that closes the sheet
constexpr double kSlideMs = 250.0;

const char* const kSheetKey = "corvanta-sheet-state";

// The sheet's surface and column are measured height for width whatever they hold: pushed empty,
// they would keep the "constant size" the toolkit remembers from then, and the sheet would take the
// height its content has at its narrowest (wrapped lines, chips each on a line of their own).
class SheetSurface final : public Gtk::EventBox {
 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
};

class SheetColumn final : public Gtk::Box {
 public:
  SheetColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
};

// The drag and slide state of one open sheet, owned by its view.
struct SheetState {
  OverlayHost* host = nullptr;
  std::weak_ptr<ModalRoute> route;
  bool dismissible = true;
  double dragStartOffset = 0;
  bool closing = false;
  guint tickId = 0;
  gint64 slideStart = -1;
  int slideFrom = 0;
  int slideTo = 0;
  Glib::RefPtr<Gtk::GestureDrag> drag;
  Glib::RefPtr<Gtk::GestureSwipe> swipe;
  Gtk::Widget* view = nullptr;
};

void slideTo(SheetState& st, int target, bool closeAfter) {
  auto route = st.route.lock();
  if (!route || !route->isOpen()) return;
  if (st.tickId) {
    st.view->remove_tick_callback(st.tickId);
    st.tickId = 0;
  }
  if (!theme::animationsEnabled() || !st.view->get_mapped()) {
    if (closeAfter) {
      route->close();
    } else {
      st.host->setSheetOffset(*route, target);
    }
    return;
  }
  st.slideFrom = st.host->sheetOffset(*route);
  st.slideTo = target;
  st.slideStart = -1;
  st.closing = closeAfter;
  st.tickId = st.view->add_tick_callback([&st](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    auto r = st.route.lock();
    if (!r || !r->isOpen()) {
      st.tickId = 0;
      return false;
    }
    const gint64 now = clock->get_frame_time();
    if (st.slideStart < 0) {
      // Wait for the first layout, which gives the sheet its height.
      const int height = st.host->sheetHeight(*r);
      if (height <= 0) return true;
      st.slideFrom = std::min(st.slideFrom, height);
      st.slideStart = now;
    }
    const double t = std::min(1.0, (now - st.slideStart) / 1000.0 / kSlideMs);
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
    st.host->setSheetOffset(*r, static_cast<int>(st.slideFrom + (st.slideTo - st.slideFrom) * eased));
    if (t < 1.0) return true;
    st.tickId = 0;
    if (st.closing) r->close();
    return false;
  });
}

void endDrag(SheetState& st, double dy, double velocity) {
  auto route = st.route.lock();
  if (!route || !route->isOpen()) return;
  const int height = st.host->sheetHeight(*route);
  const int offset = st.host->sheetOffset(*route);
  (void)dy;
  if (st.dismissible && (velocity > kFlingVelocity || (height > 0 && offset > height / 2))) {
    slideTo(st, height, true);
  } else {
    slideTo(st, 0, false);
  }
}

}  // namespace

std::shared_ptr<ModalRoute> showAppSheet(Gtk::Widget& context, const std::function<Gtk::Widget*(ModalRoute&)>& build,
                                         const AppSheetOptions& options) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;

  // An event box gives the sheet its own input window, so drags on its background reach it.
  auto* sheet = Gtk::make_managed<SheetSurface>();
  sheet->set_visible_window(true);
  sheet->get_style_context()->add_class("app-sheet");
  auto* column = Gtk::make_managed<SheetColumn>();
  sheet->add(*column);
  if (options.showDragHandle) {
    auto* handle = Gtk::make_managed<Gtk::Box>();
    handle->get_style_context()->add_class("drag-handle");
    handle->set_size_request(32, 4);
    handle->set_halign(Gtk::ALIGN_CENTER);
    handle->set_margin_top(22);
    handle->set_margin_bottom(22);
    column->pack_start(*handle, Gtk::PACK_SHRINK);
  }

  ModalOptions modal;
  modal.placement = ModalPlacement::bottomSheet;
  modal.dismissible = options.isDismissible;
  modal.maxWidth = options.maxWidth.value_or(kDefaultMaxWidth);
  modal.maxHeight = options.maxHeight.value_or(-1);
  modal.maxHeightShare = options.maxHeightShare.value_or(-1);
  auto route = host->pushModal(*sheet, modal);

  auto* state = new SheetState();
  state->host = host;
  state->route = route;
  state->dismissible = options.isDismissible;
  state->view = sheet;
  sheet->set_data(kSheetKey, state, [](void* p) { delete static_cast<SheetState*>(p); });

  if (Gtk::Widget* content = build(*route)) {
    content->set_vexpand(true);
    column->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  }
  column->show_all();
  // Focus goes to the first control of the content now that it exists.
  sheet->set_can_focus(false);
  if (!sheet->child_focus(Gtk::DIR_TAB_FORWARD)) {
    sheet->set_can_focus(true);
    sheet->grab_focus();
  }

  if (options.enableDrag) {
    sheet->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    state->drag = Gtk::GestureDrag::create(*sheet);
    state->drag->set_propagation_phase(Gtk::PHASE_BUBBLE);
    state->drag->signal_drag_begin().connect([state](double, double) {
      if (auto r = state->route.lock()) state->dragStartOffset = state->host->sheetOffset(*r);
    });
    state->drag->signal_drag_update().connect([state](double, double dy) {
      if (auto r = state->route.lock(); r && r->isOpen())
        state->host->setSheetOffset(*r, static_cast<int>(state->dragStartOffset + dy));
    });
    state->swipe = Gtk::GestureSwipe::create(*sheet);
    state->swipe->set_propagation_phase(Gtk::PHASE_BUBBLE);
    auto velocity = std::make_shared<double>(0);
    state->swipe->signal_swipe().connect([velocity](double, double vy) { *velocity = vy; });
    state->drag->signal_drag_end().connect([state, velocity](double, double dy) {
      // The swipe gesture reports its velocity at the same release; read it after this turn.
      Glib::signal_idle().connect_once([state, dy, velocity, route = state->route] {
        if (auto r = route.lock(); r && r->isOpen()) endDrag(*state, dy, *velocity);
        *velocity = 0;
      });
    });
  }

  // Slide in from below.
  if (theme::animationsEnabled() && host->get_mapped()) {
    // Starts fully below the edge: offsets are clamped to the sheet's height when placed.
    host->setSheetOffset(*route, 1 << 20);
    slideTo(*state, 0, false);
  }
  return route;
}

}  // namespace corvanta::widgets
