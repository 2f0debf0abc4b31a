/*
 * Shows the feedback form in a modal sheet, sends requests and votes from it, and tells the opener
 * whether a request was sent. Input goes into model_, whose callback runs update(), and update()
 * writes the model's state back to the widgets. Sends and votes run as coroutines on the host's
 * task scope and can outlast the form, so they reach it only through the shared Link, whose form
 * pointer the destructor clears. While the model is sending, the form refuses further sends, votes
 * and close requests. A finished send closes the sheet and shows a confirmation from data gathered
 * before it started.
 */
#include "features/engagement/presentation/feedback_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/draft_pop_scope.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/small_views.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/async/shared_result.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/application/roadmap_controller.h"
#include "features/engagement/presentation/diagnostics_summary.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/feedback_status_chip.h"
#include "features/engagement/presentation/my_requests_screen.h"
#include "features/engagement/presentation/send_button.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Sets the order of the chips on screen; chips_ is a map and would yield them by enum value
// instead.
constexpr FeedbackKind kFeedbackKindsInOrder[] = {FeedbackKind::feedback, FeedbackKind::bug, FeedbackKind::feature};

std::string kindChipText(const l10n::AppLocalizations& t, FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::feedback: return t.feedbackKindFeedback();
    case FeedbackKind::bug: return t.feedbackKindBug();
    case FeedbackKind::feature: return t.feedbackKindFeature();
  }
  return {};
}

std::string kindHint(const l10n::AppLocalizations& t, FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::feedback: return t.feedbackHintFeedback();
    case FeedbackKind::bug: return t.feedbackHintBug();
    case FeedbackKind::feature: return t.feedbackHintFeature();
  }
  return {};
}

// After a send the confirmation's "View" opens My requests on the navigator of the sheet's opener.
}  // namespace

// Everything the confirmation needs once the form is gone, with its texts already localized. The
// navigator is a raw pointer and may be used only while navigatorAlive still locks to true.
struct FeedbackForm::SentConfirmation {
  widgets::MessengerRef messenger;
  widgets::Navigator* navigator = nullptr;
  std::weak_ptr<bool> navigatorAlive;
  std::string message;
  std::string view;
  std::string close;
};

namespace {

// Lifetimes are checked at two moments: the messenger when the confirmation is to be shown, and
// the navigator when its action is pressed, which can be much later.
void showSentConfirmation(const FeedbackForm::SentConfirmation& confirmation, FeedbackSheetHost host) {
  widgets::SnackBarMessenger* target = confirmation.messenger.get();
  if (!target) return;
  widgets::SnackBarContent content;
  content.message = confirmation.message;
  content.actionLabel = confirmation.view;
  content.persist = true;
  content.showCloseIcon = true;
  content.closeTooltip = confirmation.close;
  // The host is copied, but it holds references, so its container and task scope must outlive the
  // snack bar. Without a navigator the life pointer is empty, lock() gives null and the action
  // does nothing.
  content.action = [navigator = confirmation.navigator, life = confirmation.navigatorAlive, host] {
    auto alive = life.lock();
    if (!alive || !*alive || !navigator) return;
    navigator->push(*Gtk::make_managed<MyRequestsScreen>(host), "request");
  };
  target->show(std::move(content), widgets::mainLoopTimer());
}

}  // namespace

// Shared by the form and its running coroutines. The route is held weakly so that a slow request
// does not keep a closed sheet's route alive.
struct FeedbackForm::Link {
  FeedbackForm* form = nullptr;  // null once the form is gone
  std::weak_ptr<widgets::ModalRoute> route;
};

