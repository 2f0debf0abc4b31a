/*
 * Lets a new user pick chats and turns the pick into stored discovery ids, a source group and a
 * sync. Library updates arrive in onLibrary, which rebuilds chats_ when needed and filters it
 * through applyQuery; ticks go through toggle into selection_, and refresh() redraws from the
 * state. confirm() starts a coroutine that runs the three steps in order, with busy_ blocking
 * other input meanwhile. groupCreated_ remembers a group made by an earlier attempt, so that a
 * retry does not make a second one.
 */
#include "features/home/presentation/first_run_picker.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <glibmm/main.h>

#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"
#include "core/state/controller_future.h"
#include "core/widgets/watch_binding.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/presentation/chat_check_list.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

FirstRunPicker::FirstRunPicker(state::ProviderContainer& container, std::string accountId,
                               std::vector<std::int64_t> initialSelection,
                               std::vector<telegram_sources::TelegramChatSummary> suggestions,
                               std::function<void()> done)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      accountId_(std::move(accountId)),
      suggestions_(std::move(suggestions)),
      done_(std::move(done)),
      selection_(initialSelection) {
  set_name("first-run-picker");
  get_style_context()->add_class("page");

  // The app bar: no back button, only the dismiss action.
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("app-bar");
  bar->set_size_request(-1, 64);
  dismiss_ = Gtk::make_managed<Gtk::Button>();
  dismiss_->set_name("first-run-picker-dismiss");
  dismiss_->get_style_context()->add_class("text");
  dismiss_->set_valign(Gtk::ALIGN_CENTER);
  dismiss_->set_margin_end(8);
  // The page stays open while a confirmation runs, whatever is clicked; otherwise dismissing saves
  // nothing and just calls done_.
  dismiss_->signal_clicked().connect([this] {
    if (!busy_ && done_) done_();
  });
  bar->pack_end(*dismiss_, false, false);

  search_ = Gtk::make_managed<Gtk::Entry>();
  search_->set_name("first-run-picker-search");
  search_->set_margin_start(16);
  search_->set_margin_end(16);
  search_->set_margin_bottom(8);
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->signal_changed().connect([this] {
    // Folding collapses and trims blanks itself: a query of blanks shows every chat.
    query_ = localization::localeAwareLowerCase(search_->get_text().raw());
    applyQuery();
  });

  heading_ = widgets::wrappedLabel(theme::TextRole::headlineSmall, "first-run-picker-title");
  widgets::setAccessibleRole(*heading_, ATK_ROLE_HEADING);
  body_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "first-run-picker-body");
  body_->get_style_context()->add_class("fg-textSecondary");
  for (auto* label : {heading_, body_}) {
    label->set_margin_start(16);
    label->set_margin_end(16);
  }
  body_->set_margin_bottom(8);

  list_ = Gtk::make_managed<ChatCheckList>(
      "first-run-picker-list",
      [this](std::size_t chat) {
        // Rows refer to chats_ by position, so whenever chats_ is replaced the list needs new
        // indices right away, as onLibrary does with applyQuery.
        const auto& row = chats_[chat];
        ChatCheckList::Row out;
        out.title = row.title.empty() ? std::string() : localization::bidiIsolate(row.title);
        if (row.mediaCount) out.subtitle = widgets::localizationsFor(*this).startPickCount(*row.mediaCount);
        out.ticked = selection_.contains(row.id);
        // After the group exists its chats are fixed, so the ticks stay locked even when a later
        // step fails and busy_ is false again.
        out.enabled = !busy_ && !groupCreated_;
        return out;
      },
      [this](std::size_t chat) { toggle(chats_[chat].id); });

  more_ = Gtk::make_managed<Gtk::Button>();
  more_->set_name("first-run-picker-more");
  more_->get_style_context()->add_class("text");
  more_->set_halign(Gtk::ALIGN_CENTER);
  more_->set_no_show_all(true);
  more_->signal_clicked().connect([this] {
    auto& library = container_.controller(library::libraryControllerProvider(accountId_));
    // The outcome is not used here; the button follows the library's cursor and loading flag
    // through onLibrary.
    async::spawn(tasks_, library.loadMoreChats(), [](async::Outcome<void>) {});
  });

  message_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "first-run-picker-message");
  message_->set_margin_start(16);
  message_->set_margin_end(16);
  message_->set_no_show_all(true);
  widgets::setLiveRegion(*message_);

  confirm_ = Gtk::make_managed<Gtk::Button>();
  confirm_->set_name("first-run-picker-confirm");
  confirm_->get_style_context()->add_class("suggested-action");
  confirm_->set_margin_start(16);
  confirm_->set_margin_end(16);
  confirm_->set_margin_top(8);
  confirm_->set_margin_bottom(16);
  auto* confirmContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  confirmContent->set_halign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(16, 16);
  // Keeps the show_all at the end of the constructor from revealing the spinner; refresh() shows
  // it while busy.
  spinner_->set_no_show_all(true);
  confirmLabel_ = Gtk::make_managed<Gtk::Label>();
  confirmContent->pack_start(*spinner_, false, false);
  confirmContent->pack_start(*confirmLabel_, false, false);
  confirm_->add(*confirmContent);
  confirm_->signal_clicked().connect([this] { confirm(); });

  pack_start(*bar, false, false);
  pack_start(*search_, false, false);
  pack_start(*heading_, false, false);
  pack_start(*body_, false, false);
  pack_start(*list_, true, true);
  pack_start(*more_, false, false);
  pack_start(*message_, false, false);
  pack_start(*confirm_, false, false);

  life_ = widgets::lifeOf(*this);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { refresh(); });
  widgets::bindWatch(*this, container_, library::libraryControllerProvider(accountId_),
                     [this](const auto&) { onLibrary(); });
  show_all();
}

