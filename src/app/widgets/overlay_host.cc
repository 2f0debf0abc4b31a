#include "app/widgets/overlay_host.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/widgets/accessible_bounds.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

namespace {

const char* const kHostKey = "corvanta-overlay-host";
const char* const kClearKey = "corvanta-snack-clear";
const char* const kUnmadeKey = "corvanta-unmade-controls";

using UnmadeControls = std::function<std::vector<Gdk::Rectangle>()>;

// Between a snack bar and the window's bottom edge or the controls below it.
constexpr int kSnackGap = 10;

// The widgets snack bars keep clear of, with where each was last allocated; an entry goes with its
// widget's data, when the widget is finalized.
struct ClearOf {
  GtkWidget* widget;
  GtkAllocation last{};
};

std::vector<ClearOf*>& clearOfWidgets() {
  static std::vector<ClearOf*> widgets;
  return widgets;
}

// The page columns snack bars are centred across, each with the room it gives up for one.
struct SnackColumn {
  GtkWidget* widget;
  int reserved = 0;
};

std::vector<SnackColumn*>& snackColumns() {
  static std::vector<SnackColumn*> columns;
  return columns;
}

const char* const kColumnKey = "corvanta-snack-column";

// Whether `widget` takes presses or typing: a button of any kind, a switch, a text field.
bool isControl(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) || GTK_IS_SWITCH(widget) || GTK_IS_ENTRY(widget);
}

// The page's controls, below `root` and drawn, that `area` (in `host`'s coordinates) would cover.
// Only what meets the area is visited: a container wholly outside it is passed over.
void controlsUnder(GtkWidget* root, GtkWidget* host, const GdkRectangle& area, std::vector<GdkRectangle>& out) {
  if (!gtk_widget_is_drawable(root)) return;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(root, host, 0, 0, &x, &y)) return;
  const GdkRectangle own{x, y, gtk_widget_get_allocated_width(root), gtk_widget_get_allocated_height(root)};
  if (!gdk_rectangle_intersect(&own, &area, nullptr)) return;
  if (auto* unmade = static_cast<UnmadeControls*>(g_object_get_data(G_OBJECT(root), kUnmadeKey))) {
    for (const Gdk::Rectangle& place : (*unmade)()) {
      const GdkRectangle r{x + place.get_x(), y + place.get_y(), place.get_width(), place.get_height()};
      if (gdk_rectangle_intersect(&r, &area, nullptr)) out.push_back(r);
    }
  }
  if (isControl(root)) {
    if (gtk_widget_is_sensitive(root)) out.push_back(own);
    return;
  }
  if (!GTK_IS_CONTAINER(root)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* l = children; l; l = l->next) controlsUnder(GTK_WIDGET(l->data), host, area, out);
  g_list_free(children);
}

// Weak reference to a widget that may be destroyed meanwhile.
struct FocusMemo {
  GtkWidget* widget = nullptr;
  explicit FocusMemo(GtkWidget* w) : widget(w) {
    if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  }
  ~FocusMemo() {
    if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  }
  FocusMemo(const FocusMemo&) = delete;
  FocusMemo& operator=(const FocusMemo&) = delete;
};

}  // namespace

struct OverlayHost::Layer {
  std::shared_ptr<ModalRoute> route;
  Gtk::EventBox* scrim = nullptr;
  Gtk::Widget* content = nullptr;
  ModalOptions options;
  int offset = 0;
  int height = 0;
  std::unique_ptr<FocusMemo> focusBefore;
};

void ModalRoute::close(std::any result) {
  if (!open_) return;
  auto keep = shared_from_this();
  if (closer_) closer_(std::move(result));
}

OverlayHost::OverlayHost() {
  g_object_set_data(G_OBJECT(gobj()), kHostKey, this);
  signal_get_child_position().connect(sigc::mem_fun(*this, &OverlayHost::placeChild), false);
  signal_key_press_event().connect(sigc::mem_fun(*this, &OverlayHost::onKeyPress), false);
  messenger_ = std::make_unique<SnackBarMessenger>(*this);
  snackArea_ = &messenger_->area();
  add_overlay(*snackArea_);
}

OverlayHost::~OverlayHost() {
  // A managed widget's GObject may already be gone when its C++ side is destroyed.
  if (gobj()) g_object_set_data(G_OBJECT(gobj()), kHostKey, nullptr);
  for (auto& layer : layers_) {
    layer->route->open_ = false;
    layer->route->owner_ = nullptr;
    layer->route->closer_ = nullptr;
    layer->route->callbacks_.clear();
  }
  // Modals opened from this host go with it, silently, unless the whole window is going anyway.
  auto forwarded = std::move(forwarded_);
  for (auto& route : forwarded) {
    OverlayHost* owner = route->owner_;
    if (owner && owner->gobj() && !gtk_widget_in_destruction(GTK_WIDGET(owner->gobj()))) owner->discardLayer(*route);
  }
}

