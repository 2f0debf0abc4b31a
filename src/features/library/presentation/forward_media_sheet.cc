/*
 * Shows a sheet in which the user searches and ticks chats, adds a note and forwards something to
 * them. load() fetches the chats and showChats() builds a row for each; after that selected_,
 * refusals_ and sending_ are the state, and refresh() copies them onto the rows and the send
 * button. A press on send runs sendNow(), which settles consent, obtains a token and calls the
 * ForwardSendFunction the opener passed in. The outcome either closes the sheet with a text, which
 * openForwardSheet() hands to the messenger, or keeps it open with only the refused chats ticked.
 */
#include "features/library/presentation/forward_media_sheet.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/grapheme_cap.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "core/state/provider.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/widget_share_screen.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

using telegram_sources::TelegramChat;
using telegram_sources::TelegramChatKind;

// One chat in the list. order is its index in chats_ and foldedTitles_, so the filter and the sort
// can find its place without a search. selected is a copy of its membership in selected_, written
// by refresh() for the sort to read.
struct ForwardMediaSheet::Row : Gtk::ListBoxRow {
  Row(ForwardMediaSheet& sheet, const TelegramChat& chat, std::size_t index) : chatId(chat.id()), order(index) {
    set_name("forward-chat-" + std::to_string(chat.id()));
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    box->set_border_width(8);
    auto* avatar = Gtk::make_managed<widgets::ChatAvatarImage>(
        sheet.container_, sheet.userId_, chat.id(), 40.0,
        chat.kind() == TelegramChatKind::private_ ? "avatar-default-symbolic" : "system-users-symbolic", chat.title());
    box->pack_start(*avatar, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(chat.title()));
    title->set_xalign(0);
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    title->set_single_line_mode(true);
    title->get_style_context()->add_class("list-row-title");
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    reason = Gtk::make_managed<Gtk::Label>();
    reason->set_name("forward-chat-refusal");
    reason->set_xalign(0);
    reason->set_line_wrap(true);
    reason->get_style_context()->add_class("fg-error");
    theme::applyTextStyle(*reason, theme::TextRole::bodySmall);
    // Stays hidden when showChats() calls show_all(); refresh() reveals it for a refused chat.
    reason->set_no_show_all(true);
    texts->pack_start(*reason, Gtk::PACK_SHRINK);
    box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    check = Gtk::make_managed<Gtk::CheckButton>();
    check->set_name("forward-chat-check");
    check->set_valign(Gtk::ALIGN_CENTER);
    widgets::setAccessibleName(*check, chat.title());
    check->signal_toggled().connect([this, &sheet] {
      if (updating) return;
      sheet.pick(chatId, check->get_active());
    });
    box->pack_end(*check, Gtk::PACK_SHRINK);
    add(*box);
  }

  std::int64_t chatId;
  std::size_t order;
  Gtk::Label* reason = nullptr;
  Gtk::CheckButton* check = nullptr;
  bool updating = false;
  bool selected = false;
};

namespace {

std::string trimmed(const std::string& text) { return std::string(localization::trimWhiteSpace(text)); }

}  // namespace

std::shared_ptr<widgets::ModalRoute> forwardMediaInsideApp(Gtk::Widget& context, state::ProviderContainer& container,
                                                           const MediaItem& item, std::string userId) {
  const auto& texts = widgets::localizationsFor(context);
  return openForwardSheet(context, container, kMediaForwardChatLimit, mediaForwardSend(item.id()),
                          mediaForwardSubtitle(item, texts), std::move(userId));
}