// Not a coroutine, so the sheet opens even if the returned task is never awaited.
async::Task<bool> showFeedbackSheet(Gtk::Widget& context, FeedbackSheetHost host, std::string source,
                                    std::optional<std::string> hint, FeedbackKind initialKind) {
  auto result = std::make_shared<async::SharedResult<bool>>();
  widgets::AppSheetOptions options;
  // With dragging and dismissal turned off, the user leaves through requestClose(), which looks
  // after the draft and a running send.
  options.enableDrag = false;
  options.isDismissible = false;
  options.showDragHandle = false;
  auto route = widgets::showAppSheet(
      context,
      [&](widgets::ModalRoute& opened) -> Gtk::Widget* {
        // The builder captures the arguments by reference, so it has to run before this function
        // returns.
        return Gtk::make_managed<FeedbackForm>(host, opened.weak_from_this(), source, hint, initialKind);
      },
      options);
  if (!route) {
    result->settle(async::Outcome<bool>{false, nullptr});
  } else {
    route->onClosed([result](const std::any& closed) {
      // The pointer form of any_cast gives null instead of throwing, so a close without a value or
      // with another type counts as not sent.
      const bool* sent = std::any_cast<bool>(&closed);
      result->settle(async::Outcome<bool>{sent && *sent, nullptr});
    });
  }
  return async::SharedResult<bool>::wait(result);
}

// The model's callback is wired up before any widget exists. update() dereferences the widgets, so
// nothing may change the model until they are all built.
FeedbackForm::FeedbackForm(FeedbackSheetHost host, std::weak_ptr<widgets::ModalRoute> route, std::string source,
                           std::optional<std::string> hint, FeedbackKind initialKind)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      host_(host),
      link_(std::make_shared<Link>()),
      source_(std::move(source)),
      hint_(std::move(hint)),
      model_(initialKind, [this] { update(); }) {
  link_->form = this;
  link_->route = std::move(route);
  set_name("feedback-form");

  // As tall as the form at the sheet's width: measured without one, the wrapped texts left a band.
  auto* scroller = Gtk::make_managed<widgets::FittingScroller>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->set_margin_start(24);
  content->set_margin_end(24);
  content->set_margin_top(16);
  content->set_margin_bottom(24);
  scroller->add(*content);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "feedback-title");
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  titleRow->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("feedback-close");
  close_->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_->get_style_context()->add_class("icon");
  close_->set_valign(Gtk::ALIGN_START);
  close_->signal_clicked().connect([this] { requestClose(); });
  titleRow->pack_end(*close_, Gtk::PACK_SHRINK);
  content->pack_start(*titleRow, Gtk::PACK_SHRINK);

  auto* description = widgets::noteLabel();
  description->set_margin_top(4);
  content->pack_start(*description, Gtk::PACK_SHRINK);

  auto* chipRow = Gtk::make_managed<Gtk::FlowBox>();
  chipRow->set_selection_mode(Gtk::SELECTION_NONE);
  chipRow->set_column_spacing(8);
  chipRow->set_row_spacing(8);
  chipRow->set_homogeneous(false);
  chipRow->set_margin_top(16);
  for (FeedbackKind kind : kFeedbackKindsInOrder) {
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
    chip->set_name(std::string("feedback-kind-") + std::string(nameOf(kind)));
    chip->get_style_context()->add_class("chip");
    chip->signal_toggled().connect([this, kind, chip] {
      // set_active() emits toggled as well, so changes made by update() have to be ignored here.
      // When the user goes from bug to feature, the feature chip reports the choice, and the bug
      // chip that update() then clears returns at this line.
      if (choosing_) return;
      if (!chip->get_active()) {
        // Choosing the chosen chip leaves it chosen.
        if (model_.kind() == kind) {
          choosing_ = true;
          chip->set_active(true);
          choosing_ = false;
        }
        return;
      }
      model_.chooseKind(kind, body_->text());
    });
    chips_[kind] = chip;
    chipRow->add(*chip);
  }
  content->pack_start(*chipRow, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<widgets::MultilineTextField>(FeedbackFormModel::kMaxBodyLength, 4, 8);
  body_->set_name("feedback-body");
  body_->set_margin_top(12);
  body_->buffer()->signal_changed().connect([this] { model_.bodyChanged(body_->text()); });
  content->pack_start(*body_, Gtk::PACK_SHRINK);

  suggestions_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  suggestions_->set_name("feedback-suggestions");
  suggestions_->set_margin_top(12);
  // Keeps the show_all() at the end of the constructor from revealing an empty list.
  // showSuggestions() alone decides whether it is visible, as update() does for the notice below.
  suggestions_->set_no_show_all(true);
  content->pack_start(*suggestions_, Gtk::PACK_SHRINK);

  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_name("feedback-notice");
  notice_->set_no_show_all(true);
  content->pack_start(*notice_, Gtk::PACK_SHRINK);

  // Given no entries, the summary follows the same diagnostics provider, for the same locale, that
  // send() reads.
  auto* diagnostics = Gtk::make_managed<DiagnosticsSummary>(host_.container);
  diagnostics->set_margin_top(12);
  content->pack_start(*diagnostics, Gtk::PACK_SHRINK);

  auto* privacy = widgets::noteLabel();
  privacy->set_margin_top(8);
  content->pack_start(*privacy, Gtk::PACK_SHRINK);

  sendButton_ = makeSendButton();
  send_ = sendButton_.parts.button;
  send_->set_name("feedback-send");
  send_->get_style_context()->add_class("suggested-action");
  send_->set_margin_top(16);
  sendButton_.parts.box->set_halign(Gtk::ALIGN_CENTER);
  auto* sendLabel = sendButton_.parts.label;
  send_->signal_clicked().connect([this] { send(); });
  content->pack_start(*send_, Gtk::PACK_SHRINK);

  // The guard is given the text buffer to judge whether there is a draft. It wraps the whole form,
  // and requestClose() asks it before closing.
  guard_ = Gtk::make_managed<widgets::DraftPopScope>(body_->buffer(), *scroller);
  pack_start(*guard_, Gtk::PACK_EXPAND_WIDGET);

  // The sheet is not dismissible, so Escape does what the close button does.
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        // Returning true ends the event here, so Escape does not travel on to outer widgets. Other
        // keys pass through.
        if (event->keyval != GDK_KEY_Escape) return false;
        requestClose();
        return true;
      },
      false);

  // Registered only after the last widget is built, because the handler runs update(), which uses
  // the guard, the notice and the send button.
  widgets::onLocalizationChanged(*this, [this, title, description, privacy, sendLabel](const l10n::AppLocalizations& t) {
    title->set_text(t.feedbackTitle());
    close_->set_tooltip_text(t.close());
    widgets::setAccessibleName(*close_, t.close());
    description->set_text(t.feedbackDescription());
    privacy->set_text(t.feedbackPrivacyNote());
    sendLabel->set_text(t.feedbackSend());
    for (auto& [kind, chip] : chips_) chip->set_label(kindChipText(t, kind));
    update();
    showSuggestions();
  });
  show_all();
  update();
  // update() renews the watch only when the query differs from watchedQuery_, which starts out
  // empty. A form whose query also starts empty would have no subscription without this call.
  watchQuery();
  // While the constructor runs, the form is not yet placed in the sheet, so taking the focus waits
  // for the main loop. The life check covers a form that is destroyed before then.
  Glib::signal_idle().connect_once(
      [life = widgets::lifeOf(*body_), view = &body_->view()] {
        if (auto alive = life.lock(); alive && *alive) view->grab_focus();
      });
}

