/*
 * Each scope stores its own pointer on itself under a data key, and a lookup climbs from a widget
 * through its ancestors to the nearest scope that has set the value asked for. Padding and view
 * inset are resolved separately, so a scope that sets one leaves the other to the scopes above it.
 */
#include "app/widgets/insets.h"

#include "app/domain/theme/corvanta_tokens.h"

namespace corvanta::widgets {
namespace {

constexpr char kInsetScopeKey[] = "corvanta-inset-scope";

template <typename Read>
double nearest(const Gtk::Widget& widget, Read read) {
  // Starting at the parent means a scope asked about itself gets the value from outside it.
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    auto* scope = static_cast<const InsetScope*>(const_cast<Gtk::Widget*>(w)->get_data(kInsetScopeKey));
    if (!scope) continue;
    // A value set to 0 ends the search; an unset one does not.
    if (auto value = read(*scope)) return *value;
  }
  return 0;
}

}  // namespace

InsetScope::InsetScope() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) { set_data(kInsetScopeKey, this); }

void InsetScope::setChild(Gtk::Widget& child) { pack_start(child, true, true); }

void InsetScope::setBottomPadding(std::optional<double> padding) {
  if (padding == padding_) return;
  padding_ = padding;
  changed_.emit();
}

void InsetScope::setBottomViewInset(std::optional<double> inset) {
  if (inset == viewInset_) return;
  viewInset_ = inset;
  changed_.emit();
}

double InsetScope::bottomPaddingFor(const Gtk::Widget& widget) {
  return nearest(widget, [](const InsetScope& s) { return s.padding_; });
}

double InsetScope::bottomViewInsetFor(const Gtk::Widget& widget) {
  return nearest(widget, [](const InsetScope& s) { return s.viewInset_; });
}

double listBottomInsetFor(const Gtk::Widget& widget) {
  return theme::listBottomInset(InsetScope::bottomPaddingFor(widget));
}

}  // namespace corvanta::widgets
