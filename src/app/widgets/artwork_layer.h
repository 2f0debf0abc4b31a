#pragma once

// A windowless stack for artwork: one child filling it, marks over it placed by their alignment (or
// by a subclass), and room for a subclass's own painting around them. A Gtk::Overlay gives every
// mark a window of its own, which a list of thousands of rows pays for at realize; this gives none.

#include <gtkmm/fixed.h>

#include <functional>
#include <vector>

namespace corvanta::widgets {

class ArtworkLayer : public Gtk::Fixed {
 public:
  ArtworkLayer();

  // Takes `child` as the layer's (a managed previous one is destroyed).
  void setChild(Gtk::Widget& child);
  Gtk::Widget* child() const { return child_; }
  // Puts `mark` over the child; marks added later paint over earlier ones.
  void addMark(Gtk::Widget& mark);

 protected:
  // Where `mark` goes within a width × height layer, relative to its corner. By default as an overlay
  // would: its natural size at its alignment, start and end swapped in right-to-left layouts.
  virtual Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height);
  // Paints the child, then the marks.
  void drawChildren(const Cairo::RefPtr<Cairo::Context>& cr);

  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_remove(Gtk::Widget* widget) override;

 private:
  Gtk::Widget* child_ = nullptr;
  std::vector<Gtk::Widget*> marks_;
};

// A layer that paints a face of its own under its child and marks (`paint` is given the layer
// itself, its width and its height), such as the disc under a button's icon. Unlike a drawing area
// it has no window, so a press on it goes to the button it sits in.
class PaintedFace : public ArtworkLayer {
 public:
  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& face, int width,
                                   int height)>;
  explicit PaintedFace(Paint paint);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Paint paint_;
};

}  // namespace corvanta::widgets
