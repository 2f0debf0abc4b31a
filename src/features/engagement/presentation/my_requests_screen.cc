/*
 * Shows the user's feedback requests as a scrolling list of cards, with a floating button that
 * opens the sheet for a new one. The list is read from myFeedbackControllerProvider: a change of
 * its state or of the language runs render(), which throws the body's children away and builds
 * them again. No card is updated in place, so a pointer to one must not be kept across a render. A
 * card whose request has a roadmap id is a button, and openBoardItem() waits for the default board
 * before it pushes the item's detail screen, or the board itself if the item cannot be found.
 */
#include "features/engagement/presentation/my_requests_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/feedback_status_chip.h"
#include "features/engagement/presentation/request_detail_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Being merged takes precedence over being on the roadmap: a merged request with a title names the
// item it went into, and one without a title gets the general sentence. A request that is neither
// merged nor titled returns null, and the caller adds no line.
Gtk::Widget* roadmapLine(const l10n::AppLocalizations& t, const FeedbackItem& item) {
  std::string icon;
  std::string text;
  if (item.isMerged) {
    icon = "insert-link-symbolic";
    text = item.roadmapTitle ? t.requestMergedInto(*item.roadmapTitle) : t.requestMerged();
  } else if (item.roadmapTitle) {
    icon = "mark-location-symbolic";
    text = t.requestOnRoadmap(*item.roadmapTitle);
  } else {
    return nullptr;
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_name("request-roadmap-line");
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  image->set_valign(Gtk::ALIGN_START);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*widgets::noteLabel(text), Gtk::PACK_EXPAND_WIDGET);
  return row;
}

}  // namespace

bool impactShown(const FeedbackImpact& impact) {
  return impact.total != 0 || impact.inReview != 0 || impact.released != 0 || impact.published != 0 ||
         impact.votes != 0;
}

MyRequestsScreen::MyRequestsScreen(FeedbackSheetHost host) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host) {
  set_name("my-requests-screen");
  Gtk::Label* title = nullptr;
  // makeAppBar hands the title label back through its argument; the localization callback below
  // fills in its text.
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* refresh = Gtk::make_managed<widgets::PullToRefresh>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body_->set_name("my-requests-body");
  body_->set_margin_start(16);
  body_->set_margin_end(16);
  body_->set_margin_top(8);
  body_->set_margin_bottom(88);  // room under the floating button
  scroller->add(*body_);
  refresh->setChild(*scroller);
  // Returns the refresh itself, so the pull gesture can follow it to its end. It captures the
  // container and not the screen.
  refresh->setAction([container = &host_.container] {
    return container->controller(myFeedbackControllerProvider).refresh();
  });
  overlay->add(*refresh);

  auto button = widgets::makeIconTextButton("list-add-symbolic");
  newRequest_ = button.button;
  newRequest_->set_name("my-requests-new");
  newRequest_->get_style_context()->add_class("suggested-action");
  newRequest_->get_style_context()->add_class("fab");
  newRequest_->set_halign(Gtk::ALIGN_END);
  newRequest_->set_valign(Gtk::ALIGN_END);
  newRequest_->set_margin_end(16);
  newRequest_->set_margin_bottom(16);
  newRequest_->signal_clicked().connect([this] { compose(); });
  overlay->add_overlay(*newRequest_);
  pack_start(*overlay, Gtk::PACK_EXPAND_WIDGET);

  widgets::onLocalizationChanged(*this, [this, title, label = button.label](const l10n::AppLocalizations& t) {
    title->set_text(t.myRequests());
    label->set_text(t.newRequest());
    render();
  });
  show_all();
  widgets::bindWatch(*this, host_.container, myFeedbackControllerProvider, [this](const auto&) { render(); });
}

MyRequestsScreen::~MyRequestsScreen() { *alive_ = false; }

void MyRequestsScreen::compose() {
  // The lambda captures nothing and takes its values as parameters: a coroutine copies its
  // parameters into its frame, while captures would stay in the temporary lambda, which is gone
  // once this statement ends.
  async::spawn(host_.tasks, [](Gtk::Widget* context, FeedbackSheetHost host) -> async::Task<void> {
    co_await showFeedbackSheet(*context, host, "my_requests", std::nullopt, FeedbackKind::feature);
  }(this, host_));
}

// Picks one of four bodies, and the order of the checks matters. A settled error comes first, so a
// failed refresh shows the error block even if an older list is still held. Next comes a list,
// which stays on screen while it reloads. The loading block is left for a state with neither, such
// as a first load or a retry after an error with no list.
void MyRequestsScreen::render() {
  if (!body_) return;
  widgets::discardChildren(*body_);
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = host_.container.read(myFeedbackControllerProvider);
  Gtk::Widget* shown = nullptr;
  if (state.hasError() && !state.isLoading()) {
    shown = Gtk::make_managed<library::ChatsErrorState>(
        engagementErrorMessage(t, state.errorOrNull()),
        [container = &host_.container] {
          // Retrying drops the provider's state so that it loads afresh; the watch then renders
          // the new state.
          container->invalidate(myFeedbackControllerProvider);
        },
        t.couldNotLoad(), state.errorOrNull());
  } else if (const FeedbackList* list = state.valueOrNull()) {
    if (list->items.empty()) {
      library::ChatsEmptyState::Content content;
      content.icon = "user-available-symbolic";
      content.title = t.myRequestsEmptyTitle();
      content.text = t.myRequestsEmptyBody();
      content.actionLabel = t.newRequest();
      content.action = [this] { compose(); };
      shown = Gtk::make_managed<library::ChatsEmptyState>(std::move(content));
    } else {
      // The line is decided on all five counters, but its sentence gives just the published and
      // votes counts, in the digits and grouping of the locale.
      if (impactShown(list->impact)) {
        const std::string locale = t.localeName();
        auto* impact = widgets::noteLabel(t.myRequestsImpact(localization::formatLocalizedNumber(list->impact.published, locale),
                                                             localization::formatLocalizedNumber(list->impact.votes, locale)));
        impact->set_name("my-requests-impact");
        body_->pack_start(*impact, Gtk::PACK_SHRINK);
      }
      for (const FeedbackItem& item : list->items) body_->pack_start(*requestCard(item), Gtk::PACK_SHRINK);
    }
  } else {
    shown = Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none, t.loadingContent());
  }
  if (shown) body_->pack_start(*shown, Gtk::PACK_SHRINK);
  body_->show_all();
}

