#include "app/widgets/navigator.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

namespace {
const char* const kNavigatorKey = "corvanta-navigator";

// What `widget` shows now, for drawing under a page that slides over it; null when it shows nothing.
// Only for a widget that has its allocation: the toolkit draws none that waits for one.
Cairo::RefPtr<Cairo::Surface> snapshotOf(Gtk::Widget* widget) {
  if (!widget || !widget->get_mapped()) return {};
  const int width = widget->get_allocated_width();
  const int height = widget->get_allocated_height();
  if (width <= 0 || height <= 0) return {};
  const int scale = widget->get_scale_factor();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget->gobj(), cr->cobj());
  return surface;
}

}  // namespace

// Holds a slide-up route's page, moved down by a share of its height, over a picture of the page
// that was showing when the route came.
class Navigator::SlideLayer final : public Gtk::Bin {
 public:
  SlideLayer() {
    set_has_window(false);
    set_name("slide-up-route");
  }
  void setUnder(Cairo::RefPtr<Cairo::Surface> under) {
    under_ = std::move(under);
    queue_draw();
  }
  void setOffset(double offset) {
    offset_ = offset;
    queue_allocate();
    queue_draw();
  }
  double offset() const { return offset_; }

 private:
  // Where the window's background comes from: the application's root, else the toplevel.
  Gtk::Widget& backgroundSource() {
    for (Gtk::Widget* w = get_parent(); w; w = w->get_parent())
      if (w->get_style_context()->has_class("corvanta-root")) return *w;
    return *get_toplevel();
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    Gtk::Widget* child = get_child();
    if (!child || !child->get_visible()) return;
    Gtk::Allocation moved = allocation;
    moved.set_y(allocation.get_y() + static_cast<int>(std::lround(offset_ * allocation.get_height())));
    child->size_allocate(moved);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->clip();
    if (under_ && offset_ > 0) {
      cr->save();
      cr->set_source(under_, 0, 0);
      cr->paint();
      cr->restore();
      // The page covers what it slides over with the window's background, as it does once in place.
      const int height = get_allocated_height();
      const double top = std::round(offset_ * height);
      backgroundSource().get_style_context()->render_background(cr, 0, top, get_allocated_width(), height);
    }
    return Gtk::Bin::on_draw(cr);
  }

 private:
  Cairo::RefPtr<Cairo::Surface> under_;
  double offset_ = 0;
};

Navigator::Navigator() : stack_(Gtk::make_managed<Gtk::Stack>()) {
  g_object_set_data(G_OBJECT(gobj()), kNavigatorKey, this);
  stack_->set_transition_duration(200);
  stack_->set_hhomogeneous(false);
  stack_->set_vhomogeneous(false);
  stack_->show();
  add(*stack_);
  // Escape and Alt+Left go back from any page above the first once nothing else took them: the
  // focused control and the page first (a field clears its search, a sheet over the page closes),
  // also when nothing has the focus, as after a page came in over the control that had it.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    windowKeys_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
      windowKeys_ = window->signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::backKey), true);
  });
}

bool Navigator::backKey(GdkEventKey* event) {
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool back = (event->keyval == GDK_KEY_Escape && mods == 0) ||
                    (event->keyval == GDK_KEY_Left && mods == GDK_MOD1_MASK);
  // A navigator under another's page, or under a sheet, is not the one the user sees.
  if (!back || routes_.size() <= 1 || modalCount() > 0 || !get_is_drawable() || !is_sensitive()) return false;
  maybePop();
  return true;
}

PopGuard::~PopGuard() {
  if (navigator_) navigator_->removeGuard(*this);
}

Navigator::~Navigator() {
  windowKeys_.disconnect();
  revealing_.disconnect();
  pendingReveal_ = nullptr;
  transition_.reset();
  transitionEnd_ = nullptr;
  if (gobj()) g_object_set_data(G_OBJECT(gobj()), kNavigatorKey, nullptr);
  for (auto& [page, guard] : guards_) guard->navigator_ = nullptr;
}

Navigator* Navigator::of(Gtk::Widget& widget) {
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w))
    if (auto* nav = static_cast<Navigator*>(g_object_get_data(G_OBJECT(w), kNavigatorKey))) return nav;
  return nullptr;
}

