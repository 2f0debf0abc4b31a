/*
 * Loads an account's channels, lets the user tick them under a search filter, and saves the choice
 * before closing. The state lives in choice_, loadFailure_ and saving_; refresh() derives the
 * texts, the enabled controls and the visible body from it, so code that changes one of these
 * calls refresh() afterwards. Loading and saving run as coroutines in tasks_ and check a life
 * token after waiting, before they touch the sheet again. The list holds no ticks of its own: it
 * asks choice_ for each row it draws.
 */
#include "features/home/presentation/channel_selection_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <glibmm/main.h>

#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"
#include "features/home/presentation/body_slot.h"
#include "features/home/presentation/chat_check_list.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

ChannelSelectionSheet::ChannelSelectionSheet(state::ProviderContainer& container, std::string accountId,
                                             std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      container_(container),
      accountId_(std::move(accountId)),
      onClose_(std::move(close)) {
  set_name("channel-selection-sheet");
  set_margin_bottom(16);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titleRow->set_margin_start(24);
  titleRow->set_margin_end(12);
  titleRow->set_margin_top(12);
  title_ = widgets::wrappedLabel(theme::TextRole::titleLarge, "channel-selection-title");
  widgets::setAccessibleRole(*title_, ATK_ROLE_HEADING);
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("channel-selection-close");
  close_->get_style_context()->add_class("icon");
  auto* closeIcon = Gtk::make_managed<Gtk::Image>();
  closeIcon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_->add(*closeIcon);
  close_->signal_clicked().connect([this] { requestClose(); });
  titleRow->pack_start(*title_, true, true);
  titleRow->pack_start(*close_, false, false);

  body_ = Gtk::make_managed<BodySlot>();

  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  content_->set_name("channel-selection-content");
  search_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  search_->set_name("channel-selection-search");
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->set_margin_start(24);
  search_->set_margin_end(24);
  search_->signal_changed().connect([this] {
    query_ = localization::localeAwareLowerCase(search_->get_text().raw());
    applyQuery();
  });
  intro_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "channel-selection-body");
  intro_->get_style_context()->add_class("fg-textSecondary");
  notice_ = widgets::wrappedLabel(theme::TextRole::bodyLarge, "channel-selection-notice");
  // Showing the content in the slot calls show_all, which would reveal an empty notice; with this
  // flag only applyQuery decides whether it is seen.
  notice_->set_no_show_all(true);
  for (auto* label : {intro_, notice_}) {
    label->set_margin_start(24);
    label->set_margin_end(24);
  }
  list_ = Gtk::make_managed<ChatCheckList>(
      "channel-selection-list",
      [this](std::size_t chat) {
        // The index goes into choice_->channels() without a check on choice_. That holds because
        // applyQuery is what gives the list its rows, and it returns early until a choice exists.
        const auto& row = choice_->channels()[chat];
        ChatCheckList::Row out;
        out.title = row.title.empty() ? std::string() : localization::bidiIsolate(row.title);
        const bool locked = choice_->locked(row.id);
        if (locked) out.subtitle = widgets::localizationsFor(*this).channelSelectionFromFolder();
        out.ticked = choice_->ticked(row.id);
        // Reading saving_ here is what freezes the rows during a save, once refresh() has had them
        // bound again.
        out.enabled = !locked && !saving_;
        return out;
      },
      [this](std::size_t chat) {
        const auto id = choice_->channels()[chat].id;
        select(id, !choice_->ticked(id));
      });
  list_->set_propagate_natural_height(true);
  content_->pack_start(*search_, false, false);
  content_->pack_start(*intro_, false, false);
  content_->pack_start(*notice_, false, false);
  content_->pack_start(*list_, true, true);
  // The extra reference keeps the content alive while it has no parent, for example when an error
  // block takes its place. The destructor gives it up through releaseKept.
  content_->reference();  // moved in and out of the body
  // Marks the content as the body that showBody merely takes out; any other replaced body is
  // discarded.
  body_->keep(*content_);

  message_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "channel-selection-message");
  message_->set_margin_start(24);
  message_->set_margin_end(24);
  message_->set_no_show_all(true);
  widgets::setLiveRegion(*message_);

  save_ = Gtk::make_managed<Gtk::Button>();
  save_->set_name("channel-selection-save");
  save_->get_style_context()->add_class("suggested-action");
  save_->set_margin_start(24);
  save_->set_margin_end(24);
  save_->signal_clicked().connect([this] { save(); });

  pack_start(*titleRow, false, false);
  pack_start(*body_, true, true);
  pack_start(*message_, false, false);
  pack_start(*save_, false, false);

  // Has to be set before reload() below, which hands the token to its coroutine.
  life_ = widgets::lifeOf(*this);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { refresh(); });
  show_all();
  reload();
}