// Running coroutines test this pointer after their awaits, and null tells them to leave the
// widgets alone.
FeedbackForm::~FeedbackForm() { link_->form = nullptr; }

// Writes the whole state each time instead of tracking what changed, so it can be called after any
// change and repeating it does no harm.
void FeedbackForm::update() {
  const auto& t = widgets::localizationsFor(*this);
  const bool sending = model_.sending();
  guard_->setBusy(sending);
  close_->set_sensitive(!sending);
  showSending(sendButton_, sending);
  body_->view().set_sensitive(!sending);
  // A hint given by the opener wins over the kind's own and stays when another kind is chosen.
  body_->setHint(hint_ ? *hint_ : kindHint(t, model_.kind()));
  choosing_ = true;
  for (auto& [kind, chip] : chips_) {
    chip->set_active(kind == model_.kind());
    chip->set_sensitive(!sending);
  }
  choosing_ = false;
  notice_->setMessage(model_.notice().value_or(""));
  notice_->set_visible(model_.notice().has_value());
  // Subscribes again only for a new query, so edits that leave the query as it was keep the
  // current subscription.
  if (watchedQuery_ != model_.query()) watchQuery();
  // Needed even when the query is unchanged, since the vote buttons also depend on whether
  // something is being sent.
  showSuggestions();
}

