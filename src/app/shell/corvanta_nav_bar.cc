/*
 * Turns the list of destinations into clickable items, laid out as a bottom bar or as a side rail,
 * both made of NavItem. A click only reports the item's index through the callback; the highlight
 * moves when setSelected is called. The rail creates its items once, while the bar recreates them
 * in build() whenever the text scale changes, and on a selection change under large text. A
 * reference from the bar's item() therefore must not be kept across those events. Each NavItem
 * paints its own tint and fades it with a tween it owns.
 */
#include "app/shell/corvanta_nav_bar.h"

#include <gtkmm.h>

#include <cmath>

#include "app/shell/domain/shell_metrics.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/glass_pane.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

// The rail pill is 56 by 32, with fully rounded ends because its radius is half the height, 16.
constexpr double kRailIndicatorWidth = 56;
constexpr double kRailIndicatorHeight = 32;

// An item as assistive technology sees it: a button (a tab of the four) that is selected or not.
void describeItem(Gtk::Widget& widget, const std::string& label, bool selected) {
  AtkObject* acc = gtk_widget_get_accessible(widget.gobj());
  if (!acc) return;
  atk_object_set_name(acc, label.c_str());
  atk_object_notify_state_change(acc, ATK_STATE_SELECTED, selected);
}

}  // namespace

// The position in this list is the index that the callbacks and setSelected use. Search has to
// stay third, since shouldHideMiniPlayer tests for tab 2.
std::vector<CorvantaNavDestination> shellDestinations(const l10n::AppLocalizations& texts) {
  return {{"go-home-symbolic", texts.home()},
          {"corvanta-forum-symbolic", texts.chats()},
          {"system-search-symbolic", texts.search()},
          {"corvanta-library-music-symbolic", texts.library()}};
}

// ---- NavItem ----

NavItem::NavItem(const CorvantaNavDestination& destination, Style style, double pillHeight)
    : style_(style),
      pillHeight_(pillHeight),
      column_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, style == Style::bar ? 2 : 4)),
      icon_(Gtk::make_managed<Gtk::Image>()),
      label_(Gtk::make_managed<Gtk::Label>(destination.label)) {
  set_name("nav-item");
  get_style_context()->add_class("nav-item");
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text(destination.label);
  icon_->set_from_icon_name(destination.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  // An explicit pixel size overrides the toolbar icon size given above, so the icon is 24 pixels
  // whatever the theme makes of that size.
  icon_->set_pixel_size(24);
  label_->set_single_line_mode(true);
  label_->set_no_show_all(true);  // shown or not by the bar, whatever shows the item
  // Needed because show_all() skips a widget marked no-show-all; without it the label would start
  // hidden.
  label_->show();
  label_->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*label_, theme::TextRole::labelSmall);
  column_->set_valign(Gtk::ALIGN_CENTER);
  column_->set_halign(Gtk::ALIGN_CENTER);
  // The icon asks for the whole pill, which leaves 16 pixels beside the 24-pixel image and 4 above
  // and below it. on_draw places the pill from this allocation.
  if (style_ == Style::rail) {
    // The indicator pill around the icon.
    icon_->set_size_request(static_cast<int>(kRailIndicatorWidth), static_cast<int>(kRailIndicatorHeight));
    label_->set_name("nav-item-label");
  }
  column_->pack_start(*icon_, false, false);
  column_->pack_start(*label_, false, false);
  add(*column_);
  // The item is 12 lower than the pane, 6 at the top and bottom once centred: a pane of 64 gives
  // items of 52.
  if (style_ == Style::bar) set_size_request(-1, static_cast<int>(std::lround(pillHeight_ - 12)));
  show_all();
  describeItem(*this, destination.label, false);
}

// Defined here because the header only forward-declares Tween, and deleting the unique_ptr's
// object needs the complete type.
NavItem::~NavItem() = default;

void NavItem::setSelected(bool selected) {
  // Repeating the current state must not restart the fade. A new item is already unselected with
  // tint 0, so passing false to it does nothing.
  if (selected == selected_) return;
  selected_ = selected;
  if (selected) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  describeItem(*this, label_->get_text(), selected);
  // The fade starts from the tint showing now, so a change in mid-fade does not jump: deselecting
  // at 0.6 runs from 0.6 to 0 and passes 0.3 when the eased value is 0.5.
  const double from = tint_;
  const double to = selected ? 1.0 : 0.0;
  // Assigning the new tween destroys the one before it, so a single fade writes tint_. The
  // callback captures this, and the item owns the tween.
  tween_ = std::make_unique<widgets::Tween>(*this, std::chrono::milliseconds(250), widgets::Curve::easeOutCubic,
                                            [this, from, to](double t) {
                                              tint_ = from + (to - from) * t;
                                              queue_draw();
                                            });
}

void NavItem::setLabelShown(bool shown) { label_->set_visible(shown); }

bool NavItem::labelShown() const { return label_->get_visible(); }

bool NavItem::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (tint_ > 0) {
    const theme::CorvantaTokens& tokens = theme::tokensFor(*this);
    // The tint scales the token's own alpha instead of replacing it: a token alpha of 128 at tint
    // 0.5 paints at about 0.25.
    widgets::setSourceArgb(cr, theme::withAlpha(tokens.accentContainer, theme::alphaOf(tokens.accentContainer) / 255.0 * tint_));
    const double w = get_allocated_width(), h = get_allocated_height();
    if (style_ == Style::bar) {
      // The pill: the item's height minus the inner inset of 4 on each side.
      widgets::roundedRectangle(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
    } else {
      Gtk::Allocation icon = icon_->get_allocation();
      Gtk::Allocation self = get_allocation();
      // Both allocations are in the same coordinates, so the subtraction gives the icon's offset
      // within the item; the last term centres the pill if the icon got more room than it asked
      // for. An icon 64 wide shifts the pill by 4.
      const double x = icon.get_x() - self.get_x() + (icon.get_width() - kRailIndicatorWidth) / 2;
      const double y = icon.get_y() - self.get_y() + (icon.get_height() - kRailIndicatorHeight) / 2;
      widgets::roundedRectangle(cr, x, y, kRailIndicatorWidth, kRailIndicatorHeight, kRailIndicatorHeight / 2);
    }
    cr->fill();
  }
  // The button draws after the tint, so the icon and label lie on top of it.
  return Gtk::Button::on_draw(cr);
}