// Returns null when sharingIsOff() says so or when no sheet could be opened. send does the actual
// delivery, so the sheet itself doesn't depend on what is forwarded.
std::shared_ptr<widgets::ModalRoute> openForwardSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                      int maxChats, ForwardSendFunction send, std::string subtitle,
                                                      std::string userId) {
  auto screen = shareScreenOf(context);
  if (telegram::sharingIsOff(*screen, container)) return nullptr;
  widgets::AppSheetOptions options;
  options.maxWidth = 560;
  options.maxHeightShare = 0.9;
  options.showDragHandle = true;
  auto route = widgets::showAppSheet(
      context,
      [&](widgets::ModalRoute& r) -> Gtk::Widget* {
        return Gtk::make_managed<ForwardMediaSheet>(r, container, widgets::localizationsFor(context), userId, subtitle,
                                                    maxChats, send);
      },
      options);
  if (!route) return nullptr;
  // Both are taken while context exists, because the sheet may close after it has gone. life then
  // tells the handler whether there is still a screen to show the text on.
  widgets::MessengerRef messenger = widgets::MessengerRef::of(context);
  std::weak_ptr<bool> life = widgets::lifeOf(context);
  route->onClosed([messenger, life](const std::any& result) {
    // Closing without a value shows nothing; a text arrives as the std::string that closeWith()
    // wraps.
    if (life.expired() || !result.has_value()) return;
    if (const auto* text = std::any_cast<std::string>(&result)) messenger.show(*text);
  });
  return route;
}

