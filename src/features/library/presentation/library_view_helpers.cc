/*
 * Works out list margins, tile density and error texts for a widget from its window width,
 * language and link state, and lets widgets react to changes of that width. The overloads that
 * take a widget look these values up and pass them to overloads that take plain values.
 */
#include "features/library/presentation/library_view_helpers.h"

#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <cmath>
#include <memory>

#include "app/widgets/insets.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/network/device_link.h"
#include "features/library/application/library_error_message.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

ListInsets chatListPadding(const Gtk::Widget& widget) {
  return chatListPadding(widgets::WidthScope::windowWidthFor(widget));
}

ListInsets pageListPadding(const Gtk::Widget& widget, int top, std::optional<int> bottom) {
  ListInsets insets = chatListPadding(widget);
  insets.top = top;
  // A given bottom of 0 counts as given; only a missing one falls back to the rounded inset.
  insets.bottom = bottom ? *bottom : static_cast<int>(std::lround(widgets::listBottomInsetFor(widget)));
  return insets;
}

bool mediaTileIsDense(const Gtk::Widget& widget) {
  return mediaTileIsDense(widgets::WidthScope::windowWidthFor(widget));
}

std::string libraryErrorMessage(const Gtk::Widget& widget, state::ProviderContainer& container,
                                const std::exception_ptr& error) {
  const auto& texts = widgets::localizationsFor(widget);
  return libraryErrorMessage(texts, texts.localeName(), error, container.read(network::deviceHasLinkProvider));
}

// Applies the current width at once, then again after each change. The last width is shared by
// both handlers below.
void followWindowWidth(Gtk::Widget& widget, std::function<void(int)> apply) {
  auto last = std::make_shared<int>(widgets::WidthScope::windowWidthFor(widget));
  auto shared = std::make_shared<std::function<void(int)>>(std::move(apply));
  (*shared)(*last);
  std::weak_ptr<bool> alive = widgets::lifeOf(widget);
  Gtk::Widget* target = &widget;
  widget.signal_size_allocate().connect([target, alive, last, shared](Gtk::Allocation&) {
    if (widgets::WidthScope::windowWidthFor(*target) == *last) return;
    // Not inside the allocation: the new layout asks for a new size.
    Glib::signal_idle().connect_once([target, alive, last, shared] {
      // The widget may be destroyed before the idle call runs, so its life flag is checked before
      // target is used.
      const auto life = alive.lock();
      if (!life || !*life) return;
      const int width = widgets::WidthScope::windowWidthFor(*target);
      // Several allocations can queue several idle calls; the first applies the new width and the
      // rest stop here.
      if (width == *last) return;
      *last = width;
      (*shared)(width);
    });
  });
}

}  // namespace corvanta::library
