/*
 * Shows how much of a chat's history has been indexed, and lets the user ask for more. refresh
 * reads the status and loadOlder requests further indexing; both keep their outcome in status_,
 * failed_ and error_, and render rebuilds the whole footer from those fields. While a status
 * reports indexing, a timer leads back to refresh, so the polling ends once an answer says the
 * work is over.
 */
#include "features/library/presentation/chat_index_footer.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

using telegram_sources::ChatIndexStatus;

constexpr std::chrono::seconds kChatIndexPollDelay{3};

Gtk::Label* footerLine(const std::string& text, const char* colourClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_halign(Gtk::ALIGN_CENTER);
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  label->get_style_context()->add_class(colourClass);
  return label;
}

// Only a refused session or access is worth showing; anything else keeps the last status.
bool footerShowsFailure(const std::exception_ptr& error) {
  // Rethrowing is the way to examine the type behind an exception_ptr. The pointer must not be
  // null, which refresh checks before calling.
  try {
    std::rethrow_exception(error);
  } catch (const telegram_sources::TelegramSourcesException& e) {
    return e.failure() == telegram_sources::TelegramSourcesFailure::forbidden ||
           e.failure() == telegram_sources::TelegramSourcesFailure::unauthorized;
  } catch (...) {
    return false;
  }
}

}  // namespace

ChatIndexFooter::ChatIndexFooter(state::ProviderContainer& container, std::string userId, std::int64_t chatId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), userId_(std::move(userId)), chatId_(chatId) {
  set_name("chat-index-footer");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
  refresh();
}

void ChatIndexFooter::refresh() {
  auto& library = container_.controller(libraryControllerProvider(userId_));
  async::spawn(tasks_, library.readChatIndex(chatId_), [this](async::Outcome<ChatIndexStatus> outcome) {
    if (outcome.error) {
      if (footerShowsFailure(outcome.error)) {
        error_ = outcome.error;
        render();
      }
      return;
    }
    // A status that arrives clears both kinds of failure, so the failure line and the error text
    // last at most until the next successful read.
    status_ = std::move(*outcome.value);
    failed_ = false;
    error_ = nullptr;
    render();
    if (status_->indexing()) schedulePoll();
  });
}

void ChatIndexFooter::schedulePoll() {
  poll_ = async::currentClock().startTimer(kChatIndexPollDelay, [this] { refresh(); });
}

// Asks for older media, or for the whole chat. The status is marked as indexing before the request
// is sent, so render replaces the buttons with the spinner at once and a second tap isn't possible
// meanwhile.
void ChatIndexFooter::loadOlder(bool wholeChat) {
  failed_ = false;
  if (status_) status_ = status_->copyWith({.indexing = true});
  render();
  auto& library = container_.controller(libraryControllerProvider(userId_));
  async::spawn(tasks_, library.indexOlderChatMedia(chatId_, wholeChat), [this](async::Outcome<void> outcome) {
    if (outcome.ok()) {
      // Success brings no status with it, so the spinner stays until a refresh, 3 seconds later,
      // reads the real one.
      schedulePoll();
      return;
    }
    failed_ = true;
    // Takes back the early mark, so the buttons return along with the failure line.
    if (status_) status_ = status_->copyWith({.indexing = false});
    render();
  });
}

void ChatIndexFooter::render() {
  widgets::discardChildren(*this);
  // These buttons went with the discarded children; each is set again only in the branch that
  // builds it.
  loadOlder_ = wholeChat_ = retry_ = nullptr;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  set_margin_top(0);
  set_margin_bottom(0);
  set_margin_start(0);
  set_margin_end(0);
  // An error comes before the status: even a status read earlier stays hidden until a refresh
  // succeeds and clears error_.
  if (error_) {
    set_border_width(16);
    pack_start(*footerLine(libraryErrorMessage(*this, container_, error_), "fg-textSecondary"), false, false);
    retry_ = Gtk::make_managed<Gtk::Button>(texts.retry());
    retry_->set_relief(Gtk::RELIEF_NONE);
    retry_->set_halign(Gtk::ALIGN_CENTER);
    retry_->signal_clicked().connect(sigc::mem_fun(*this, &ChatIndexFooter::refresh));
    pack_start(*retry_, false, false);
    show_all();
    return;
  }
  // Without a status yet, or with chat id 0, the footer is just a gap 16 high, with no text.
  if (!status_ || status_->chatId() == 0) {
    set_border_width(0);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(-1, 16);
    pack_start(*gap, false, false);
    show_all();
    return;
  }
  set_border_width(16);
  const ChatIndexStatus& s = *status_;
  pack_start(*footerLine(s.historyComplete() ? texts.chatIndexComplete() : texts.chatIndexWindow(s.window()),
                         "fg-textSecondary"),
             false, false);
  // A complete history has nothing left to load, so it gets neither buttons nor a failure line.
  if (!s.historyComplete()) {
    if (s.indexing()) {
      auto* working = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      working->set_name("chat-index-working");
      working->set_halign(Gtk::ALIGN_CENTER);
      working->set_margin_top(8);
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(14, 14);
      spinner->start();
      working->pack_start(*spinner, false, false);
      working->pack_start(*footerLine(texts.chatIndexWorking(), "fg-textSecondary"), false, false);
      pack_start(*working, false, false);
    } else {
      // Wraps the two buttons when the width is narrow.
      auto* buttons = Gtk::make_managed<Gtk::FlowBox>();
      buttons->set_selection_mode(Gtk::SELECTION_NONE);
      buttons->set_homogeneous(false);
      buttons->set_column_spacing(8);
      buttons->set_max_children_per_line(2);
      buttons->set_halign(Gtk::ALIGN_CENTER);
      buttons->set_margin_top(8);
      loadOlder_ = Gtk::make_managed<Gtk::Button>(texts.chatIndexLoadOlder());
      loadOlder_->set_image_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_BUTTON);
      loadOlder_->set_always_show_image(true);
      wholeChat_ = Gtk::make_managed<Gtk::Button>(texts.chatIndexWholeChat());
      for (Gtk::Button* b : {loadOlder_, wholeChat_}) {
        b->set_relief(Gtk::RELIEF_NONE);
        buttons->add(*b);
      }
      loadOlder_->signal_clicked().connect([this] { loadOlder(false); });
      wholeChat_->signal_clicked().connect([this] { loadOlder(true); });
      pack_start(*buttons, false, false);
    }
    if (failed_) {
      auto* failedLine = footerLine(texts.chatIndexFailed(), "fg-danger");
      failedLine->set_name("chat-index-failed");
      failedLine->set_margin_top(4);
      pack_start(*failedLine, false, false);
    }
  }
  show_all();
}

}  // namespace corvanta::library