// A limit below 1 is raised to 1, so 0 and -3 both become 1. The widgets that refresh() touches
// must all exist before its call near the end, and show_all() comes before load() because
// Gtk::Stack only switches to visible children.
ForwardMediaSheet::ForwardMediaSheet(widgets::ModalRoute& route, state::ProviderContainer& container,
                                     const l10n::AppLocalizations& texts, std::string userId, std::string subtitle,
                                     int maxChats, ForwardSendFunction send)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      route_(route.shared_from_this()),
      container_(container),
      userId_(std::move(userId)),
      maxChats_(std::max(1, maxChats)),
      send_(std::move(send)) {
  set_name("forward-sheet");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);

  auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "forward-sheet-title");
  title->set_text(texts.forwardSheetTitle());
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Label>(subtitle);
  line->set_name("forward-sheet-subtitle");
  line->set_xalign(0);
  line->set_ellipsize(Pango::ELLIPSIZE_END);
  line->set_single_line_mode(true);
  line->get_style_context()->add_class("fg-textSecondary");
  pack_start(*line, Gtk::PACK_SHRINK);

  search_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  search_->set_name("forward-search");
  search_->set_placeholder_text(texts.chatSearchHint());
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  widgets::setAccessibleName(*search_, texts.chatSearchHint());
  search_->signal_changed().connect([this] {
    // Folded like foldedTitles_, so that a plain substring search ignores case: " News " is
    // searched as "news".
    query_ = localization::localeAwareLowerCase(trimmed(search_->get_text().raw()));
    applyQuery();
  });
  pack_start(*search_, Gtk::PACK_SHRINK);

  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("forward-chats-loading");
  spinner->start();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  stack_.add(*spinner, "loading");
  auto* retry = Gtk::make_managed<Gtk::Button>();
  retry->set_name("forward-chats-retry");
  retry->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  retry->set_always_show_image(true);
  retry->set_label(texts.retry());
  retry->get_style_context()->add_class("text");
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->set_valign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect([this] { this->retry(); });
  stack_.add(*retry, "failed");
  auto* empty = Gtk::make_managed<Gtk::Label>(texts.chatsEmpty());
  empty->set_name("forward-chats-empty");
  empty->get_style_context()->add_class("fg-textSecondary");
  stack_.add(*empty, "empty");
  list_.set_name("forward-chats");
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_activate_on_single_click(true);
  // The filter looks at the title alone, so a ticked chat can be hidden by the search and still
  // stay in selected_ for sending.
  list_.set_filter_func([this](Gtk::ListBoxRow* row) {
    auto* r = static_cast<Row*>(row);
    return query_.empty() || foldedTitles_[r->order].find(query_) != std::string::npos;
  });
  // Ticked rows come first and each group keeps the loaded order: with rows 0 to 3 and only 2
  // ticked, the list reads 2, 0, 1, 3.
  list_.set_sort_func([](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
    auto* ra = static_cast<Row*>(a);
    auto* rb = static_cast<Row*>(b);
    if (ra->selected != rb->selected) return ra->selected ? -1 : 1;
    return ra->order < rb->order ? -1 : (ra->order > rb->order ? 1 : 0);
  });
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    auto* r = static_cast<Row*>(row);
    if (!sending_) pick(r->chatId, !r->selected);
  });
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_min_content_height(240);
  scroller_.add(list_);
  stack_.add(scroller_, "list");
  stack_.set_vexpand(true);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  noticeLabel_ = Gtk::make_managed<widgets::SheetNotice>();
  noticeLabel_->set_name("forward-notice");
  noticeLabel_->set_no_show_all(true);
  pack_start(*noticeLabel_, Gtk::PACK_SHRINK);

  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The program's multi-line field: the theme's outline and fill in either theme, its direction
  // following its text. Capped by graphemes with no counter shown, so the field's own cap stays off.
  note_ = Gtk::make_managed<widgets::MultilineTextField>(0, 1, 3);
  note_->set_name("forward-note-field");
  note_->setHint(texts.forwardNoteHint());
  Gtk::TextView& noteView = note_->view();
  noteView.set_name("forward-note");
  widgets::setAccessibleName(noteView, texts.forwardNoteHint());
  noteView.set_tooltip_text(texts.forwardNoteHint());
  widgets::capGraphemes(noteView, kForwardNoteMaxLength);
  bottom->pack_start(*note_, Gtk::PACK_EXPAND_WIDGET);
  sendButton_.set_name("forward-send");
  sendButton_.get_style_context()->add_class("filled");
  sendButton_.set_valign(Gtk::ALIGN_END);
  auto* label = Gtk::make_managed<Gtk::Label>(texts.feedbackSend());
  auto* progress = Gtk::make_managed<Gtk::Spinner>();
  progress->set_size_request(18, 18);
  progress->set_halign(Gtk::ALIGN_CENTER);
  progress->set_valign(Gtk::ALIGN_CENTER);
  progress->start();
  sendFace_.setChild(*label);
  sendFace_.addMark(*progress);
  sendLabel_ = label;
  sendProgress_ = progress;
  sendButton_.add(sendFace_);
  // Inside the constructor send names the moved-from parameter, so this-> is needed to reach the
  // method.
  sendButton_.signal_clicked().connect([this] { this->send(); });
  bottom->pack_end(sendButton_, Gtk::PACK_SHRINK);
  pack_start(*bottom, Gtk::PACK_SHRINK);

  show_all();
  // Must follow show_all(), which reveals the send spinner too; refresh() hides it again and
  // disables the button while nothing is ticked.
  refresh();
  async::spawn(tasks_, load(this));
}

ForwardMediaSheet::~ForwardMediaSheet() = default;

async::Task<void> ForwardMediaSheet::load(ForwardMediaSheet* self) {
  self->shown_ = ChatsShown::loading;
  self->stack_.set_visible_child("loading");
  std::optional<std::vector<TelegramChat>> chats;
  try {
    chats = co_await self->container_.controller(libraryControllerProvider(self->userId_)).listChats();
  } catch (...) {
  }
  // An exception above leaves chats unset, which is what tells a failed request from a finished
  // one and leads to the retry page.
  if (!chats) {
    self->shown_ = ChatsShown::failed;
    self->stack_.set_visible_child("failed");
    co_return;
  }
  self->showChats(forwardTargets(*chats));
}

void ForwardMediaSheet::retry() {
  if (shown_ == ChatsShown::loading) return;
  async::spawn(tasks_, load(this));
}

