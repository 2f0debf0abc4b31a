/*
 * Draws a playlist's offline lines from the entries given to setPlaylist(), the verified
 * downloads, the download worker's queue and whether downloads may run now. A change in one of
 * these, or in the language, leads to refresh(), which reads everything again, so their order of
 * arrival doesn't matter. refresh() also stores the failed ids in shownFailed_, and the retry
 * button works from that same set. The free functions put a wait reason into words, ask about the
 * cost of keeping a playlist offline, and tie that command to a screen through its life token.
 */
#include "features/playlists/presentation/playlist_offline_readiness_block.h"

#include <gtkmm.h>

#include <chrono>

#include "app/widgets/confirm_dialog.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "core/localization/relative_time.h"
#include "core/widgets/watch_binding.h"
#include "features/downloads/application/download_worker.h"
#include "features/home/application/home_radar.h"
#include "features/playback/data/download_settings_gates.h"
#include "features/playlists/application/playlist_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::playlists {
namespace {

// A ready-made "no" as a task, so that the confirm hook can return one without being a coroutine
// itself.
async::Task<bool> keepOfflineRefused() { co_return false; }

}  // namespace

PlaylistOfflineReadinessBlock::PlaylistOfflineReadinessBlock(state::ProviderContainer& container, std::string userId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), container_(container), userId_(std::move(userId)) {
  set_name("playlist-offline-readiness");
  get_style_context()->add_class("playlist-offline-readiness");
  lines_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  pack_start(*lines_, Gtk::PACK_SHRINK);
  retry_ = Gtk::make_managed<Gtk::Button>();
  retry_->set_name("playlist-offline-retry");
  retry_->get_style_context()->add_class("text");
  retry_->set_halign(Gtk::ALIGN_START);
  retry_->set_can_focus(true);
  retry_->signal_clicked().connect([this] { retryFailed(); });
  pack_start(*retry_, Gtk::PACK_SHRINK);
  // A show_all() on a parent passes over this block and its children, so refresh() alone decides
  // whether it appears. The children therefore have to be shown one by one, as lines_ is here.
  set_no_show_all(true);
  lines_->show();

  widgets::bindWatch(*this, container_, home::offlineReadyControllerProvider(userId_),
                     [this](const auto&) { refresh(); });
  widgets::bindWatch(*this, container_, downloads::downloadWorkerProvider, [this](const auto&) { refresh(); });
  widgets::bindWatch(*this, container_, playback::downloadsAllowedNowProvider, [this](const auto&) { refresh(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    // Placed in another tree with the same language: nothing to say again.
    if (texts_ == &texts) return;
    texts_ = &texts;
    refresh();
  });
}

void PlaylistOfflineReadinessBlock::setPlaylist(std::vector<PlaylistItem> items,
                                                std::optional<time::DateTime> updatedAt) {
  items_ = std::move(items);
  updatedAt_ = std::move(updatedAt);
  // Tells an empty playlist from one not given yet: with no items the block still appears, with a
  // total of 0.
  hasPlaylist_ = true;
  refresh();
}

void PlaylistOfflineReadinessBlock::refresh() {
  const auto& ready = container_.read(home::offlineReadyControllerProvider(userId_));
  const auto* readyList = ready.valueOrNull();
  if (!readyList || !hasPlaylist_) {
    // Left out until the verified downloads have loaded once and the playlist is known.
    shownFailed_.clear();
    hide();
    return;
  }
  std::set<std::string> readyIds;
  for (const auto& media : readyList->items) readyIds.insert(media.id());
  const downloads::DownloadQueueView& view = container_.read(downloads::downloadWorkerProvider);
  // Queued and active downloads both count as waiting; an id in both lists is counted once because
  // this is a set.
  std::set<std::string> waitingIds(view.queued.begin(), view.queued.end());
  waitingIds.insert(view.active.begin(), view.active.end());
  // These are the worker's failures as a whole, whichever playlist they came from. That is why
  // items_ goes along with them both here and in retryFailed().
  shownFailed_ = std::set<std::string>(view.failed.begin(), view.failed.end());
  const auto counts = PlaylistOfflineReadiness::of(items_, readyIds, waitingIds, shownFailed_);
  const auto duration = readyDurationOf(items_, readyIds);

  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  std::vector<std::string> shown{
      texts.playlistOfflineReadiness(counts.ready, counts.total, counts.waiting, counts.failed, counts.unavailable,
                                     counts.notRequested),
      texts.playlistOfflineDuration(duration.minutes, duration.unknown),
  };
  const auto& allowed = container_.read(playback::downloadsAllowedNowProvider);
  // The Wi-Fi line needs a known "no": while the setting is still loading, valueOrNull() is null
  // and the line stays out. With 3 waiting, downloads not allowed and a save time known, four
  // lines are shown; with nothing waiting, three.
  if (counts.waiting > 0 && allowed.valueOrNull() && !*allowed.valueOrNull()) shown.push_back(texts.downloadsWifiOnly());
  if (updatedAt_) {
    l10n::CatalogueTexts relative(texts);
    auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(updatedAt_->instant());
    shown.push_back(texts.offlineLastSaved(
        localization::formatRelativeTimestamp(relative, texts.localeName(), when, async::currentClock().now())));
  }
  // The lines stay and only their texts change while their number does: the header keeps its
  // widgets and a button's label is set only when it differs (each costs a style lookup).
  auto lines = lines_->get_children();
  // Labels are matched by position, not by meaning: if the Wi-Fi line goes as the last-saved line
  // comes, the third label just gets the other text. The cast relies on lines_ holding nothing but
  // the labels packed below.
  if (lines.size() == shown.size()) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      auto* label = static_cast<Gtk::Label*>(lines[i]);
      if (label->get_text() != shown[i]) label->set_text(shown[i]);
    }
  } else {
    // get_children() returned a vector of its own, so taking children out of lines_ doesn't
    // disturb this loop.
    for (auto* child : lines) widgets::discardChild(*lines_, *child);
    for (const auto& text : shown) {
      auto* label = widgets::noteLabel(text);
      label->set_name("playlist-offline-line");
      lines_->pack_start(*label, Gtk::PACK_SHRINK);
      label->show();
    }
  }
  const std::string retryText = texts.downloadsRetryAll();
  if (retry_->get_label() != retryText) retry_->set_label(retryText);
  retry_->set_visible(counts.failed > 0);
  show();
}

