/*
 * Turns a product target into an open page or sheet and ends when that has closed. The call passes
 * the context widget with its life token to a coroutine, which checks the token after its waits
 * before it touches the widget again. Request, help, hub and support pages are built by a closure
 * and pushed; roadmap and release note first look up an id and fall back to the full list. Pushed
 * pages go through one step that names the current screen and later restores the previous name.
 */
#include "features/engagement/presentation/product_target.h"

#include <gtkmm.h>

#include <functional>

#include "core/navigation/current_screen.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "core/state/controller_future.h"
#include "features/authentication/application/auth_controller.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/application/roadmap_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/my_requests_screen.h"
#include "features/engagement/presentation/product_hub_screen.h"
#include "features/engagement/presentation/release_history_screen.h"
#include "features/engagement/presentation/request_detail_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/support/presentation/help_screen.h"
#include "features/support/presentation/support_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

using PageBuilder = std::function<Gtk::Widget*()>;

// The token does not keep the widget alive. An expired token and one that holds false both mean
// the context is gone and must not be dereferenced.
bool contextMounted(const std::weak_ptr<bool>& life) {
  auto alive = life.lock();
  return alive && *alive;
}

// Reads the state as it stands, without waiting. No value or no session gives nullopt, so two
// signed-out readings compare equal.
std::optional<std::string> signedInUserId(state::ProviderContainer& container) {
  const auto* auth = container.read(authentication::authControllerProvider).valueOrNull();
  if (auth && auth->session) return auth->session->userId;
  return std::nullopt;
}

// Names the current screen after the target while the page is on its navigator, then gives the
// value from before back, also when the push fails.
async::Task<void> pushStep(widgets::Navigator* navigator, state::ProviderContainer* container, std::string name,
                           PageBuilder build) {
  navigation::CurrentScreen& current = container->controller(navigation::currentScreenProvider);
  // Read before show() overwrites it. Opening the roadmap from a page named "product_hub" shows
  // "roadmap", and closing it brings "product_hub" back.
  const std::string before = container->read(navigation::currentScreenProvider);
  current.show(name);
  Gtk::Widget* page = nullptr;
  // Building the page can throw as well as pushing it, so both sit in the try; the old name
  // returns before the caller sees the error.
  try {
    page = build();
    navigator->push(*page, name);
  } catch (...) {
    current.show(before);
    throw;
  }
  co_await closingOf(*navigator, *page);
  // Fetches the controller again instead of using the reference from before the wait, which lasts
  // as long as the page is open.
  container->controller(navigation::currentScreenProvider).show(before);
}

// A matching id opens the sheet; no id, an unknown id or a failed load opens the history; a
// context that closed during the load opens nothing.
async::Task<void> openReleaseNote(Gtk::Widget* context, std::weak_ptr<bool> life, FeedbackSheetHost host,
                                  widgets::Navigator* navigator, std::string name, std::optional<std::string> id) {
  std::optional<Announcement> found;
  if (id) {
    try {
      const std::vector<Announcement> list = co_await state::futureOf(&host.container, &announcementsProvider);
      for (const auto& announcement : list)
        if (announcement.id == *id) {
          found = announcement;
          break;
        }
    } catch (...) {
      // Not found: the release history opens instead.
    }
  }
  if (!contextMounted(life)) co_return;
  if (found) {
    // The sheet does not pass through pushStep, so this path does not rename the current screen
    // itself.
    co_await showWhatsNewSheet(*context, host, *found, true);
    co_return;
  }
  PageBuilder history = [host] { return Gtk::make_managed<ReleaseHistoryScreen>(host); };
  co_await pushStep(navigator, &host.container, name, std::move(history));
}