void ForwardMediaSheet::showChats(std::vector<TelegramChat> chats) {
  // Deleting a managed row also takes it out of list_. This comes before foldedTitles_ is cleared,
  // because the filter reads that vector through each row's order.
  for (Row* row : rows_) delete row;
  rows_.clear();
  chats_ = std::move(chats);
  foldedTitles_.clear();
  chatIds_.clear();
  for (std::size_t i = 0; i < chats_.size(); ++i) {
    // The title goes in before its row is appended, so the filter finds an entry at the row's
    // order; chats_, foldedTitles_, chatIds_ and rows_ share the same index.
    foldedTitles_.push_back(localization::localeAwareLowerCase(chats_[i].title()));
    chatIds_.push_back(chats_[i].id());
    auto* row = Gtk::make_managed<Row>(*this, chats_[i], i);
    rows_.push_back(row);
    list_.append(*row);
  }
  list_.show_all();
  // refresh() goes first, as it writes the selected flags that the sort in applyQuery() reads.
  refresh();
  applyQuery();
}

void ForwardMediaSheet::applyQuery() {
  if (chats_.empty() && shown_ == ChatsShown::loading) return;
  if (shown_ == ChatsShown::failed && chats_.empty()) return;
  list_.invalidate_filter();
  list_.invalidate_sort();
  const bool any = !visibleForwardChats(foldedTitles_, chatIds_, selected_, query_).empty();
  shown_ = any ? ChatsShown::list : ChatsShown::empty;
  stack_.set_visible_child(any ? "list" : "empty");
}

std::vector<std::int64_t> ForwardMediaSheet::visibleChatIds() const {
  std::vector<std::int64_t> ids;
  if (shown_ != ChatsShown::list) return ids;
  for (std::size_t index : visibleForwardChats(foldedTitles_, chatIds_, selected_, query_)) ids.push_back(chatIds_[index]);
  return ids;
}

std::string ForwardMediaSheet::refusalShown(std::int64_t chatId) const {
  // Visibility is checked because refresh() hides an old reason without clearing its text.
  for (const Row* row : rows_)
    if (row->chatId == chatId) return row->reason->get_visible() ? row->reason->get_text().raw() : std::string();
  return {};
}

// Both the check button and a row press end up here. refresh() runs after a refusal as well: Gtk
// has already flipped a clicked check button by then, and refresh() sets it back from selected_.
void ForwardMediaSheet::pick(std::int64_t chatId, bool ticked) {
  if (sending_) return;
  if (pickForwardChat(selected_, chatId, ticked, maxChats_)) {
    setNotice({});
  } else {
    setNotice(widgets::localizationsFor(*this).forwardChatLimit(maxChats_));
  }
  refresh();
  list_.invalidate_sort();
}

void ForwardMediaSheet::refresh() {
  const auto& texts = widgets::localizationsFor(*this);
  for (Row* row : rows_) {
    row->selected = std::find(selected_.begin(), selected_.end(), row->chatId) != selected_.end();
    // set_active emits toggled when the state changes; without the flag it would call pick(),
    // which calls refresh() again from inside this loop.
    row->updating = true;
    row->check->set_active(row->selected);
    row->updating = false;
    row->check->set_sensitive(!sending_);
    row->set_sensitive(!sending_);
    // pick() leaves refusals_ alone, so a reason stays under its chat until a later send replaces
    // the map.
    if (auto found = refusals_.find(row->chatId); found != refusals_.end()) {
      row->reason->set_text(forwardRefusalReason(texts, found->second));
      row->reason->show();
    } else {
      row->reason->hide();
    }
  }
  note_->set_sensitive(!sending_);
  sendButton_.set_sensitive(!selected_.empty() && !sending_);
  // The label keeps its room while the spinner stands in for it.
  sendLabel_->set_opacity(sending_ ? 0 : 1);
  sendProgress_->set_visible(sending_);
}