ChannelSelectionSheet::~ChannelSelectionSheet() {
  // The slot may be gone already; the kept body goes from wherever it sits.
  widgets::releaseKept(*content_);
}

// The old failure is cleared first, so that refresh() leaves the error block and shows the loading
// state, or the list if a choice is already there. The retry button of the error block also comes
// here.
void ChannelSelectionSheet::reload() {
  loadFailure_ = nullptr;
  refresh();
  async::spawn(tasks_, load(this, life_));
}

// Static, with the sheet passed as a pointer, because the sheet may be destroyed while the load is
// suspended. The exception is stored rather than handled in the catch block, so a single life
// check covers success and failure before self is used again.
async::Task<void> ChannelSelectionSheet::load(ChannelSelectionSheet* self, std::weak_ptr<bool> life) {
  auto& library = self->container_.controller(library::libraryControllerProvider(self->accountId_));
  std::optional<library::ChannelSelection> loaded;
  std::exception_ptr failure;
  try {
    loaded = co_await library.loadChannelSelection();
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    self->loadFailure_ = failure;
  } else {
    self->choice_.emplace(loaded->chats, loaded->groups, loaded->sources);
  }
  self->refresh();
}

// Filters the channels by query_ and passes their indices, not the channels, to the list. The
// notice and the list take turns: with no channels at all the notice says so, with channels but no
// match it reports no results, and otherwise the list is shown.
void ChannelSelectionSheet::applyQuery() {
  if (!choice_) return;
  const auto shown = matchingChats(choice_->channels(), query_);
  const auto& texts = widgets::localizationsFor(*this);
  if (choice_->channels().empty()) {
    notice_->set_text(texts.channelSelectionEmpty());
  } else if (shown.empty()) {
    notice_->set_text(texts.searchNoResults());
  }
  notice_->set_visible(shown.empty());
  list_->set_visible(!shown.empty());
  list_->show(shown);
}

// Brings every text and control in line with the state, then picks the body in a fixed order: a
// load failure wins, then the loading state while there is no choice, then the content. It can be
// called at any time, also when just the language changed.
void ChannelSelectionSheet::refresh() {
  const auto& texts = widgets::localizationsFor(*this);
  title_->set_text(texts.channelSelectionChoose());
  close_->set_tooltip_text(texts.close());
  widgets::setAccessibleName(*close_, texts.close());
  close_->set_sensitive(!saving_);
  save_->set_label(saving_ ? texts.channelSelectionSaving() : texts.channelSelectionSave());
  save_->set_sensitive(!saving_ && choice_.has_value());
  search_->set_placeholder_text(texts.channelSelectionSearch());
  widgets::setAccessibleName(*search_, texts.channelSelectionSearch());
  search_->set_sensitive(!saving_);
  intro_->set_text(texts.channelSelectionBody());

  if (loadFailure_) {
    if (body_->showsNamed("channel-selection-error")) return;
    auto* block = Gtk::make_managed<library::ChatsErrorState>(
        library::libraryErrorMessage(*this, container_, loadFailure_), [this] { reload(); }, std::nullopt,
        loadFailure_);
    block->set_name("channel-selection-error");
    body_->showBody(block);
    return;
  }
  if (!choice_) {
    // The name check comes before the block is made, so a repeated refresh leaves a running
    // loading state in place.
    if (!body_->showsNamed("chats-loading-state"))
      body_->showBody(Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none));
    return;
  }
  // Must be read before showBody changes the slot. When the content has just come in, show_all has
  // made the list visible again, so applyQuery has to set the visibility anew; otherwise binding
  // the rows again is enough and the filter stays as it is.
  const bool first = body_->shown() != content_;
  body_->showBody(content_);
  if (first) {
    applyQuery();
  } else {
    list_->refreshRows();
  }
}

