/*
 * Shows a chat's picture, title and counts in a row built once from a summary, with an optional
 * line beneath that loads its own data. That line reads the chat's index status in a task, stores
 * the last scan time and rebuilds its widgets from that time and a checking flag. Pressing its
 * button raises the flag, awaits the caller's check, reads the status again and lowers the flag.
 * The line's tasks share one scope that ends with it. On a language change the line is rebuilt
 * whole, while the header resets only its counts.
 */
#include "features/library/presentation/chat_media_header.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/localization/relative_time.h"
#include "core/localization/text_direction.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::library {

using telegram_sources::TelegramChatKind;

// ---- ChatFreshnessLine ----

ChatFreshnessLine::ChatFreshnessLine(state::ProviderContainer& container, std::string userId, std::int64_t chatId,
                                     CheckNow checkNow)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      container_(container),
      userId_(std::move(userId)),
      chatId_(chatId),
      checkNow_(std::move(checkNow)) {
  set_name("chat-freshness-line");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
  // A failed read leaves the line empty.
  async::spawn(tasks_, read(), [](async::Outcome<void>) {});
}

// If the read throws, neither the stored time nor the widgets change, so an earlier scan time
// stays on show.
async::Task<void> ChatFreshnessLine::read() {
  auto status = co_await container_.controller(libraryControllerProvider(userId_)).readChatIndex(chatId_);
  // The scope ends the task with the line, so reaching here means it is still shown.
  lastScanAt_ = status.lastIndexedAt();
  render();
}

// A check that throws skips the read and its error reaches the handler in checkNow(). With no
// callback set, this is a plain re-read.
async::Task<void> ChatFreshnessLine::checkThenRead() {
  if (checkNow_) co_await checkNow_();
  co_await read();
}

// The flag is set before render() so that the rebuilt button is insensitive and a second click
// cannot start an overlapping check.
void ChatFreshnessLine::checkNow() {
  checking_ = true;
  render();
  async::spawn(tasks_, checkThenRead(), [this](async::Outcome<void> outcome) {
    // Runs after success and failure alike. The render() inside read() still saw the flag set, so
    // only this second one makes the button usable again.
    checking_ = false;
    render();
    if (outcome.error) async::reportUnhandledError(outcome.error);
  });
}

void ChatFreshnessLine::render() {
  widgets::discardChildren(*this);
  // The old children are discarded above, so the accessors must not keep pointing at them, even
  // when the next check returns early.
  checkButton_ = nullptr;
  updated_ = nullptr;
  // Without a known scan time the button is missing too, so a check can start only after a read
  // has supplied one.
  if (!lastScanAt_) return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  l10n::CatalogueTexts relative(texts);
  // The relative wording is computed against the clock now and stays as it is until the next
  // render().
  updated_ = Gtk::make_managed<Gtk::Label>(texts.chatIndexUpdated(localization::formatRelativeTimestamp(
      relative, texts.localeName(), toTimePoint(*lastScanAt_), async::currentClock().now())));
  updated_->set_xalign(0);
  updated_->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*updated_, theme::TextRole::bodySmall);
  updated_->get_style_context()->add_class("fg-textSecondary");
  pack_start(*updated_, true, true);
  checkButton_ = Gtk::make_managed<Gtk::Button>(texts.chatIndexCheckNow());
  checkButton_->set_relief(Gtk::RELIEF_NONE);
  checkButton_->set_sensitive(!checking_);
  checkButton_->signal_clicked().connect(sigc::mem_fun(*this, &ChatFreshnessLine::checkNow));
  pack_start(*checkButton_, false, false);
  show_all();
}

// ---- ChatMediaHeader ----

std::optional<std::string> chatHeaderCounts(const l10n::AppLocalizations& texts, std::int64_t mediaCount,
                                            std::int64_t playCount) {
  // Media decides first: 0 tracks with 5 plays gives nothing, 12 with 0 gives the track count
  // alone, and 12 with 3 gives both around the separator.
  if (mediaCount <= 0) return std::nullopt;
  std::string line = texts.chatTrackCount(mediaCount);
  if (playCount >= 1) line += std::string(localization::factsSeparator(texts.localeName())) + texts.chatPlayCount(playCount);
  return line;
}

ChatMediaHeader::ChatMediaHeader(state::ProviderContainer& container, std::string userId,
                                 const telegram_sources::TelegramChatSummary& chat, ChatFreshnessLine* freshness)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("chat-media-header");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(8);
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const char* fallback = chat.kind() == TelegramChatKind::channel ? "audio-speakers-symbolic"
                         : chat.kind() == TelegramChatKind::group ? "system-users-symbolic"
                                                                 : "avatar-default-symbolic";
  auto* avatar =
      Gtk::make_managed<widgets::ChatAvatarImage>(container, std::move(userId), chat.id(), 56, fallback, chat.title());
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  title_ = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(chat.title()));
  title_->set_xalign(0);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*title_, theme::TextRole::titleMedium);
  title_->get_style_context()->add_class("fg-textPrimary");
  column->pack_start(*title_, false, false);
  // Whether the label exists is settled here once; its text is left empty for the localization
  // callback below to fill.
  if (chatHeaderCounts(texts, chat.mediaCount(), chat.playCount())) {
    counts_ = Gtk::make_managed<Gtk::Label>();
    counts_->set_xalign(0);
    counts_->set_line_wrap(true);
    counts_->set_lines(2);
    counts_->set_ellipsize(Pango::ELLIPSIZE_END);
    theme::applyTextStyle(*counts_, theme::TextRole::bodySmall);
    counts_->get_style_context()->add_class("fg-textSecondary");
    column->pack_start(*counts_, false, false);
  }
  row->pack_start(*column, true, true);
  pack_start(*row, false, false);
  if (freshness) pack_start(*freshness, false, false);
  show_all();
  // The header is built before it joins the window: the counts follow the catalogue it finds there.
  widgets::onLocalizationChanged(*this, [this, mediaCount = chat.mediaCount(),
                                         playCount = chat.playCount()](const l10n::AppLocalizations& texts) {
    // The counts are captured by value because the callback can run after the constructor's chat
    // reference has ended.
    if (counts_) counts_->set_text(chatHeaderCounts(texts, mediaCount, playCount).value_or(""));
  });
}

}  // namespace corvanta::library
