#pragma once

// The account's consent to joining listed places from inside the app, asked before any join.

#include <memory>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::directory {

// True when the consent is granted, or once the user agreed in the dialog shown on `context` and
// the grant was stored. False, without a message, when declined, when `alive` says the asking
// widget is gone before the dialog, or when reading or granting the consent failed.
async::Task<bool> ensureDirectoryJoinConsent(state::ProviderContainer& container, Gtk::Widget& context,
                                             std::weak_ptr<bool> alive);

}  // namespace corvanta::directory