async::Task<void> openRoadmapItem(FeedbackSheetHost host, widgets::Navigator* navigator, std::string name,
                                  std::optional<std::string> id) {
  // The same key goes to the detail page with the item, so both refer to the list in which the id
  // was found.
  const RoadmapKey list{std::nullopt, RoadmapSort::updated};
  std::optional<RoadmapItem> item;
  if (id) {
    try {
      const std::vector<RoadmapItem> items =
          co_await state::controllerFutureOf(&host.container, &roadmapControllerProvider(list));
      for (const auto& candidate : items)
        if (candidate.id == *id) {
          item = candidate;
          break;
        }
    } catch (...) {
      // Not found: the whole roadmap opens instead.
    }
  }
  // Reached with an empty item when there was no id, the load failed or the list lacks the id.
  if (!item) {
    PageBuilder board = [host] { return Gtk::make_managed<RoadmapScreen>(host); };
    co_await pushStep(navigator, &host.container, name, std::move(board));
    co_return;
  }
  RoadmapItem found = *item;
  PageBuilder detail = [host, found, list] { return Gtk::make_managed<RequestDetailScreen>(host, found, list); };
  co_await pushStep(navigator, &host.container, name, std::move(detail));
}

async::Task<void> runOpenTarget(Gtk::Widget* context, std::weak_ptr<bool> life, FeedbackSheetHost host,
                                ProductTarget target, ProductTargetOptions options) {
  state::ProviderContainer* container = &host.container;
  // Kept from before the diagnostics wait, to be compared with the user afterwards.
  const std::optional<std::string> user = signedInUserId(*container);
  std::optional<FeedbackDiagnostics> diagnostics;
  if (target == ProductTarget::support && options.problem) {
    const std::string locale = widgets::localizationsFor(*context).localeName();
    // Dropping the held value first makes the wait below collect new diagnostics. There is no
    // catch around it, so a failure ends the task before a page is built.
    container->invalidate(feedbackDiagnosticsProvider(locale));
    const FeedbackDiagnostics fresh = co_await state::futureOf(container, &feedbackDiagnosticsProvider(locale));
    // Diagnostics collected for one user must not reach a page opened for another: a change from
    // user A to user B, or to signed out, opens nothing.
    if (!contextMounted(life) || signedInUserId(*container) != user) co_return;
    diagnostics = fresh.withScreen(std::string(support::supportProblemScreenName(*options.problem)));
  }
  if (!contextMounted(life)) co_return;
  widgets::Navigator* navigator =
      options.rootNavigator ? widgets::Navigator::rootOf(*context) : widgets::Navigator::of(*context);
  if (!navigator) co_return;
  const std::string name(screenNameOf(target));
  // The page is named before the push: builders are kept out of co_await expressions, where a
  // temporary closure with non-trivial captures does not survive the suspension on this compiler.
  PageBuilder page;
  // Roadmap and release note push their own page after the lookup and return; the other four fill
  // the builder. A new target without a case would leave it empty, and calling it in pushStep
  // would throw.
  switch (target) {
    case ProductTarget::request:
      page = [host] { return Gtk::make_managed<MyRequestsScreen>(host); };
      break;
    case ProductTarget::roadmap:
      co_await openRoadmapItem(host, navigator, name, options.id);
      co_return;
    case ProductTarget::releaseNote:
      co_await openReleaseNote(context, life, host, navigator, name, options.id);
      co_return;
    case ProductTarget::support:
      page = [host, problem = options.problem, diagnostics] {
        return Gtk::make_managed<support::SupportScreen>(host, problem, diagnostics);
      };
      break;
    case ProductTarget::help:
      page = [container] { return Gtk::make_managed<support::HelpScreen>(*container); };
      break;
    case ProductTarget::productHub:
      page = [host] { return Gtk::make_managed<ProductHubScreen>(host); };
      break;
  }
  co_await pushStep(navigator, container, name, std::move(page));
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enum values can point out a
// new target; a value outside the enum gives an empty name.
std::string_view screenNameOf(ProductTarget target) {
  switch (target) {
    case ProductTarget::request: return "request";
    case ProductTarget::roadmap: return "roadmap";
    case ProductTarget::releaseNote: return "release_note";
    case ProductTarget::support: return "support";
    case ProductTarget::help: return "help";
    case ProductTarget::productHub: return "product_hub";
  }
  return "";
}

// Not a coroutine itself: the life token is taken during the call, while the reference is still
// valid, whenever the body runs.
async::Task<void> openTarget(Gtk::Widget& context, FeedbackSheetHost host, ProductTarget target,
                             ProductTargetOptions options) {
  return runOpenTarget(&context, widgets::lifeOf(context), host, target, std::move(options));
}

}  // namespace corvanta::engagement
