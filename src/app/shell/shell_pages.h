#pragma once

// The shell's own pages (the default of the pages slot) and the opener of the support conversation
// about a problem that the frame's screens share.

#include <memory>

#include "features/support/domain/support_problem.h"

namespace Gtk {
class Widget;
}

namespace corvanta::shell {

class AppShell;
class ShellPages;

std::shared_ptr<ShellPages> makeProgramPages();

// Opens the support conversation about `problem` on the root navigator above `context`, with its
// prepared draft and the diagnostics collected for it. Runs in the shell's scope.
void openSupportProblem(AppShell& shell, Gtk::Widget& context, support::SupportProblem problem);

}  // namespace corvanta::shell