OverlayHost* OverlayHost::of(Gtk::Widget& widget) {
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    if (auto* host = static_cast<OverlayHost*>(g_object_get_data(G_OBJECT(w), kHostKey))) return host;
  }
  return nullptr;
}

OverlayHost* OverlayHost::rootOf(Gtk::Widget& widget) {
  OverlayHost* found = nullptr;
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    if (auto* host = static_cast<OverlayHost*>(g_object_get_data(G_OBJECT(w), kHostKey))) found = host;
  }
  return found;
}

SnackBarMessenger& OverlayHost::messenger() { return *messenger_; }

void OverlayHost::setUnmadeControls(Gtk::Widget& widget, std::function<std::vector<Gdk::Rectangle>()> places) {
  g_object_set_data_full(G_OBJECT(widget.gobj()), kUnmadeKey, new UnmadeControls(std::move(places)),
                         [](gpointer data) { delete static_cast<UnmadeControls*>(data); });
}

void OverlayHost::keepSnackBarsClearOf(Gtk::Widget& controls) {
  GObject* object = G_OBJECT(controls.gobj());
  if (g_object_get_data(object, kClearKey)) return;
  auto* entry = new ClearOf{controls.gobj()};
  clearOfWidgets().push_back(entry);
  g_object_set_data_full(object, kClearKey, entry, [](gpointer data) {
    auto* gone = static_cast<ClearOf*>(data);
    auto& all = clearOfWidgets();
    all.erase(std::remove(all.begin(), all.end(), gone), all.end());
    delete gone;
  });
  // A bar showing moves when the controls come, go or move. Placing it again does not allocate the
  // controls again, so this does not loop.
  auto placeAgain = [](GtkWidget* widget) {
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
      auto* host = static_cast<OverlayHost*>(g_object_get_data(G_OBJECT(w), kHostKey));
      if (host && host->messenger_->current()) gtk_widget_queue_allocate(GTK_WIDGET(host->gobj()));
    }
  };
  controls.signal_map().connect([widget = controls.gobj(), placeAgain] { placeAgain(widget); });
  controls.signal_unmap().connect([widget = controls.gobj(), placeAgain] { placeAgain(widget); });
  controls.signal_size_allocate().connect([entry, placeAgain](Gtk::Allocation& allocation) {
    const GtkAllocation now = *allocation.gobj();
    if (now.x == entry->last.x && now.y == entry->last.y && now.width == entry->last.width &&
        now.height == entry->last.height)
      return;
    entry->last = now;
    placeAgain(entry->widget);
  });
}

void OverlayHost::setSnackBarColumn(Gtk::Widget& column) {
  GObject* object = G_OBJECT(column.gobj());
  if (g_object_get_data(object, kColumnKey)) return;
  auto* entry = new SnackColumn{column.gobj()};
  snackColumns().push_back(entry);
  g_object_set_data_full(object, kColumnKey, entry, [](gpointer data) {
    auto* gone = static_cast<SnackColumn*>(data);
    auto& all = snackColumns();
    all.erase(std::remove(all.begin(), all.end(), gone), all.end());
    delete gone;
  });
}

void OverlayHost::reserveSnackRoom(GtkWidget* column, int margin) {
  auto* entry = static_cast<SnackColumn*>(g_object_get_data(G_OBJECT(column), kColumnKey));
  if (!entry || entry->reserved == margin) return;
  const int before = entry->reserved;
  entry->reserved = margin;
  // Not inside the allocation that worked it out: the column's new margin asks for a new layout.
  std::shared_ptr<GtkWidget> held(GTK_WIDGET(g_object_ref(column)), [](GtkWidget* w) { g_object_unref(w); });
  Glib::signal_idle().connect_once(
      [held, before, margin] {
        GtkWidget* widget = held.get();
        if (gtk_widget_in_destruction(widget)) return;
        gtk_widget_set_margin_bottom(widget, std::max(0, gtk_widget_get_margin_bottom(widget) - before + margin));
      },
      Glib::PRIORITY_HIGH_IDLE);
}