// ---- CorvantaNavBar ----

double CorvantaNavBar::pillHeight() { return navBarPillHeight(theme::scale(18)); }

// With scale(18) at 18 the pill is 64 and the whole bar 76; at 27 they are 73 and 85.
double CorvantaNavBar::height() { return navBarHeight(theme::scale(18)); }

CorvantaNavBar::CorvantaNavBar(std::vector<CorvantaNavDestination> destinations, int selected,
                               std::function<void(int)> onSelected)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      destinations_(std::move(destinations)),
      selected_(selected),
      onSelected_(std::move(onSelected)) {
  set_name("corvanta-nav-bar");
  set_margin_start(16);
  set_margin_end(16);
  // Matches the 12 that navBarHeight adds to the pill; change both together, or the room reserved
  // for the bar will be wrong.
  set_margin_bottom(12);
  build();
  // The pill follows the text size (the connection goes with the bar).
  theme::textScaleChanged().connect(sigc::mem_fun(*this, &CorvantaNavBar::build));
}

// With four tabs, normal text gives 8 columns, 2 for each item. Large text gives 5, so the
// selected item takes two fifths of the row and each other item one fifth.
int CorvantaNavBar::flexOf(int index) const {
  if (index == selected_) return 2;
  return navBarLabelsOnlySelected(theme::scale(18)) ? 1 : 2;
}

void CorvantaNavBar::build() {
  widgets::discardChildren(*this);
  // The pointers do not own the items, which were just discarded with the old pane, so they must
  // go before new ones are added.
  items_.clear();
  const double pill = pillHeight();
  widgets::GlassPaneOptions options;
  options.radius = 28;
  options.height = static_cast<int>(std::lround(pill));
  auto* pane = Gtk::make_managed<widgets::GlassPane>(options);
  pane->set_name("nav-bar-pane");
  row_ = Gtk::make_managed<Gtk::Grid>();
  row_->set_column_homogeneous(true);
  row_->set_margin_start(6);
  row_->set_margin_end(6);
  int column = 0;
  const bool onlySelectedLabel = navBarLabelsOnlySelected(theme::scale(18));
  for (int i = 0; i < static_cast<int>(destinations_.size()); ++i) {
    auto* item = Gtk::make_managed<NavItem>(destinations_[i], NavItem::Style::bar, pill);
    item->set_halign(Gtk::ALIGN_FILL);
    item->set_valign(Gtk::ALIGN_CENTER);
    item->set_hexpand(true);
    // A rebuilt item starts at tint 0, so the selected one fades in again after every rebuild.
    item->setSelected(i == selected_);
    item->setLabelShown(i == selected_ || !onlySelectedLabel);
    item->signal_clicked().connect([this, i] {
      if (onSelected_) onSelected_(i);
    });
    // The cell's share of the row: 2 columns for flex 2, 1 for flex 1.
    const int flex = flexOf(i);
    // The grid's columns are equally wide, so the span sets the width. With tab 1 selected under
    // large text, the items start at columns 0, 1, 3 and 4.
    row_->attach(*item, column, 0, flex, 1);
    column += flex;
    items_.push_back(item);
  }
  pane->setChild(*row_);
  pack_start(*pane, false, false);
  show_all();
}

void CorvantaNavBar::setSelected(int index) {
  if (index == selected_) return;
  const bool relayout = navBarLabelsOnlySelected(theme::scale(18));
  // Must be set before build(), which reads it for the widths, the labels and the highlight.
  selected_ = index;
  if (relayout) {
    build();  // the cells' widths change with the selection
    return;
  }
  // Updating in place lets the old item fade out while the new one fades in. An index outside the
  // list leaves no item selected.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) items_[i]->setSelected(i == index);
}

// ---- NavigationRail ----

NavigationRail::NavigationRail(std::vector<CorvantaNavDestination> destinations, int selected,
                               std::function<void(int)> onSelected) {
  set_name("navigation-rail");
  get_style_context()->add_class("navigation-rail");
  // The rail never scrolls sideways and takes its width from the items, but scrolls vertically
  // when the window is too low for them.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_width(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_top(8);
  column->set_margin_start(4);
  column->set_margin_end(4);
  for (int i = 0; i < static_cast<int>(destinations.size()); ++i) {
    // The pill height of 0 has no effect here, since only the bar style reads it. Labels stay
    // shown at every text scale.
    auto* item = Gtk::make_managed<NavItem>(destinations[i], NavItem::Style::rail, 0);
    item->set_size_request(72, -1);
    item->setSelected(i == selected);
    item->signal_clicked().connect([onSelected, i] {
      if (onSelected) onSelected(i);
    });
    column->pack_start(*item, false, false);
    items_.push_back(item);
  }
  add(*column);
  show_all();
}

void NavigationRail::setSelected(int index) {
  // Passing the state to every item is cheap, because NavItem returns early when nothing changes.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) items_[i]->setSelected(i == index);
}

}  // namespace corvanta::shell