void ForwardMediaSheet::setNotice(std::string text) {
  notice_ = std::move(text);
  noticeLabel_->setMessage(notice_);
  noticeLabel_->set_visible(!notice_.empty());
}

void ForwardMediaSheet::send() {
  // sending_ is raised only after consent is settled, so askingConsent_ blocks a second press
  // during the question.
  if (sending_ || askingConsent_ || selected_.empty()) return;
  async::spawn(tasks_, sendNow(this));
}

void ForwardMediaSheet::closeWith(std::string text) {
  // Closing destroys this sheet: leave the running task first.
  Glib::signal_idle().connect_once([route = route_, text = std::move(text)] {
    // The idle callback holds the route weakly and not the sheet, and checks that it is still
    // open, as the user may have closed it in between.
    if (auto open = route.lock(); open && open->isOpen()) open->close(std::any(text));
  });
}

// Consent is settled first, then the token, then the send. Leaving before sending_ is raised keeps
// the sheet open with its ticks as they were, while a failure in the token or the send closes it
// with a text.
async::Task<void> ForwardMediaSheet::sendNow(ForwardMediaSheet* self) {
  const auto& texts = widgets::localizationsFor(*self);
  self->askingConsent_ = true;
  const ForwardConsentAnswer consent = co_await readMediaForwardConsent(self->container_);
  bool agreed = consent.read == ForwardConsentRead::granted;
  bool unavailable = consent.read == ForwardConsentRead::unavailable;
  if (consent.read == ForwardConsentRead::notGranted) {
    widgets::ConfirmQuestion question{texts.forwardConsentTitle(), texts.forwardConsentShareBody(),
                                      texts.forwardConsentNotNow(), texts.forwardConsentAgree(), false,
                                      "forward-consent-dialog"};
    // question is taken by reference: it lives in the coroutine's frame until the answer has
    // arrived.
    auto ask = [self, &question](async::Completion<bool> answer) {
      widgets::askToConfirm(*self, question, [answer](bool yes) { answer.resolve(yes); });
    };
    const bool yes = co_await async::fromCallback<bool>(ask);
    if (yes) {
      agreed = co_await grantMediaForwardConsent(self->container_, consent.currentTextVersion);
      // Agreeing is not enough: if the grant comes back false, the sheet reports consent as
      // unavailable and sends nothing.
      unavailable = !agreed;
    }
  }
  self->askingConsent_ = false;
  if (unavailable) {
    self->setNotice(texts.forwardConsentUnavailable());
    co_return;
  }
  if (!agreed) co_return;

  // Raised before refresh() so that it locks the rows, the note and the send button; pick() and
  // send() also return early from now on.
  self->sending_ = true;
  self->refresh();
  std::optional<ForwardSendResult> result;
  try {
    auto resolver = self->container_.read(telegram_sources::accessTokenResolverProvider);
    std::string token = co_await resolver->current();
    // The sheet may have been closed while the token was awaited, so the route is checked before
    // anything is sent.
    auto route = self->route_.lock();
    if (!route || !route->isOpen()) co_return;
    std::string note = trimmed(self->note_->text());
    result = co_await self->send_(self->container_, texts, std::move(token), self->selected_, std::move(note));
  } catch (...) {
  }
  if (!result) {
    self->closeWith(texts.unexpectedError());
    co_return;
  }
  if (result->done) {
    self->closeWith(*result->done);
    co_return;
  }
  self->sending_ = false;
  // Only refused chats stay ticked, so the next press tries just those: with 11, 12 and 13 ticked
  // and a refusal for 12, selected_ becomes 12 alone. refresh() has to follow these changes to
  // unlock the controls and show the reasons.
  self->refusals_ = result->refusals;
  self->selected_.clear();
  for (const auto& [chatId, refusal] : self->refusals_) self->selected_.push_back(chatId);
  self->setNotice(texts.forwardRefusedSome());
  self->refresh();
  self->list_.invalidate_sort();
}

}  // namespace corvanta::library
