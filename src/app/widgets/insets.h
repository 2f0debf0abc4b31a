#pragma once

// The bottom insets content below a point of the tree must respect: the safe-area padding (what
// lists keep clear below their last row, `listBottomInset`) and the view inset (the on-screen
// keyboard). On the desktop both are 0 unless a scope above says otherwise: the shell's docked
// chrome sets the padding; tests set the view inset.

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <optional>

namespace corvanta::widgets {

class InsetScope : public Gtk::Box {
 public:
  InsetScope();
  void setChild(Gtk::Widget& child);

  // None: what the scopes above say.
  void setBottomPadding(std::optional<double> padding);
  void setBottomViewInset(std::optional<double> inset);
  // Fired when either changed.
  sigc::signal<void()>& signalChanged() { return changed_; }

  static double bottomPaddingFor(const Gtk::Widget& widget);
  static double bottomViewInsetFor(const Gtk::Widget& widget);

 private:
  std::optional<double> padding_;
  std::optional<double> viewInset_;
  sigc::signal<void()> changed_;
};

// The space lists keep below their last row at `widget`.
double listBottomInsetFor(const Gtk::Widget& widget);

}  // namespace corvanta::widgets
