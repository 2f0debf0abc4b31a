#pragma once

// The share commands' view of the screen that started them: mounted while the opener lives, its
// messages in the window's snack bar, copies through the desktop clipboard.

#include <memory>

#include "core/telegram/share_actions.h"

namespace Gtk {
class Widget;
}

namespace corvanta::library {

std::shared_ptr<telegram::ShareScreen> shareScreenOf(Gtk::Widget& opener);

}  // namespace corvanta::library
