#pragma once

// The shell's destinations and the two ways of choosing them: the frosted navigation bar docked at
// the bottom of the compact arrangement and the navigation rail at the start of the wide one. The
// selected item wears the selected-container tint; neither shows badges.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Grid;
class Image;
class Label;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::widgets {
class Tween;
}

namespace corvanta::shell {

struct CorvantaNavDestination {
  std::string icon;
  std::string label;
};

// The four tabs' destinations in tab order, labelled in the catalogue's language.
std::vector<CorvantaNavDestination> shellDestinations(const l10n::AppLocalizations& texts);

// One destination: an icon and (when shown) its label, in a pill tinted while selected (the tint
// fades in 250 ms, at once without animations). In the rail the pill holds the icon only.
class NavItem : public Gtk::Button {
 public:
  enum class Style { bar, rail };
  NavItem(const CorvantaNavDestination& destination, Style style, double pillHeight);
  ~NavItem() override;

  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void setLabelShown(bool shown);
  bool labelShown() const;
  // How much of the selected tint shows now (0 to 1).
  double tint() const { return tint_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Style style_;
  double pillHeight_;
  Gtk::Box* column_;
  Gtk::Image* icon_;
  Gtk::Label* label_;
  bool selected_ = false;
  double tint_ = 0;
  std::unique_ptr<widgets::Tween> tween_;
};

class CorvantaNavBar : public Gtk::Box {
 public:
  CorvantaNavBar(std::vector<CorvantaNavDestination> destinations, int selected, std::function<void(int)> onSelected);

  // 64 + clamp(scale(18) − 18, 0, 40) and that + 12: whatever reserves room for the bar uses these.
  static double pillHeight();
  static double height();

  void setSelected(int index);
  NavItem& item(int index) const { return *items_.at(index); }
  // The cell widths' weights: 2 for the selected item and, under normal text, for every item.
  int flexOf(int index) const;

 private:
  void build();

  std::vector<CorvantaNavDestination> destinations_;
  int selected_;
  std::function<void(int)> onSelected_;
  Gtk::Grid* row_ = nullptr;
  std::vector<NavItem*> items_;
};

class NavigationRail : public Gtk::ScrolledWindow {
 public:
  NavigationRail(std::vector<CorvantaNavDestination> destinations, int selected, std::function<void(int)> onSelected);
  void setSelected(int index);
  NavItem& item(int index) const { return *items_.at(index); }

 private:
  std::vector<NavItem*> items_;
};

}  // namespace corvanta::shell