std::shared_ptr<ModalRoute> OverlayHost::pushModal(Gtk::Widget& content, const ModalOptions& options) {
  if (modalsCoverWindow_) {
    OverlayHost* root = rootOf(*this);
    if (root && root != this) {
      auto route = root->pushModal(content, options);
      forwarded_.push_back(route);
      // Runs before the caller's callbacks; it never runs after this host is gone (see the destructor).
      route->onClosed([this, weak = std::weak_ptr<ModalRoute>(route)](const std::any&) {
        if (auto closed = weak.lock()) dropForwarded(*closed);
      });
      modalCountChanged_.emit();
      return route;
    }
  }
  auto layer = std::make_unique<Layer>();
  layer->route = std::make_shared<ModalRoute>();
  layer->route->owner_ = this;
  layer->options = options;
  layer->content = &content;
  auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
  layer->focusBefore = std::make_unique<FocusMemo>(toplevel && toplevel->get_focus() ? toplevel->get_focus()->gobj() : nullptr);

  auto* scrim = Gtk::make_managed<Gtk::EventBox>();
  scrim->get_style_context()->add_class("scrim");
  scrim->set_visible_window(true);
  scrim->set_opacity(1.0);
  scrim->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  layer->scrim = scrim;
  // Nothing under it shows to a reader, as to the pointer and the keyboard.
  coversAllBeneath(*scrim);
  std::weak_ptr<ModalRoute> weak = layer->route;
  scrim->signal_button_release_event().connect([weak, dismissible = options.dismissible](GdkEventButton*) {
    if (auto route = weak.lock(); route && dismissible) route->close();
    return true;
  });
  layer->route->closer_ = [this, weak](std::any result) {
    if (auto route = weak.lock()) closeLayer(*route, std::move(result));
  };

  add_overlay(*scrim);
  add_overlay(content);
  scrim->show();
  content.show();
  auto route = layer->route;
  layers_.push_back(std::move(layer));
  // A snack bar shown before stays where it is, under the new scrim: dimmed, and out of reach of
  // the pointer and the keyboard until the modal closes. (One shown while a modal is open comes
  // above it: it tells of what the user did there.)
  updateSensitivity();
  // Keyboard focus moves into the modal; a modal without a focusable child takes it itself.
  if (!content.child_focus(Gtk::DIR_TAB_FORWARD)) {
    content.set_can_focus(true);
    content.grab_focus();
  }
  modalCountChanged_.emit();
  return route;
}

void OverlayHost::closeAllModals() {
  while (!forwarded_.empty()) {
    auto route = forwarded_.back();
    route->close();
    if (!forwarded_.empty() && forwarded_.back() == route) dropForwarded(*route);
  }
  while (!layers_.empty()) {
    auto route = layers_.back()->route;
    route->close();
    // A close that did not remove the layer (never expected) must not loop forever.
    if (!layers_.empty() && layers_.back()->route == route) closeLayer(*route, {});
  }
}

ModalRoute* OverlayHost::topModal() const {
  for (auto it = forwarded_.rbegin(); it != forwarded_.rend(); ++it)
    if ((*it)->isOpen()) return it->get();
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
    if ((*it)->route->isOpen()) return (*it)->route.get();
  return nullptr;
}

OverlayHost::Layer* OverlayHost::layerOf(const ModalRoute& route) const {
  for (auto& layer : layers_)
    if (layer->route.get() == &route) return layer.get();
  return nullptr;
}

void OverlayHost::dropForwarded(const ModalRoute& route) {
  auto it = std::find_if(forwarded_.begin(), forwarded_.end(), [&](auto& r) { return r.get() == &route; });
  if (it == forwarded_.end()) return;
  forwarded_.erase(it);
  modalCountChanged_.emit();
}

void OverlayHost::discardLayer(ModalRoute& route) {
  route.callbacks_.clear();
  closeLayer(route, {});
}

void OverlayHost::setSheetOffset(ModalRoute& route, int offset) {
  if (route.owner_ && route.owner_ != this) return route.owner_->setSheetOffset(route, offset);
  if (Layer* layer = layerOf(route)) {
    layer->offset = std::max(0, offset);
    layer->content->queue_resize();
  }
}

int OverlayHost::sheetOffset(const ModalRoute& route) const {
  if (route.owner_ && route.owner_ != this) return route.owner_->sheetOffset(route);
  const Layer* layer = layerOf(route);
  return layer ? layer->offset : 0;
}

int OverlayHost::sheetHeight(const ModalRoute& route) const {
  if (route.owner_ && route.owner_ != this) return route.owner_->sheetHeight(route);
  const Layer* layer = layerOf(route);
  return layer ? layer->height : 0;
}