Navigator* Navigator::rootOf(Gtk::Widget& widget) {
  Navigator* found = nullptr;
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w))
    if (auto* nav = static_cast<Navigator*>(g_object_get_data(G_OBJECT(w), kNavigatorKey))) found = nav;
  return found;
}

void Navigator::showPage(Route& route, bool forward) {
  Gtk::Widget& holder = *route.holder;
  if (!holder.get_parent()) stack_->add(holder, "route-" + std::to_string(++serial_));
  route.page->show();
  holder.show();
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const bool toLeft = forward != rtl;
  stack_->set_transition_type(toLeft ? Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT : Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  stack_->set_visible_child(holder);
}

void Navigator::showAgain(Gtk::Widget& holder, const FocusReturn& opener, const std::function<void()>& show) {
  // The stack would put a focus it held in the closing page on the control it remembers of the page
  // shown again, or on that page's first control once the remembered one is gone (rebuilt while
  // covered). The keyboard goes back to the route's opener, or to the control now in its place.
  const bool leaving = keyboardFocusIn(*stack_) && !keyboardFocusIn(holder);
  if (leaving)
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  show();
  if (leaving && keyboardFocusLost(*this) && !opener.restore()) holder.child_focus(Gtk::DIR_TAB_FORWARD);
}

void Navigator::drop(Route route) {
  Gtk::Widget* page = route.page;
  auto gone = std::remove_if(guards_.begin(), guards_.end(), [page](auto& g) { return g.first == page; });
  for (auto it = gone; it != guards_.end(); ++it) it->second->navigator_ = nullptr;
  guards_.erase(gone, guards_.end());
  if (route.holder && route.holder->get_parent() == stack_) {
    stack_->remove(*route.holder);
    destroyOnceUnparented(*route.holder);
  }
  if (route.closed) route.closed();
}

bool Navigator::transitionRunning() const { return static_cast<bool>(transitionEnd_); }

void Navigator::finishTransition() {
  // Stops the tween without applying more, then puts the end state in place.
  transition_.reset();
  auto end = std::move(transitionEnd_);
  transitionEnd_ = nullptr;
  if (end) end();
  if (auto reveal = std::move(pendingReveal_)) reveal();
}

void Navigator::runTransition(std::chrono::milliseconds duration, Curve curve, std::function<void(double)> apply,
                              std::function<void()> end) {
  transitionEnd_ = std::move(end);
  transition_ = std::make_unique<Tween>(*this, duration, curve, std::move(apply), [this] {
    auto done = std::move(transitionEnd_);
    transitionEnd_ = nullptr;
    if (done) done();
  });
  // Without animations it ended inside the constructor.
  if (!transitionEnd_) transition_.reset();
}

void Navigator::slideIn(Route& route, Gtk::Widget* under) {
  auto* layer = static_cast<SlideLayer*>(route.holder);
  stack_->add(*layer, "route-" + std::to_string(++serial_));
  route.page->show();
  layer->show();
  layer->setOffset(1);
  runTransition(
      route.transition.duration, Curve::easeOutCubic, [layer](double value) { layer->setOffset(1 - value); },
      [layer] { layer->setOffset(0); });
  // The picture of the page under it is taken once that page has its allocation: a change just
  // before the route came (a bar shown, a text grown) leaves it waiting for the next frame's layout.
  // It stays shown until then; the route starts one height down, where that frame would not show it.
  Glib::RefPtr<Gdk::FrameClock> clock = get_frame_clock();
  if (!transitionRunning() || !under || !under->get_mapped() || !clock) return reveal(*layer, nullptr);
  pendingReveal_ = [this, layer] { reveal(*layer, nullptr); };
  revealing_ = clock->signal_layout().connect([this, layer, under] { reveal(*layer, under); }, true);
  clock->request_phase(Gdk::FRAME_CLOCK_PHASE_LAYOUT);
}

void Navigator::reveal(SlideLayer& layer, Gtk::Widget* under) {
  revealing_.disconnect();
  pendingReveal_ = nullptr;
  if (under) layer.setUnder(snapshotOf(under));
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_->set_visible_child(layer);
}

void Navigator::slideOut(Route route) {
  auto* layer = static_cast<SlideLayer*>(route.holder);
  runTransition(
      route.transition.reverseDuration, Curve::easeInCubic, [layer](double value) { layer->setOffset(value); },
      [this, route] {
        if (!routes_.empty()) {
          Gtk::Widget& under = *routes_.back().holder;
          showAgain(under, route.opener, [this, &under] {
            stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
            stack_->set_visible_child(under);
          });
        }
        drop(route);
      });
}

void Navigator::push(Gtk::Widget& page, const std::string& name) { push(page, name, RouteTransition{}); }

void Navigator::push(Gtk::Widget& page, const std::string& name, const RouteTransition& transition,
                     std::function<void()> closed) {
  finishTransition();
  Route route{&page, name, &page, transition, std::move(closed), FocusReturn::of(*this)};
  if (transition.kind == RouteTransition::Kind::slideUp) {
    Gtk::Widget* under = routes_.empty() ? nullptr : routes_.back().holder;
    auto* layer = Gtk::make_managed<SlideLayer>();
    layer->add(page);
    route.holder = layer;
    routes_.push_back(std::move(route));
    slideIn(routes_.back(), under);
  } else {
    routes_.push_back(std::move(route));
    showPage(routes_.back(), routes_.size() > 1);
  }
  changed_.emit();
}

bool Navigator::pop() {
  if (routes_.size() <= 1) return false;
  finishTransition();
  Route old = std::move(routes_.back());
  routes_.pop_back();
  if (old.transition.kind == RouteTransition::Kind::slideUp) {
    slideOut(std::move(old));
  } else {
    showAgain(*routes_.back().holder, old.opener, [this] { showPage(routes_.back(), false); });
    drop(std::move(old));
  }
  changed_.emit();
  return true;
}

bool Navigator::maybePop() {
  if (routes_.size() <= 1) return false;
  Gtk::Widget* page = routes_.back().page;
  for (auto& [p, guard] : guards_) {
    if (p != page) continue;
    if (guard->backAttempt() == PopDisposition::block) {
      guard->onBlocked();
      return false;
    }
  }
  return pop();
}

void Navigator::popToFirst() {
  closeAllModals();
  finishTransition();
  if (routes_.size() <= 1) return;
  std::vector<Route> old;
  while (routes_.size() > 1) {
    old.push_back(std::move(routes_.back()));
    routes_.pop_back();
  }
  showAgain(*routes_.front().holder, old.back().opener, [this] { showPage(routes_.front(), false); });
  for (auto& route : old) drop(std::move(route));
  changed_.emit();
}

void Navigator::replace(Gtk::Widget& page, const std::string& name, bool crossFade) {
  if (routes_.empty()) return push(page, name);
  finishTransition();
  Route old = std::move(routes_.back());
  routes_.back() = Route{&page, name, &page};
  if (!page.get_parent()) stack_->add(page, "route-" + std::to_string(++serial_));
  page.show();
  stack_->set_transition_type(crossFade ? Gtk::STACK_TRANSITION_TYPE_CROSSFADE : Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_->set_visible_child(page);
  if (old.page != &page) drop(std::move(old));
  changed_.emit();
}

void Navigator::replaceFirst(Gtk::Widget& page, const std::string& name, bool crossFade) {
  if (routes_.size() <= 1) return replace(page, name, crossFade);
  finishTransition();
  Route old = std::move(routes_.front());
  routes_.front() = Route{&page, name, &page};
  stack_->add(page, "route-" + std::to_string(++serial_));
  page.show();
  if (old.page != &page) drop(std::move(old));
  changed_.emit();
}

Gtk::Widget* Navigator::pageOf(Gtk::Widget& widget) const {
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent == GTK_WIDGET(stack_->gobj())) {
      for (auto& r : routes_)
        if (r.holder->gobj() == w) return r.page;
      return nullptr;
    }
  }
  return nullptr;
}

void Navigator::addGuard(Gtk::Widget& page, PopGuard& guard) {
  if (guard.navigator_) guard.navigator_->removeGuard(guard);
  guards_.emplace_back(&page, &guard);
  guard.navigator_ = this;
}

void Navigator::removeGuard(PopGuard& guard) {
  if (guard.navigator_ == this) guard.navigator_ = nullptr;
  guards_.erase(std::remove_if(guards_.begin(), guards_.end(), [&](auto& g) { return g.second == &guard; }),
                guards_.end());
}

}  // namespace corvanta::widgets