// The query is stored first because showSuggestions() reads the provider by watchedQuery_.
// Assigning the new subscription replaces the one for the previous query.
void FeedbackForm::watchQuery() {
  watchedQuery_ = model_.query();
  suggestionsWatch_ = host_.container.listen(roadmapSuggestionsProvider(watchedQuery_),
                                             [this](const auto&) { showSuggestions(); });
}

void FeedbackForm::showSuggestions() {
  if (!suggestions_) return;
  // The list is rebuilt from nothing on each call. Clearing it before the provider is read means
  // that old rows also go when the new query is loading, has failed or finds nothing.
  widgets::discardChildren(*suggestions_);
  const auto& value = host_.container.read(roadmapSuggestionsProvider(watchedQuery_));
  const auto* items = value.isLoading() || value.hasError() ? nullptr : value.valueOrNull();
  const std::vector<RoadmapItem> shown = items ? FeedbackFormModel::shownSuggestions(*items) : std::vector<RoadmapItem>{};
  if (shown.empty()) {
    suggestions_->hide();
    return;
  }
  const auto& t = widgets::localizationsFor(*this);
  auto* heading = widgets::wrappedLabel(theme::TextRole::titleSmall, "feedback-similar-title");
  heading->set_text(t.feedbackSimilarTitle());
  widgets::setAccessibleRole(*heading, ATK_ROLE_HEADING);
  suggestions_->pack_start(*heading, Gtk::PACK_SHRINK);
  for (const RoadmapItem& item : shown) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("feedback-suggestion");
    row->get_style_context()->add_class("card");
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    text->set_margin_start(12);
    text->set_margin_top(8);
    text->set_margin_bottom(8);
    auto* title = widgets::wrappedLabel(theme::TextRole::bodyMedium);
    title->set_text(localization::bidiIsolate(item.title));
    text->pack_start(*title, Gtk::PACK_SHRINK);
    auto* facts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    facts->pack_start(*Gtk::make_managed<FeedbackStatusChip>(item.status), Gtk::PACK_SHRINK);
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_MENU);
    facts->pack_start(*arrow, Gtk::PACK_SHRINK);
    auto* votes = widgets::noteLabel(localization::formatLocalizedNumber(item.voteCount, t.localeName()));
    facts->pack_start(*votes, Gtk::PACK_SHRINK);
    text->pack_start(*facts, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* vote = Gtk::make_managed<Gtk::Button>(item.hasVoted ? t.feedbackSimilarAlreadyVoted() : t.feedbackSimilarVote());
    vote->set_name("feedback-suggestion-vote");
    vote->get_style_context()->add_class("text");
    vote->set_valign(Gtk::ALIGN_CENTER);
    vote->set_margin_end(8);
    // Disabled for an item already voted for and during any send or vote, as both share the
    // model's sending state.
    vote->set_sensitive(!item.hasVoted && !model_.sending());
    vote->signal_clicked().connect([this, item] {
      if (!model_.sending()) voteFor(item);
    });
    row->pack_end(*vote, Gtk::PACK_SHRINK);
    row->show_all();
    suggestions_->pack_start(*row, Gtk::PACK_SHRINK);
  }
  // Rows were shown one by one above, but the heading has not been shown yet, and the form's own
  // show_all() skips this box.
  heading->show();
  suggestions_->show();
}

void FeedbackForm::requestClose() {
  if (model_.sending()) return;
  auto route = link_->route.lock();
  if (!route || !route->isOpen()) return;
  // Closing with false makes showFeedbackSheet yield false, just as a discarded draft does below.
  if (guard_->backAttempt() == widgets::PopDisposition::allow) {
    route->close(false);
    return;
  }
  // The answer comes later, when the sheet may have closed by other means. The callback therefore
  // holds only a weak route, checks it again and does not use the form.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  widgets::askToDiscardDraft(*this, [weak](bool discard) {
    if (!discard) return;
    if (auto r = weak.lock(); r && r->isOpen()) r->close(false);
  });
}

void FeedbackForm::voteFor(const RoadmapItem& item) {
  model_.setNotice(std::nullopt);
  // A vote takes the same lock as a send, so the form can be neither sent nor closed through
  // requestClose() until the vote ends.
  model_.setSending(true);
  async::spawn(host_.tasks, voting(link_, &host_.container, item.id, model_.query()));
}