void OverlayHost::closeLayer(ModalRoute& route, std::any result) {
  auto it = std::find_if(layers_.begin(), layers_.end(), [&](auto& l) { return l->route.get() == &route; });
  if (it == layers_.end()) return;
  std::unique_ptr<Layer> layer = std::move(*it);
  layers_.erase(it);
  auto keep = layer->route;
  keep->open_ = false;
  keep->owner_ = nullptr;
  keep->closer_ = nullptr;
  // Focus inside the closing modal must not linger on a widget that is about to go.
  Gtk::Container::remove(*layer->content);
  Gtk::Container::remove(*layer->scrim);
  updateSensitivity();
  modalCountChanged_.emit();
  // The element that had focus before gets it back, when it still can take it.
  if (GtkWidget* before = layer->focusBefore->widget) {
    if (gtk_widget_get_can_focus(before) && gtk_widget_is_sensitive(before) && gtk_widget_get_mapped(before))
      gtk_widget_grab_focus(before);
  }
  auto callbacks = std::move(keep->callbacks_);
  for (auto& callback : callbacks) callback(result);
  // Its callbacks and its caller may still read the closed modal now, so it goes after this turn.
  destroyOnceUnparented(*layer->content);
  destroyOnceUnparented(*layer->scrim);
}

void OverlayHost::updateSensitivity() {
  // Only the topmost modal takes input.
  if (Gtk::Widget* base = get_child()) base->set_sensitive(layers_.empty());
  snackRaisedOver_ = std::min(snackRaisedOver_, layers_.size());
  snackArea_->set_sensitive(layers_.size() == snackRaisedOver_);
  messenger_->setCovered(layers_.size() != snackRaisedOver_);
  for (size_t i = 0; i < layers_.size(); ++i) {
    const bool top = i + 1 == layers_.size();
    layers_[i]->content->set_sensitive(top);
    layers_[i]->scrim->set_sensitive(top);
  }
}

void OverlayHost::raiseSnackArea() {
  gtk_overlay_reorder_overlay(gobj(), snackArea_->gobj(), -1);
  snackRaisedOver_ = layers_.size();
  updateSensitivity();
}

bool OverlayHost::onKeyPress(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Escape || layers_.empty()) return false;
  Layer& top = *layers_.back();
  if (top.options.dismissible) top.route->close();
  return true;
}

