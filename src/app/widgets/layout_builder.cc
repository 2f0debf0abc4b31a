#include "app/widgets/layout_builder.h"

#include <glibmm/main.h>

#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

LayoutBuilder::LayoutBuilder(std::function<Gtk::Widget*(int width)> build) : build_(std::move(build)) {}

LayoutBuilder::~LayoutBuilder() { pending_.disconnect(); }

void LayoutBuilder::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = 0; }
void LayoutBuilder::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = 0; }
void LayoutBuilder::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = 0;
}
void LayoutBuilder::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = 0;
}

void LayoutBuilder::on_size_allocate(Gtk::Allocation& allocation) {
  allocatedWidth_ = allocation.get_width();
  // The first child is built in the first allocation, so that the first frame shows it.
  if (!child_) {
    builtWidth_ = allocatedWidth_;
    place(build_(allocatedWidth_));
  }
  // The child fills the space given, whatever it would like.
  WidthScope::on_size_allocate(allocation);
  if (allocatedWidth_ == builtWidth_ || pending_.connected()) return;
  // After this allocation: a child swapped in now would be laid out inside its parent's layout.
  pending_ = Glib::signal_idle().connect(
      [this] {
        rebuild();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void LayoutBuilder::on_map() {
  if (buildWhenMapped_ && !child_) {
    const int width = windowWidthFor(*this);
    if (width > 1) {
      builtWidth_ = width;
      place(build_(width));
    }
  }
  WidthScope::on_map();
}

void LayoutBuilder::rebuild() {
  pending_.disconnect();
  if (allocatedWidth_ < 0) return;
  builtWidth_ = allocatedWidth_;
  place(build_(allocatedWidth_));
}

void LayoutBuilder::place(Gtk::Widget* next) {
  if (next == child_) return;
  if (child_) discardChild(*this, *child_);
  child_ = next;
  if (child_) {
    pack_start(*child_, true, true);
    child_->show();
  }
}

}  // namespace corvanta::widgets
