#include "app/widgets/navigator.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

namespace {
const char* const kNavigatorKey = "corvanta-navigator";
}

Navigator::Navigator() : stack_(Gtk::make_managed<Gtk::Stack>()) {
  g_object_set_data(G_OBJECT(gobj()), kNavigatorKey, this);
  stack_->set_transition_duration(200);
  stack_->set_hhomogeneous(false);
  stack_->set_vhomogeneous(false);
  stack_->show();
  add(*stack_);
}

PopGuard::~PopGuard() {
  if (navigator_) navigator_->removeGuard(*this);
}

Navigator::~Navigator() {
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

void Navigator::showPage(Gtk::Widget& page, bool forward) {
  if (!page.get_parent()) stack_->add(page, "route-" + std::to_string(++serial_));
  page.show();
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const bool toLeft = forward != rtl;
  stack_->set_transition_type(toLeft ? Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT : Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  stack_->set_visible_child(page);
}

void Navigator::drop(Gtk::Widget* page) {
  auto gone = std::remove_if(guards_.begin(), guards_.end(), [page](auto& g) { return g.first == page; });
  for (auto it = gone; it != guards_.end(); ++it) it->second->navigator_ = nullptr;
  guards_.erase(gone, guards_.end());
  if (page && page->get_parent() == stack_) {
    stack_->remove(*page);
    destroyOnceUnparented(*page);
  }
}

void Navigator::push(Gtk::Widget& page, const std::string& name) {
  routes_.push_back({&page, name});
  showPage(page, routes_.size() > 1);
  changed_.emit();
}

bool Navigator::pop() {
  if (routes_.size() <= 1) return false;
  Gtk::Widget* old = routes_.back().page;
  routes_.pop_back();
  showPage(*routes_.back().page, false);
  drop(old);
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
  if (routes_.size() <= 1) return;
  std::vector<Gtk::Widget*> old;
  while (routes_.size() > 1) {
    old.push_back(routes_.back().page);
    routes_.pop_back();
  }
  showPage(*routes_.front().page, false);
  for (auto* page : old) drop(page);
  changed_.emit();
}

void Navigator::replace(Gtk::Widget& page, const std::string& name) {
  if (routes_.empty()) return push(page, name);
  Gtk::Widget* old = routes_.back().page;
  routes_.back() = {&page, name};
  if (!page.get_parent()) stack_->add(page, "route-" + std::to_string(++serial_));
  page.show();
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_->set_visible_child(page);
  if (old != &page) drop(old);
  changed_.emit();
}

void Navigator::replaceFirst(Gtk::Widget& page, const std::string& name) {
  if (routes_.size() <= 1) return replace(page, name);
  Gtk::Widget* old = routes_.front().page;
  routes_.front() = {&page, name};
  stack_->add(page, "route-" + std::to_string(++serial_));
  page.show();
  if (old != &page) drop(old);
  changed_.emit();
}

Gtk::Widget* Navigator::pageOf(Gtk::Widget& widget) const {
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent == GTK_WIDGET(stack_->gobj())) {
      for (auto& r : routes_)
        if (r.page->gobj() == w) return r.page;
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