Gdk::Rectangle OverlayHost::snackRect(int width, int height) {
  // The page column of this window, as it would be without the room it gives up for a bar.
  SnackColumn* column = nullptr;
  Gdk::Rectangle band(0, 0, width, height);
  for (SnackColumn* entry : snackColumns()) {
    GtkWidget* widget = entry->widget;
    if (!gtk_widget_is_drawable(widget) || !gtk_widget_is_ancestor(widget, GTK_WIDGET(gobj()))) continue;
    int cx = 0, cy = 0;
    if (!gtk_widget_translate_coordinates(widget, GTK_WIDGET(gobj()), 0, 0, &cx, &cy)) continue;
    column = entry;
    band = Gdk::Rectangle(cx, cy, gtk_widget_get_allocated_width(widget),
                          gtk_widget_get_allocated_height(widget) + entry->reserved);
    break;
  }
  int minW = 0, natW = 0, minH = 0, natH = 0;
  // Floating snack bars keep a fixed width on wide windows instead of spanning them, within the
  // column.
  int w = width >= 600 ? SnackBarMessenger::kFixedWidth : std::max(0, width - 30);
  if (column) w = std::min(w, std::max(0, band.get_width() - 30));
  snackArea_->get_preferred_width(minW, natW);
  const int usedW = std::max(w, minW);
  snackArea_->get_preferred_height_for_width(usedW, minH, natH);
  const int x = band.get_x() + (band.get_width() - usedW) / 2;

  // What the bar must not cover: the marked controls that are drawn below this host. Open sheets
  // cover the bar instead, so it does not move when they come and go.
  std::vector<Gdk::Rectangle> below;
  for (const ClearOf* entry : clearOfWidgets()) {
    GtkWidget* controls = entry->widget;
    if (!gtk_widget_is_drawable(controls) || !gtk_widget_is_ancestor(controls, GTK_WIDGET(gobj()))) continue;
    int cx = 0, cy = 0;
    if (!gtk_widget_translate_coordinates(controls, GTK_WIDGET(gobj()), 0, 0, &cx, &cy)) continue;
    below.emplace_back(cx, cy, gtk_widget_get_allocated_width(controls), gtk_widget_get_allocated_height(controls));
  }
  // From the column's foot up, past whatever it would cover; at the top when nothing leaves room.
  int y = std::min(height, band.get_y() + band.get_height()) - natH - kSnackGap;
  for (bool moved = true; moved && y > 0;) {
    moved = false;
    for (const Gdk::Rectangle& r : below) {
      if (r.get_width() <= 0 || r.get_height() <= 0) continue;
      const bool across = r.get_x() < x + usedW && x < r.get_x() + r.get_width();
      const bool meets = r.get_y() < y + natH + kSnackGap && y < r.get_y() + r.get_height();
      if (across && meets) {
        y = r.get_y() - kSnackGap - natH;
        moved = true;
      }
    }
  }
  y = std::max(0, y);
  if (column) {
    // The column ends above the bar while one shows: none of its rows is under it, on any page.
    const int foot = band.get_y() + band.get_height();
    // The bar's full height at once, not the sliding one: the room is there as it slides in.
    int barMin = 0, barH = 0;
    if (Gtk::Widget* bar = static_cast<Gtk::Bin*>(snackArea_)->get_child())
      bar->get_preferred_height_for_width(usedW, barMin, barH);
    const int top = y + natH - barH;  // where the bar's top is once it has slid in
    const int room = messenger_->current() && barH > 0 ? std::max(0, foot - (top - kSnackGap)) : 0;
    reserveSnackRoom(column->widget, room);
    return Gdk::Rectangle(x, y, usedW, natH);
  }
  // Nor a control of the page under it, such as a card's button or a row's menu: at the bottom the
  // bar moves to the side where it covers none, else it goes up past what it would cover.
  if (GtkWidget* page = get_child() ? GTK_WIDGET(get_child()->gobj()) : nullptr) {
    auto covered = [&](int atX, int atY) {
      std::vector<GdkRectangle> found;
      controlsUnder(page, GTK_WIDGET(gobj()), GdkRectangle{atX, atY, usedW, natH}, found);
      return found;
    };
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    const int side = std::min(15, std::max(0, (width - usedW) / 2));
    const int endX = rtl ? side : width - usedW - side, startX = rtl ? width - usedW - side : side;
    for (const int atX : {x, endX, startX}) {
      if (covered(atX, y).empty()) return Gdk::Rectangle(atX, y, usedW, natH);
    }
    int above = y;
    for (int guard = 0; guard < 16; ++guard) {
      const auto found = covered(x, above);
      if (found.empty()) {
        y = above;
        break;
      }
      // Controls all the way up (a list whose every row has a menu): the bar keeps its place.
      if (above == 0) break;
      int top = above;
      for (const GdkRectangle& r : found) top = std::min(top, r.y);
      above = std::max(0, top - kSnackGap - natH);
    }
  }
  return Gdk::Rectangle(x, y, usedW, natH);
}

Gdk::Rectangle OverlayHost::layerRect(Layer& layer, int width, int height) {
  Gtk::Widget* widget = layer.content;
  const int maxW = layer.options.maxWidth < 0 ? width : std::min(width, layer.options.maxWidth);
  int maxH = layer.options.maxHeight < 0 ? height : std::min(height, layer.options.maxHeight);
  if (layer.options.maxHeightShare > 0) maxH = std::min(maxH, static_cast<int>(height * layer.options.maxHeightShare));
  int minW = 0, natW = 0, minH = 0, natH = 0;
  widget->get_preferred_width(minW, natW);
  if (layer.options.placement == ModalPlacement::bottomSheet) {
    const int w = std::max(minW, maxW);
    widget->get_preferred_height_for_width(w, minH, natH);
    const int h = std::max(minH, std::min(natH, maxH));
    layer.height = h;
    return Gdk::Rectangle((width - w) / 2, height - h + std::min(layer.offset, h), w, h);
  }
  if (layer.options.sizeFor) {
    int w = 0, h = 0;
    layer.options.sizeFor(width, height, w, h);
    w = std::max(w, 0);
    h = std::max(h, 0);
    layer.height = h;
    return Gdk::Rectangle((width - w) / 2, (height - h) / 2, w, h);
  }
  const int w = std::max(minW, std::min(natW, maxW));
  widget->get_preferred_height_for_width(w, minH, natH);
  const int h = std::max(minH, std::min(natH, maxH));
  layer.height = h;
  return Gdk::Rectangle((width - w) / 2, (height - h) / 2, w, h);
}

bool OverlayHost::placeChild(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (widget == snackArea_) {
    allocation = snackRect(width, height);
    return true;
  }
  for (auto& layer : layers_) {
    if (widget == layer->scrim) {
      allocation = Gdk::Rectangle(0, 0, width, height);
      return true;
    }
    if (widget != layer->content) continue;
    allocation = layerRect(*layer, width, height);
    return true;
  }
  return false;
}

}  // namespace corvanta::widgets