void FirstRunPicker::onLibrary() {
  const auto* library = container_.read(library::libraryControllerProvider(accountId_)).valueOrNull();
  // Static, so the stand-by list has one address for the whole run and the comparison with
  // builtFrom_ below also works while no library is loaded.
  static const std::vector<telegram_sources::TelegramChat> kNone;
  const auto& all = library ? library->allChats() : kNone;
  // The library publishes often; the list changes only with its chats.
  if (&all != builtFrom_ || all.size() != builtCount_ || chats_.empty()) {
    chats_ = firstRunPickerChats(suggestions_, all, chats_);
    builtFrom_ = &all;
    builtCount_ = all.size();
    applyQuery();
  }
  const bool hasMore = library && library->allChatsNextCursor().has_value();
  more_->set_visible(hasMore);
  // hasMore is false without a library, so the short circuit also guards the pointer.
  more_->set_sensitive(hasMore && !library->isLoadingMoreChats());
}

// The model gets positions within chats_, in the order the matcher returns them.
void FirstRunPicker::applyQuery() { list_->show(matchingChats(chats_, query_)); }

void FirstRunPicker::setMessage(std::optional<std::string> text) {
  messageText_ = std::move(text);
  message_->set_text(messageText_.value_or(""));
  message_->set_visible(messageText_.has_value());
}

// Applies the texts and the busy state to all controls. The confirm button carries the number of
// ticked chats, which is why toggle() calls this and not just refreshRows().
void FirstRunPicker::refresh() {
  const auto& texts = widgets::localizationsFor(*this);
  dismiss_->set_label(texts.startPickNotNow());
  dismiss_->set_sensitive(!busy_);
  search_->set_placeholder_text(texts.search());
  widgets::setAccessibleName(*search_, texts.search());
  heading_->set_text(texts.startPickTitle());
  body_->set_text(texts.startPickBody());
  more_->set_label(texts.chats());
  confirm_->set_sensitive(!busy_);
  confirmLabel_->set_text(texts.startPickAction(static_cast<std::int64_t>(selection_.ids().size())));
  confirmLabel_->set_visible(!busy_);
  spinner_->set_visible(busy_);
  if (busy_) spinner_->start(); else spinner_->stop();
  // The label is hidden behind the spinner while busy, but its text is still set, so the button
  // keeps its accessible name.
  widgets::setAccessibleName(*confirm_, confirmLabel_->get_text());
  list_->refreshRows();
}