std::vector<std::string> PlaylistOfflineReadinessBlock::shownLines() const {
  std::vector<std::string> shown;
  // hide() leaves the old labels in lines_, so without this check a hidden block would still
  // report its last texts.
  if (!get_visible()) return shown;
  for (auto* child : lines_->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) shown.push_back(label->get_text());
  }
  return shown;
}

Gtk::Button* PlaylistOfflineReadinessBlock::retryButton() const {
  // Both flags matter: get_visible() tells a widget's own flag only, and the button keeps its flag
  // when the block around it is hidden.
  return get_visible() && retry_->get_visible() ? retry_ : nullptr;
}

// Retries what the last refresh() counted as failed, not what the worker holds at the click. With
// nothing to retry the worker isn't called. The outcome handler is empty because the lines follow
// the worker's own state through the watch set up in the constructor.
void PlaylistOfflineReadinessBlock::retryFailed() {
  const auto ids = failedMediaToRetry(items_, shownFailed_);
  if (ids.empty()) return;
  auto& worker = container_.controller(downloads::downloadWorkerProvider);
  async::spawn(scope_, worker.retry(userId_, downloads::MediaIdSet(ids.begin(), ids.end())),
               [](async::Outcome<void>) {});
}

std::string playlistDownloadWaitText(const l10n::AppLocalizations& texts, std::optional<PlaylistDownloadWait> wait) {
  if (!wait) return texts.playlistDownloadUpdatesHint();
  switch (*wait) {
    case PlaylistDownloadWait::unavailable:
      return texts.playlistDownloadUnavailable();
    case PlaylistDownloadWait::unknownSize:
      return texts.playlistDownloadWaitSize();
    case PlaylistDownloadWait::network:
      return texts.playlistDownloadWaitNetwork();
    case PlaylistDownloadWait::space:
      return texts.playlistDownloadWaitSpace();
    case PlaylistDownloadWait::error:
      return texts.playlistDownloadPaused();
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new reason is added without a text.
  return texts.playlistDownloadUpdatesHint();
}

// All texts are put together before the coroutine suspends, so a language change while the dialog
// is open doesn't alter the question. The body has two lines: the cost in megabytes with the
// number of items of unknown size, then the network that will be used.
async::Task<bool> confirmKeepOffline(Gtk::Widget& context, KeepOfflineCost cost, bool wifiOnly) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context);
  widgets::ConfirmQuestion question{
      .title = texts.keepPlaylistOffline(),
      .body = texts.playlistDownloadCost(cost.megabytes(), cost.unknownCount) + "\n" +
              (wifiOnly ? texts.downloadsWifiOnly() : texts.playlistDownloadAnyNetwork()),
      .noLabel = texts.cancel(),
      .yesLabel = texts.keepPlaylistOffline(),
      .name = "keep-offline-dialog",
  };
  // The dialog's callback resolves the completion, which resumes the co_await below with the
  // answer.
  auto start = [&context, question](async::Completion<bool> done) {
    widgets::askToConfirm(context, question, [done](bool yes) { done.resolve(yes); });
  };
  co_return co_await async::fromCallback<bool>(start);
}

PlaylistKeepOffline::Hooks keepOfflineHooks(Gtk::Widget& screen, std::function<void()> changed) {
  // A weak token, so the hooks can outlive the screen without keeping it alive; once it has
  // expired, `where` points to nothing usable.
  std::weak_ptr<bool> life = widgets::lifeOf(screen);
  Gtk::Widget* where = &screen;
  PlaylistKeepOffline::Hooks hooks;
  hooks.shown = [life] { return !life.expired(); };
  hooks.changed = std::move(changed);
  // An ordinary lambda that returns a task, not a coroutine: a coroutine lambda would read its
  // captures from the closure after resuming, and the closure may be gone by then. The life check
  // comes before `where` is dereferenced, and a screen that has gone counts as a refusal.
  hooks.confirm = [life, where](KeepOfflineCost cost, bool wifiOnly) -> async::Task<bool> {
    if (life.expired()) return keepOfflineRefused();
    return confirmKeepOffline(*where, cost, wifiOnly);
  };
  hooks.queued = [where](int count) {
    widgets::MessengerRef::of(*where).show(widgets::localizationsFor(*where).downloadsQueued(count));
  };
  hooks.failed = [where](std::exception_ptr error) {
    widgets::MessengerRef::of(*where).show(playlistErrorMessage(widgets::localizationsFor(*where), error));
  };
  return hooks;
}

}  // namespace corvanta::playlists