// Static, with the link and strings taken by value, so the coroutine's frame owns what it needs
// when the form goes away during an await. The container is only pointed to and must outlive the
// task.
async::Task<void> FeedbackForm::voting(std::shared_ptr<Link> link, state::ProviderContainer* host, std::string itemId,
                                       std::string query) {
  state::ProviderContainer& container = *host;
  std::exception_ptr error;
  try {
    std::string token = co_await engagementToken(&container);
    auto repository = container.read(engagementRepositoryProvider);
    co_await repository->setRoadmapVote(std::move(token), itemId, true);
  } catch (...) {
    error = std::current_exception();
  }
  // Done whether or not the form still exists, because the roadmap outside this sheet changes too.
  // The query is the one from the moment of the vote, so the list that offered the item is the one
  // renewed.
  if (!error) {
    container.invalidate(roadmapControllerProvider);
    container.invalidate(roadmapSuggestionsProvider(query));
  }
  // Read only now, after the awaits, since the form may have been destroyed during them. The lock
  // is released on success and failure alike.
  if (FeedbackForm* form = link->form) {
    form->model_.setSending(false);
    if (error) form->model_.setNotice(engagementErrorMessage(widgets::localizationsFor(*form), error));
  }
}

// The order matters: the text is checked before the lock is taken, so a text that is too short
// leaves only a notice and the form stays usable.
void FeedbackForm::send() {
  if (model_.sending()) return;
  const auto& t = widgets::localizationsFor(*this);
  std::optional<std::string> body = FeedbackFormModel::sendableBody(body_->text());
  if (!body) {
    model_.setNotice(t.feedbackTooShort());
    return;
  }
  model_.setNotice(std::nullopt);
  model_.setSending(true);
  // Diagnostics are optional. If they are still loading or have failed, the request goes out
  // without them instead of waiting.
  std::optional<FeedbackDiagnostics> diagnostics;
  const auto& collected = host_.container.read(feedbackDiagnosticsProvider(t.localeName()));
  if (!collected.isLoading() && !collected.hasError() && collected.valueOrNull()) diagnostics = *collected.valueOrNull();
  // What the confirmation needs is taken now: the sheet and its form may be gone when it shows.
  SentConfirmation confirmation{widgets::MessengerRef::of(*this), widgets::Navigator::of(*this), {},
                                t.feedbackSent(), t.feedbackSentView(), t.close()};
  if (confirmation.navigator) confirmation.navigatorAlive = widgets::lifeOf(*confirmation.navigator);
  async::spawn(host_.tasks, sending(link_, host_, std::move(confirmation), std::move(*body), source_, model_.kind(),
                                    std::move(diagnostics)));
}

async::Task<void> FeedbackForm::sending(std::shared_ptr<Link> link, FeedbackSheetHost host,
                                        SentConfirmation confirmation, std::string body, std::string source,
                                        FeedbackKind kind, std::optional<FeedbackDiagnostics> diagnostics) {
  std::exception_ptr error;
  try {
    co_await host.container.controller(myFeedbackControllerProvider)
        .submit(std::move(body), std::move(source), std::move(diagnostics), kind);
  } catch (...) {
    error = std::current_exception();
  }
  // On failure the sheet stays open with its text, so the user can try again, and no confirmation
  // is shown.
  if (error) {
    if (FeedbackForm* still = link->form) {
      still->model_.setSending(false);
      still->model_.setNotice(engagementErrorMessage(widgets::localizationsFor(*still), error));
    }
    co_return;
  }
  // A form that is already gone skips only the closing; the confirmation still follows. Closing
  // with true is what makes showFeedbackSheet yield true, and nothing touches the form after it,
  // as the close may destroy it.
  if (link->form) {
    if (auto route = link->route.lock(); route && route->isOpen()) {
      widgets::OverlayHost* sheetHost = widgets::OverlayHost::of(*link->form);
      if (!sheetHost || sheetHost->topModal() == route.get()) route->close(true);
    }
  }
  showSentConfirmation(confirmation, host);
}

}  // namespace corvanta::engagement