void ChannelSelectionSheet::setMessage(std::optional<std::string> text) {
  messageText_ = std::move(text);
  message_->set_text(messageText_.value_or(""));
  message_->set_visible(messageText_.has_value());
}

// A refused choice brings up the limit message, and an accepted one clears it. The rows are bound
// again in both cases, because the check box has already flipped on the click and must return to
// what choice_ says.
void ChannelSelectionSheet::select(std::int64_t chatId, bool on) {
  if (!choice_ || saving_ || choice_->locked(chatId)) return;
  if (!choice_->select(chatId, on)) {
    setMessage(widgets::localizationsFor(*this).syncChatLimit(static_cast<std::int64_t>(kFollowedChatLimit)));
  } else {
    setMessage(std::nullopt);
  }
  list_->refreshRows();
}

// saving_ is set before refresh(), which then disables the search, the rows and both buttons. A
// second call during a save returns at once, so two saves never overlap.
void ChannelSelectionSheet::save() {
  if (!choice_ || saving_) return;
  saving_ = true;
  setMessage(std::nullopt);
  refresh();
  async::spawn(tasks_, runSave(this, life_));
}

async::Task<void> ChannelSelectionSheet::runSave(ChannelSelectionSheet* self, std::weak_ptr<bool> life) {
  auto& library = self->container_.controller(library::libraryControllerProvider(self->accountId_));
  std::exception_ptr failure;
  try {
    co_await library.setChannelSelection(self->choice_->chosenForSaving());
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  self->saving_ = false;
  if (failure) {
    // A failed save leaves the sheet open with its ticks, so the user can press save again.
    self->setMessage(library::libraryErrorMessage(*self, self->container_, failure));
    self->refresh();
    co_return;
  }
  self->refresh();
  // The callback comes last, after saving_ is reset, and nothing in the sheet is read after it.
  if (self->onClose_) self->onClose_();
}

// The close button and Escape both end here, so neither can leave the sheet while a save is
// running.
void ChannelSelectionSheet::requestClose() {
  if (saving_) return;
  if (onClose_) onClose_();
}

bool ChannelSelectionSheet::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    requestClose();
    // Escape counts as handled even when requestClose refuses it, so the key does not travel on to
    // the parent handler during a save.
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

Gtk::Widget* buildChannelSelectionSheet(widgets::ModalRoute& route, state::ProviderContainer& container,
                                        const std::string& accountId) {
  // A weak pointer keeps the sheet's callback from holding the route alive, and a route already
  // gone by the idle turn is skipped. shared_from_this needs a route that is owned by a
  // shared_ptr.
  std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
  return Gtk::make_managed<ChannelSelectionSheet>(container, accountId, [weak] {
    // Closed on the next turn: the sheet may be inside its own save still.
    Glib::signal_idle().connect_once([weak] {
      if (auto r = weak.lock()) r->close();
    });
  });
}

std::shared_ptr<widgets::ModalRoute> showChannelSelectionSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                               const std::string& accountId) {
  widgets::AppSheetOptions options;
  options.enableDrag = false;
  options.isDismissible = false;
  options.maxHeightShare = 0.85;
  return widgets::showAppSheet(
      context,
      [&container, accountId](widgets::ModalRoute& route) {
        return buildChannelSelectionSheet(route, container, accountId);
      },
      options);
}

}  // namespace corvanta::home