Gtk::Widget* MyRequestsScreen::requestCard(const FeedbackItem& item) {
  const auto& t = widgets::localizationsFor(*this);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name("request-card");
  card->get_style_context()->add_class("card");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  inner->set_margin_start(14);
  inner->set_margin_end(14);
  inner->set_margin_top(12);
  inner->set_margin_bottom(12);
  card->pack_start(*inner, Gtk::PACK_SHRINK);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* kind = widgets::wrappedLabel(theme::TextRole::labelLarge);
  kind->set_text(feedbackKindLabel(t, item.kind));
  kind->get_style_context()->add_class("fg-textSecondary");
  head->pack_start(*kind, Gtk::PACK_EXPAND_WIDGET);
  head->pack_end(*Gtk::make_managed<FeedbackStatusChip>(item.status), Gtk::PACK_SHRINK);
  inner->pack_start(*head, Gtk::PACK_SHRINK);

  // An empty body means the text is no longer kept, so a note takes its place and the card still
  // shows the kind and status.
  if (item.body.empty()) {
    auto* expired = widgets::noteLabel(t.requestTextExpired());
    expired->set_name("request-expired");
    inner->pack_start(*expired, Gtk::PACK_SHRINK);
  } else {
    auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "request-body");
    body->set_text(item.body);
    setTextOwnDirection(*body, item.body);
    inner->pack_start(*body, Gtk::PACK_SHRINK);
  }
  if (item.statusNote) {
    auto* note = widgets::noteLabel(*item.statusNote);
    note->set_name("request-status-note");
    setTextOwnDirection(*note, *item.statusNote);
    inner->pack_start(*note, Gtk::PACK_SHRINK);
  }
  if (Gtk::Widget* line = roadmapLine(t, item)) inner->pack_start(*line, Gtk::PACK_SHRINK);

  // Without a roadmap id there is nowhere to go, so the plain box is the card. This is separate
  // from roadmapLine, which goes by the merged flag and the title: a merged request without an id
  // shows its line but cannot be tapped.
  if (!item.roadmapId) return card;
  // The button is the card: it carries the card's look instead of the box.
  card->get_style_context()->remove_class("card");
  auto* tappable = Gtk::make_managed<Gtk::Button>();
  tappable->set_name("request-card-button");
  tappable->get_style_context()->add_class("card");
  tappable->get_style_context()->add_class("card-button");
  tappable->add(*card);
  // The id is copied because item belongs to the provider's list, which a refresh can replace
  // while the button is still on screen.
  tappable->signal_clicked().connect([this, tappable, id = *item.roadmapId] { openBoardItem(*tappable, id); });
  return tappable;
}

void MyRequestsScreen::openBoardItem(Gtk::Widget& card, const std::string& roadmapId) {
  // The default board; loaded when it is not, and kept watched until the answer is in.
  const RoadmapKey key{};
  // Shared because finish has to exist before the subscription does. With fireImmediately a loaded
  // board calls finish inside listen(), before *watch is assigned; cancelling there would act on
  // the empty subscription and the real one would then stay. The idle callback runs after the
  // assignment.
  auto watch = std::make_shared<state::Subscription>();
  auto done = std::make_shared<bool>(false);
  auto finish = [this, key, roadmapId, watch, done, life = widgets::lifeOf(card)](const auto& state) {
    // Loading states are passed over, and the first settled one, value or error, is the answer.
    // The flag stops a further change that arrives before the idle cancel from pushing a second
    // screen.
    if (*done || state.isLoading()) return;
    *done = true;
    std::optional<RoadmapItem> found;
    if (const auto* items = state.valueOrNull(); items && !state.hasError())
      for (const RoadmapItem& item : *items)
        if (item.id == roadmapId) {
          // Copied out, since the detail screen is built after the state has been left and must
          // not lean on its list.
          found = item;
          break;
        }
    // Let go of the watch after this call returns, not inside it.
    Glib::signal_idle().connect_once([watch] { watch->cancel(); });
    // The life belongs to the tapped button, not just the screen. If the list was rebuilt or the
    // screen closed while the board loaded, the tap is dropped; this check must come before the
    // first use of this.
    auto alive = life.lock();
    if (!alive || !*alive) return;
    widgets::Navigator* navigator = widgets::Navigator::of(*this);
    if (!navigator) return;
    if (found) {
      navigator->push(*Gtk::make_managed<RequestDetailScreen>(host_, *found, key), "request");
    } else {
      // An item missing from the default board, or a board that failed to load, still leads
      // somewhere: to the whole roadmap.
      navigator->push(*Gtk::make_managed<RoadmapScreen>(host_), "request");
    }
  };
  *watch = host_.container.listen(roadmapControllerProvider(key), finish, /*fireImmediately=*/true);
}

}  // namespace corvanta::engagement