// Repeats the lock that the rows already show, so a call from elsewhere cannot change the pick
// either. A refused tick brings up the limit message; any other result clears it. The refresh runs
// in both cases and returns the check box to the stored state.
void FirstRunPicker::toggle(std::int64_t chatId) {
  if (busy_ || groupCreated_) return;
  if (selection_.toggle(chatId) == FirstRunSelection::Toggle::refused) {
    setMessage(widgets::localizationsFor(*this).folderChatLimit(static_cast<std::int64_t>(kFirstRunPickLimit)));
  } else {
    setMessage(std::nullopt);
  }
  refresh();
}

void FirstRunPicker::confirm() {
  if (busy_) return;
  // With nothing ticked there is nothing to store, so the page finishes at once without touching
  // the library.
  if (selection_.empty()) {
    if (done_) done_();
    return;
  }
  busy_ = true;
  setMessage(std::nullopt);
  refresh();
  async::spawn(tasks_, runConfirm(this, life_));
}

// The ids and the group name are copied before the first wait, so all steps work on the same pick.
// After each wait the life token is checked before self is used, since the page may be gone by
// then. If the sync fails after the group was made, a second confirm stores the ids again, skips
// the creation and retries the sync.
async::Task<void> FirstRunPicker::runConfirm(FirstRunPicker* self, std::weak_ptr<bool> life) {
  const std::vector<std::int64_t> ids = self->selection_.ids();
  const std::string groupName = widgets::localizationsFor(*self).startPickGroup();
  auto& library = self->container_.controller(library::libraryControllerProvider(self->accountId_));
  std::exception_ptr failure;
  try {
    co_await library.setDiscoveryChatIds(ids);
    if (life.expired()) co_return;
    if (!self->groupCreated_) {
      co_await library.createSourceGroup(ids, groupName, telegram_sources::ShelfContent::chats, std::nullopt,
                                         /*prepare=*/false);
      if (life.expired()) co_return;
      // Set right after the creation succeeds and before the sync starts, so a failing sync cannot
      // lose it.
      self->groupCreated_ = true;
    }
    co_await library.retrySync(ids, /*propagateFailure=*/true);
  } catch (...) {
    failure = std::current_exception();
  }
  // Also covers a step that threw after the page was destroyed, when even the error message must
  // not be set.
  if (life.expired()) co_return;
  self->busy_ = false;
  if (failure) {
    // The page stays open with its message and its pick, ready for another confirm.
    self->setMessage(library::libraryErrorMessage(*self, self->container_, failure));
    self->refresh();
    co_return;
  }
  self->refresh();
  if (self->done_) self->done_();
}

// Returns null when the context has no navigator. The pick starts from the discovery ids of the
// layout, or empty when the layout has not loaded or holds none.
FirstRunPicker* openFirstRunPicker(Gtk::Widget& context, state::ProviderContainer& container,
                                   const std::string& accountId,
                                   std::vector<telegram_sources::TelegramChatSummary> suggestions,
                                   std::function<void()> onDone) {
  auto* navigator = widgets::Navigator::rootOf(context);
  if (!navigator) return nullptr;
  std::vector<std::int64_t> initial;
  if (const auto* layout = container.read(homeLayoutControllerProvider).valueOrNull())
    initial = layout->discoveryChatIds.value_or(std::vector<std::int64_t>{});
  // The done callback is built before the page exists, so it reaches the page through this shared
  // slot. The callback given to push empties the slot, and a late idle turn then finds null
  // instead of a dangling pointer.
  auto slot = std::make_shared<FirstRunPicker*>(nullptr);
  std::weak_ptr<bool> navigatorLife = widgets::lifeOf(*navigator);
  auto* page = Gtk::make_managed<FirstRunPicker>(
      container, accountId, std::move(initial), std::move(suggestions), [navigator, navigatorLife, slot, onDone] {
        // Closed on the next turn: the page may be inside its own confirmation still.
        Glib::signal_idle().connect_once([navigator, navigatorLife, slot] {
          if (navigatorLife.expired() || !*slot) return;
          // pop() removes whatever is on top, so it is called only while this page is the current
          // one.
          if (navigator->isCurrent(**slot)) navigator->pop();
        });
        // Runs right away, before the idle turn that takes the page off the navigator.
        if (onDone) onDone();
      });
  *slot = page;
  widgets::RouteTransition transition;
  transition.kind = widgets::RouteTransition::Kind::slideUp;
  navigator->push(*page, {}, transition, [slot] { *slot = nullptr; });
  return page;
}

}  // namespace corvanta::home
