#pragma once

// The one way to a product destination: the user's requests, the roadmap or one of its requests, a
// release note or the release history, the support conversation, help and the product hub. It picks
// the screen or sheet, the navigator and the route name, and keeps the current screen named after
// the destination while its page is open.
//
//   ProductTargetOptions options;
//   options.problem = support::SupportProblem::sync;
//   options.rootNavigator = true;
//   async::spawn(tasks, openTarget(*this, host, ProductTarget::support, std::move(options)));

#include <optional>
#include <string>
#include <string_view>

#include "core/async/task.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/support/domain/support_problem.h"

namespace Gtk {
class Widget;
}

namespace corvanta::engagement {

enum class ProductTarget { request, roadmap, releaseNote, support, help, productHub };

// The route name of the pushed page and the current screen's value while it is open.
std::string_view screenNameOf(ProductTarget target);

struct ProductTargetOptions {
  std::optional<std::string> id;  // an announcement id for releaseNote, a roadmap item id for roadmap
  std::optional<support::SupportProblem> problem;
  bool rootNavigator = false;
};

// Ends when the opened page has been closed, the opened sheet handled, or at once when nothing
// opens. Fails only when the diagnostics of a support problem could not be collected (nothing opens).
async::Task<void> openTarget(Gtk::Widget& context, FeedbackSheetHost host, ProductTarget target,
                             ProductTargetOptions options = {});

}  // namespace corvanta::engagement
