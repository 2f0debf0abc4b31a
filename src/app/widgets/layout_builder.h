#pragma once

// A container that builds its content from the width it is given, not from the window's: the first
// child comes with the first allocation; after an allocation of a new width it asks `build(width)`
// for the child of that width (the same widget while the arrangement stays) and swaps a different
// one in after the allocation. Its size request
// never depends on the child it holds (nothing: the space comes from above), so a swap cannot feed
// back into the width it gets. It is the WidthScope of its content.

#include <functional>

#include "app/widgets/small_views.h"

namespace corvanta::widgets {

class LayoutBuilder : public WidthScope {
 public:
  // `build` returns a managed widget, or the child already shown.
  explicit LayoutBuilder(std::function<Gtk::Widget*(int width)> build);
  ~LayoutBuilder() override;

  Gtk::Widget* child() const { return child_; }
  // The width the current child was built for (-1 before the first allocation).
  int builtWidth() const { return builtWidth_; }
  // Asks the builder again for the current width, now (a state the arrangement reads changed).
  void rebuild();
  // When mapped before its first allocation, builds its first child at once for the width it will
  // most likely get (WidthScope::windowWidthFor) rather than inside that allocation, where the
  // shell's frame was complete only a frame later. For a builder that fills its window; one given
  // another width builds again after its first allocation.
  void buildWhenMapped() { buildWhenMapped_ = true; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;

 private:
  void place(Gtk::Widget* next);

  std::function<Gtk::Widget*(int width)> build_;
  Gtk::Widget* child_ = nullptr;
  int builtWidth_ = -1;
  int allocatedWidth_ = -1;
  bool buildWhenMapped_ = false;
  sigc::connection pending_;
};

}  // namespace corvanta::widgets
