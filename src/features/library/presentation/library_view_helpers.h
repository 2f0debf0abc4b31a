#pragma once

// The library helpers as views call them: from the widget's window width and catalogue.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "features/library/application/library_formatters.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::library {

// chatListPadding of the window width that `widget` sees (WidthScope::windowWidthFor).
ListInsets chatListPadding(const Gtk::Widget& widget);
// Start and end as chatListPadding; top `top`; bottom `bottom`, else the list bottom inset.
ListInsets pageListPadding(const Gtk::Widget& widget, int top = 12, std::optional<int> bottom = std::nullopt);
// MediaTile::isDense: the window width that `widget` sees is at least 600.
bool mediaTileIsDense(const Gtk::Widget& widget);

// libraryErrorMessage in the widget's language, with what the device knows of its network link.
std::string libraryErrorMessage(const Gtk::Widget& widget, state::ProviderContainer& container,
                                const std::exception_ptr& error);

// Calls `apply` with the window width now and again (on a later main-loop turn) whenever the
// width the widget sees changes after an allocation, until the widget is destroyed. Views use it
// to lay out again when the width crosses one of their breakpoints.
void followWindowWidth(Gtk::Widget& widget, std::function<void(int)> apply);

}  // namespace corvanta::library
