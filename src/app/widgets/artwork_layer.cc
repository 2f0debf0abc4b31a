/*
 * Lays out and draws a stack of widgets inside a Gtk::Fixed while ignoring the positions that
 * container keeps. setChild and addMark only register widgets; on_size_allocate then gives the
 * child the whole allocation and each visible mark the rectangle placeMark returns. Drawing runs
 * in the same order, child first, then marks as they were added. child_ and marks_ are plain
 * pointers, and on_remove clears them whichever way a widget leaves.
 */
#include "app/widgets/artwork_layer.h"

#include <algorithm>
#include <utility>

namespace corvanta::widgets {

namespace {

// Offset and length of a `natural`-long mark aligned within `space`.
std::pair<int, int> alignedSpan(Gtk::Align align, int natural, int space, bool flip) {
  if (align == Gtk::ALIGN_FILL) return {0, space};
  // Capping the length keeps the offsets below from going negative: a 60 px mark in 48 px gets {0,
  // 48} at any alignment, while a 10 px one gets {38, 10} at the end and {19, 10} centred.
  const int length = std::min(natural, space);
  if (flip && align == Gtk::ALIGN_START) align = Gtk::ALIGN_END;
  else if (flip && align == Gtk::ALIGN_END) align = Gtk::ALIGN_START;
  switch (align) {
    case Gtk::ALIGN_START:
      return {0, length};
    case Gtk::ALIGN_END:
      return {space - length, length};
    default:
      return {(space - length) / 2, length};
  }
}

}  // namespace

ArtworkLayer::ArtworkLayer() { set_has_window(false); }

void ArtworkLayer::setChild(Gtk::Widget& child) {
  if (child_ == &child) return;
  if (Gtk::Widget* old = child_) {
    // This runs on_remove, which nulls child_, so the old pointer has to be held in a local for
    // the check after it.
    remove(*old);
    // gtkmm keeps a removed managed widget alive for another parent; the layer's child has none.
    if (old->is_managed_()) delete old;
  }
  put(child, 0, 0);
  child_ = &child;
}

void ArtworkLayer::addMark(Gtk::Widget& mark) {
  put(mark, 0, 0);
  marks_.push_back(&mark);
}

Gdk::Rectangle ArtworkLayer::placeMark(Gtk::Widget& mark, int width, int height) {
  Gtk::Requisition minimum, natural;
  mark.get_preferred_size(minimum, natural);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const auto [x, w] = alignedSpan(mark.get_halign(), natural.width, width, rtl);
  const auto [y, h] = alignedSpan(mark.get_valign(), natural.height, height, false);
  return Gdk::Rectangle(x, y, w, h);
}

void ArtworkLayer::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Allocation clip = allocation;
  auto place = [&clip](Gtk::Widget& widget, Gtk::Allocation where) {
    widget.size_allocate(where);
    // A widget may draw outside its allocation, a shadow for instance; joining the clips makes the
    // layer's own clip cover that too.
    Gtk::Allocation drawn = widget.get_clip();
    clip.join(drawn);
  };
  if (child_ && child_->get_visible()) place(*child_, allocation);
  for (Gtk::Widget* mark : marks_) {
    if (!mark->get_visible()) continue;
    Gdk::Rectangle where = placeMark(*mark, allocation.get_width(), allocation.get_height());
    place(*mark, Gtk::Allocation(allocation.get_x() + where.get_x(), allocation.get_y() + where.get_y(),
                                 where.get_width(), where.get_height()));
  }
  set_clip(clip);
}

void ArtworkLayer::drawChildren(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (child_) propagate_draw(*child_, cr);
  for (Gtk::Widget* mark : marks_) propagate_draw(*mark, cr);
}

bool ArtworkLayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawChildren(cr);
  return false;
}

void ArtworkLayer::on_remove(Gtk::Widget* widget) {
  if (widget == child_) child_ = nullptr;
  std::erase(marks_, widget);
  Gtk::Fixed::on_remove(widget);
}

PaintedFace::PaintedFace(Paint paint) : paint_(std::move(paint)) {}

bool PaintedFace::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (paint_) {
    // Whatever the callback does to the source, clip or transform is undone before the child and
    // marks are drawn.
    cr->save();
    paint_(cr, *this, get_allocated_width(), get_allocated_height());
    cr->restore();
  }
  drawChildren(cr);
  return false;
}

}  // namespace corvanta::widgets
