/*
 * Shows the bottom sheet of one media item's actions and carries out the choice.
 * showMediaActionsSheet turns what the opening place offers and the item's present status into
 * rows, then builds them inside a modal route. A row click closes the route with a MediaAction,
 * which the close callback hands to carryOut while the opener lives; keeping a download is the
 * exception and runs in place. Work for the open sheet lives in the content's own task scope, work
 * started by a choice in a process-wide one. Meanwhile the download row is rebuilt as the offline
 * status changes.
 */
#include "features/library/presentation/media_actions_sheet.h"

#include <gtkmm.h>

#include <string>

#include "features/library/presentation/media_source_scope.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/banners.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/state/provider.h"
#include "core/telegram/share_actions.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/library_formatters.h"
#include "features/library/application/media_download.h"
#include "features/library/application/media_selection.h"
#include "features/library/application/media_share.h"
#include "features/library/presentation/forward_media_sheet.h"
#include "features/library/presentation/media_details_view.h"
#include "features/library/presentation/media_offline_index.h"
#include "features/library/presentation/media_selection_scope.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/library/presentation/widget_share_screen.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "l10n/app_localizations_lookup.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// Follow-ups outlive the sheet (and may outlive the opener: each checks it is still there).
async::TaskScope& followUps() {
  static auto* scope = new async::TaskScope();  // lives as long as the process
  return *scope;
}

// Null stands for no tint, so callers test the result before add_class; an untinted label then
// gets the plain row title style instead.
const char* tintClass(RowTint tint) {
  switch (tint) {
    case RowTint::accent: return "fg-accent";
    case RowTint::success: return "fg-success";
    case RowTint::danger: return "fg-error";
    case RowTint::telegram: return "fg-telegram";
    case RowTint::none: break;
  }
  return nullptr;
}

// The item's artwork beside its title and facts. `openSource`: the source line under them is a button
// that closes the sheet with openSource.
Gtk::Widget* headerOf(state::ProviderContainer& container, const std::string& userId, const MediaItem& item,
                      const l10n::AppLocalizations& texts, std::function<void()> openSource) {
  // The returned box is managed, so the caller has to pack it into a container, which then owns
  // it. An item without a source title ends after the title and facts; otherwise the source line
  // is added as plain text or as a button, depending on whether `openSource` holds a function.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  header->set_name("media-actions-header");
  header->set_margin_start(16);
  header->set_margin_end(16);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  std::optional<widgets::ArtworkSource> source;
  if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
  auto* artwork = Gtk::make_managed<widgets::ArtworkImage>(container, userId, item.id(), item.kind() == MediaKind::video,
                                                           56, 12, source);
  artwork->set_valign(Gtk::ALIGN_CENTER);
  top->pack_start(*artwork, Gtk::PACK_SHRINK);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  box->set_valign(Gtk::ALIGN_CENTER);
  top->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  header->pack_start(*top, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(
      localization::bidiIsolate(item.displayTitle(item.kind() == MediaKind::video ? texts.video() : texts.audio())));
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*title, theme::TextRole::titleMedium);
  box->pack_start(*title, Gtk::PACK_SHRINK);
  // The artist's place is filled by the unknown-artist text if need be, so there is at least one
  // fact. The others join only if present: with no artist, an album, no year and a duration of 0,
  // the list holds the unknown-artist text and the album.
  std::vector<std::string> facts{item.artist().empty() ? texts.unknownArtist() : item.artist()};
  if (item.fields().album && !item.fields().album->empty()) facts.push_back(localization::bidiIsolate(*item.fields().album));
  // A year is read as a name, never as a quantity: its digits are the language's, never grouped.
  if (item.fields().year)
    facts.push_back(localization::localizeDigits(std::to_string(*item.fields().year), texts.localeName()));
  if (item.durationSeconds() && *item.durationSeconds() > 0)
    facts.push_back(formatMediaDuration(*item.durationSeconds(), texts.localeName()));
  // The separator goes in front of a fact only once the line has text, so three facts get two
  // separators and a single one gets none.
  std::string line;
  for (const auto& fact : facts) line += (line.empty() ? std::string() : std::string(localization::factsSeparator(texts.localeName()))) + fact;
  // The artist may be in Latin letters: a right-to-left page keeps its own order for the line.
  if (facts.size() > 1 && localization::rightToLeftLanguage(texts.localeName())) line.insert(0, "\u200F");
  auto* factsLabel = Gtk::make_managed<Gtk::Label>(line);
  factsLabel->set_name("media-actions-facts");
  factsLabel->set_xalign(0);
  factsLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  factsLabel->get_style_context()->add_class("fg-textSecondary");
  box->pack_start(*factsLabel, Gtk::PACK_SHRINK);
  if (!item.sourceTitle()) return header;

  auto* sourceLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* sourceLabel = Gtk::make_managed<Gtk::Label>(sourceDescription(texts, item));
  sourceLabel->set_xalign(0);
  sourceLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  sourceLabel->get_style_context()->add_class("fg-telegram");
  theme::applyTextStyle(*sourceLabel, theme::TextRole::labelSmall);
  sourceLine->pack_start(*sourceLabel, Gtk::PACK_SHRINK);
  if (!openSource) {
    sourceLine->set_name("media-actions-source");
    header->pack_start(*sourceLine, Gtk::PACK_SHRINK);
    return header;
  }
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->get_style_context()->add_class("fg-telegram");
  sourceLine->pack_start(*chevron, Gtk::PACK_SHRINK);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("media-actions-source");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_size_request(-1, 48);
  button->add(*sourceLine);
  // Read as it shows; where it leads is its description.
  widgets::describeAccessible(*button, ATK_ROLE_PUSH_BUTTON, sourceLabel->get_text(), texts.openSourceInApp());
  button->signal_clicked().connect(std::move(openSource));
  header->pack_start(*button, Gtk::PACK_SHRINK);
  return header;
}

// The sheet's content: the item's header above its rows, in one scrolled column. The route is held
// weakly, and each closing handler locks it and checks isOpen, so a click that arrives after
// closing does nothing. Only the keep row does its work here, through `keep_`; the others just
// report their action.
class MediaActionsContent : public Gtk::Box {
 public:
  MediaActionsContent(widgets::ModalRoute& route, state::ProviderContainer& container, const std::string& userId,
                      const MediaItem& item, bool offersSource, const std::vector<MediaActionRow>& rows,
                      const l10n::AppLocalizations& texts, std::function<async::Task<bool>()> keep)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route.shared_from_this()), keep_(std::move(keep)) {
    set_name("media-actions-sheet");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* column = column_;
    column->set_margin_bottom(8);
    scroller->add(*column);
    pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
    // Left empty unless the source can be opened, which makes headerOf draw plain text. The
    // handler puts exactly a MediaAction into the std::any, since the close callback casts to that
    // type and treats anything else as a dismissal.
    std::function<void()> openSource;
    if (offersSource) {
      openSource = [route = route_] {
        if (auto open = route.lock(); open && open->isOpen()) open->close(std::any(MediaAction::openSource));
      };
    }
    column->pack_start(*headerOf(container, userId, item, texts, std::move(openSource)), Gtk::PACK_SHRINK);
    auto* gap = Gtk::make_managed<Gtk::Separator>();
    gap->set_margin_top(8);
    gap->set_margin_bottom(8);
    column->pack_start(*gap, Gtk::PACK_SHRINK);
    for (const MediaActionRow& row : rows) {
      if (row.kind == MediaActionRow::Kind::divider) {
        column->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
      } else if (row.kind == MediaActionRow::Kind::details) {
        if (auto* details = makeMediaDetailsSection(item, texts)) column->pack_start(*details, Gtk::PACK_SHRINK);
      } else {
        column->pack_start(*rowButton(row, texts), Gtk::PACK_SHRINK);
      }
    }
    show_all();
  }

  // Once the pinned lookup answers for a downloaded item, its download row says kept or keep.
  void whenPinKnown(std::function<async::Task<std::optional<bool>>()> lookup,
                    std::function<MediaActionRow(bool pinned)> rowFor) {
    // Spawned in the content's own scope because the coroutine keeps a raw `this` across its wait,
    // so it has to be cancelled before the content's other fields go.
    async::spawn(tasks_, lookUpPin(this, std::move(lookup), std::move(rowFor)));
  }

  // While the sheet is open, its download row follows the item's offline status.
  void followOffline(std::unique_ptr<MediaOfflineIndex::Watch> watch) { offlineWatch_ = std::move(watch); }

  // Puts `row` in the place of the download row, if the sheet has one.
  void replaceDownloadRow(const MediaActionRow& row) {
    // Counts the child's index among everything in the column, header and separators included.
    // With the header at 0, the separator at 1 and the download row as the fourth row, the index
    // is 5; the new row is appended at the end and then moved back to 5.
    int position = 0;
    for (Gtk::Widget* child : column_->get_children()) {
      // This name ties the search to rowButton, which puts media-action- before the row's name;
      // changing either string alone would turn the replacement into a silent no-op.
      if (child->get_name() == "media-action-download") {
        const auto& texts = widgets::localizationsFor(*this);
        Gtk::Widget* replacement = rowButton(row, texts);
        delete child;
        column_->pack_start(*replacement, Gtk::PACK_SHRINK);
        column_->reorder_child(*replacement, position);
        replacement->show_all();
        return;
      }
      ++position;
    }
  }

 private:
  // `rowFor` runs only after the lookup has answered, so it can judge by the status of that moment
  // and not by the one at the time of asking.
  static async::Task<void> lookUpPin(MediaActionsContent* self, std::function<async::Task<std::optional<bool>>()> lookup,
                                     std::function<MediaActionRow(bool pinned)> rowFor) {
    const std::optional<bool> pinned = co_await lookup();
    if (!pinned) co_return;  // still "downloaded", without an action
    // A row without the download name: the status moved on while the lookup ran.
    if (auto row = rowFor(*pinned); row.name == "download") self->replaceDownloadRow(row);
  }

  // Builds a row from its data alone, so the first layout and later replacements look and behave
  // alike. A row does one of three things: it keeps the item in place, closes the sheet with its
  // action, or, having neither, stands insensitive.
  Gtk::Widget* rowButton(const MediaActionRow& row, const l10n::AppLocalizations& texts) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("media-action-" + row.name);
    button->set_relief(Gtk::RELIEF_NONE);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    box->set_margin_start(8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(row.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    if (const char* tint = tintClass(row.iconTint)) icon->get_style_context()->add_class(tint);
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    lines->set_valign(Gtk::ALIGN_CENTER);
    auto* label = Gtk::make_managed<Gtk::Label>(row.label);
    label->set_xalign(0);
    label->set_line_wrap(true);
    if (const char* tint = tintClass(row.labelTint)) {
      label->get_style_context()->add_class(tint);
    } else {
      label->get_style_context()->add_class("list-row-title");
    }
    lines->pack_start(*label, Gtk::PACK_SHRINK);
    const bool enabled = row.action.has_value() || row.keepsForOffline;
    // For a disabled row the hint wins over the subtitle: hint "A" with subtitle "B" shows A,
    // while without a hint B still shows. An enabled row ignores its hint.
    const std::string subtitle = !enabled && row.disabledHint ? *row.disabledHint : row.subtitle;
    if (!subtitle.empty()) {
      auto* small = Gtk::make_managed<Gtk::Label>(subtitle);
      small->set_xalign(0);
      small->set_line_wrap(true);
      small->get_style_context()->add_class("fg-textSecondary");
      theme::applyTextStyle(*small, theme::TextRole::bodySmall);
      lines->pack_start(*small, Gtk::PACK_SHRINK);
    }
    box->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    button->add(*box);
    button->set_size_request(-1, 48);
    button->set_sensitive(enabled);
    // The second line, whichever it shows (a disabled row's hint stands in its place), is read as
    // the row's description.
    widgets::setAccessibleName(*button, row.label);
    if (!subtitle.empty()) widgets::setAccessibleDescription(*button, subtitle);
    // Keeping is tested first, so a row with both the flag and an action keeps the item and leaves
    // the sheet open. The two texts are copied because the handler runs later, when `texts` may be
    // gone.
    if (row.keepsForOffline) {
      const std::string kept = texts.downloadKeptForOffline();
      const std::string failed = texts.unexpectedError();
      button->signal_clicked().connect([this, button, label, icon, kept, failed] {
        if (keep_) async::spawn(tasks_, keepNow(this, button, label, icon, kept, failed));
      });
    } else if (row.action) {
      const MediaAction action = *row.action;
      std::weak_ptr<widgets::ModalRoute> route = route_;
      button->signal_clicked().connect([route, action] {
        if (auto open = route.lock(); open && open->isOpen()) open->close(std::any(action));
      });
    }
    return button;
  }

  // Keeps the item in place: the row then reads as kept; a failure says so in a snack bar.
  static async::Task<void> keepNow(MediaActionsContent* self, Gtk::Button* button, Gtk::Label* label, Gtk::Image* icon,
                                   std::string kept, std::string failed) {
    // Greyed out before the first wait, so a second click cannot start the same work again. After
    // success the row stays that way; only a failure makes it clickable once more.
    button->set_sensitive(false);
    // The task is held by name: awaiting the temporary inside the condition crashed this build (GCC 12).
    auto keeping = self->keep_();
    const bool keptNow = co_await std::move(keeping);
    if (keptNow) {
      label->set_text(kept);
      widgets::setAccessibleName(*button, kept);
      icon->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
      icon->get_style_context()->add_class("fg-success");
    } else {
      button->set_sensitive(true);
      widgets::MessengerRef::of(*self).show(failed);
    }
  }

  std::weak_ptr<widgets::ModalRoute> route_;
  Gtk::Box* column_ = nullptr;
  std::function<async::Task<bool>()> keep_;
  std::unique_ptr<MediaOfflineIndex::Watch> offlineWatch_;
  async::TaskScope tasks_;  // last: cancelled first
};

// Takes the task by value so that the coroutine frame owns it for the whole wait, and ends
// normally even if the task throws, so that no error of an operation reaches the shared scope.
async::Task<void> runQuietly(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // The scope's operations tell their own failures.
  }
}

// Owns its texts, as queueMediaItem takes them by reference and reads them after waits during
// which the opener's set could vanish. The queueing goes through even if the opener is destroyed
// meanwhile; only the message is dropped.
async::Task<void> showQueued(state::ProviderContainer* container, std::unique_ptr<l10n::AppLocalizations> texts,
                             MediaItem item, bool next, widgets::MessengerRef messenger, std::weak_ptr<bool> life) {
  std::string text = co_await queueMediaItem(*container, *texts, std::move(item), next);
  if (!life.expired()) messenger.show(text);
}

async::Task<void> deleteDownload(state::ProviderContainer* container, offline_media::OfflineMediaKey key) {
  try {
    co_await container->read(offline_media::offlineMediaCacheProvider)->deleteMedia(std::move(key));
  } catch (...) {
  }
}

async::Task<void> addOneToPlaylist(Gtk::Widget* opener, state::ProviderContainer* container, MediaItem item) {
  try {
    co_await openAddToPlaylist(*opener, *container, std::move(item));
  } catch (...) {
  }
}

async::Task<void> openLink(std::shared_ptr<telegram::ExternalLinkLauncher> launcher, std::string uri) {
  try {
    co_await telegram::TelegramShare::open(std::move(launcher), std::move(uri));
  } catch (...) {
  }
}

// The texts and the snack-bar host are taken before the transfer: they serve whatever becomes of
// the opening screen meanwhile.
async::Task<void> downloadAndTell(state::ProviderContainer* container, std::function<async::Task<std::string>()> token,
                                  MediaItem item, std::string userId, widgets::MessengerRef messenger,
                                  std::string waiting, std::string failed) {
  // Copied because `userId` is moved into the download, yet is needed afterwards to name the
  // provider to invalidate.
  const std::string user = userId;
  const MediaDownloadOutcome outcome = co_await downloadMediaItem(*container, std::move(token), std::move(item), std::move(userId));
  // The item is now stored and kept: Home's list of what plays offline counts it.
  if (outcome == MediaDownloadOutcome::done) container->invalidate(home::offlineReadyControllerProvider(user));
  if (outcome == MediaDownloadOutcome::waitingForWifi) messenger.show(waiting);
  if (outcome == MediaDownloadOutcome::failed) messenger.show(failed);
}

async::Task<bool> keepAndRefresh(state::ProviderContainer* container, std::string userId, std::string id) {
  const bool kept = co_await keepMediaForOffline(*container, userId, std::move(id));
  if (kept) container->invalidate(home::offlineReadyControllerProvider(userId));
  co_return kept;
}

// Whether the item is among the user's kept ones; none when the store fails.
async::Task<std::optional<bool>> pinnedLookup(state::ProviderContainer* container, std::string userId, std::string id) {
  // There are three answers: true, false, or none if reading the provider or the store throws.
  // None must not be taken for false, which would offer to keep an item whose state is unknown.
  std::optional<bool> pinned;
  try {
    auto store = container->read(offline_library::offlineLibraryStoreProvider);
    const offline_library::MediaIds kept = co_await store->pinned(userId);
    pinned = kept.count(id) > 0;
  } catch (...) {
  }
  co_return pinned;
}

// Carries out the chosen action; the opener is still there.
void carryOut(MediaAction action, Gtk::Widget& context, state::ProviderContainer& container, const MediaItem& item,
              const std::string& userId, const MediaActionsOptions& options) {
  // Looked up anew from the opener and possibly null, so the cases below test both the scope and
  // its callback. The rows were offered by the callbacks as they stood at opening, and those may
  // have changed since.
  MediaSourceScope* scope = MediaSourceScope::maybeOf(context);
  auto scoped = [&](const MediaSourceScope::MediaAction& operation) {
    if (operation) async::spawn(followUps(), runQuietly(operation(item)));
  };
  const auto& texts = widgets::localizationsFor(context);
  // Actions backed by a callback in `options` run at once, while the longer ones become follow-up
  // tasks that take copies of what they need from the item. There is no default: an action without
  // a case of its own would do nothing.
  switch (action) {
    case MediaAction::startOver: {
      auto& playback = container.controller(playback::playbackControllerProvider);
      async::spawn(followUps(), runQuietly(playback.startOver(item)));
      return;
    }
    case MediaAction::moveUp: if (options.onMove) options.onMove(MediaRowMove::up); return;
    case MediaAction::moveDown: if (options.onMove) options.onMove(MediaRowMove::down); return;
    case MediaAction::moveToTop: if (options.onMove) options.onMove(MediaRowMove::toTop); return;
    case MediaAction::playNext:
    case MediaAction::addToQueue:
      // The texts are looked up again by locale name, which gives the task a set of its own. The
      // messenger and the life token are taken now, while `context` is known to exist.
      async::spawn(followUps(), showQueued(&container, l10n::lookupAppLocalizations(texts.localeName()), item,
                                           action == MediaAction::playNext, widgets::MessengerRef::of(context),
                                           widgets::lifeOf(context)));
      return;
    case MediaAction::addToPlaylist:
      async::spawn(followUps(), addOneToPlaylist(&context, &container, item));
      return;
    case MediaAction::favorite: if (options.onToggleFavorite) options.onToggleFavorite(); return;
    case MediaAction::download:
      async::spawn(followUps(), downloadAndTell(&container, options.getAccessToken, item, userId,
                                                widgets::MessengerRef::of(context), texts.downloadWaitingForWifi(),
                                                texts.downloadFailed()));
      return;
    case MediaAction::deleteDownload:
      async::spawn(followUps(), deleteDownload(&container, offline_media::OfflineMediaKey{userId, item.id()}));
      return;
    case MediaAction::forwardInApp: forwardMediaInsideApp(context, container, item, userId); return;
    case MediaAction::shareMessageLink:
      // The title's place is filled with the literal {title}, so what is passed on is a template
      // and not a finished message.
      async::spawn(followUps(), telegram::shareMediaLinkToTelegram(shareScreenOf(context), &container, sharedMediaOf(item),
                                                                   texts.shareTrackMessage("{title}")));
      return;
    case MediaAction::copyMessageLink:
      async::spawn(followUps(), telegram::copyMediaLink(shareScreenOf(context), sharedMediaOf(item)));
      return;
    case MediaAction::openInTelegram:
      async::spawn(followUps(), telegram::openMediaInTelegram(shareScreenOf(context), &container, sharedMediaOf(item)));
      return;
    case MediaAction::openSource: if (scope) scoped(scope->openSource); return;
    case MediaAction::moreFromArtist: if (scope) scoped(scope->openArtist); return;
    case MediaAction::aroundThisDate: if (scope) scoped(scope->openChatAroundDate); return;
    case MediaAction::otherCopies: if (scope) scoped(scope->openCopies); return;
    case MediaAction::hideChatFromHome:
    case MediaAction::showChatOnHome:
      // One branch serves both directions and the flag tells them apart: hideChatFromHome passes
      // true, showChatOnHome false. The track cases below work the same way.
      if (scope && scope->setChatHiddenFromHome)
        async::spawn(followUps(),
                     runQuietly(scope->setChatHiddenFromHome(item.chatId(), action == MediaAction::hideChatFromHome)));
      return;
    case MediaAction::hideTrack:
    case MediaAction::showTrack:
      if (scope && scope->setMediaHidden)
        async::spawn(followUps(), runQuietly(scope->setMediaHidden(item, action == MediaAction::hideTrack)));
      return;
    case MediaAction::editDetails: if (scope) scoped(scope->editMediaDetails); return;
    case MediaAction::openOriginal:
      if (auto link = originalPostLink(item))
        async::spawn(followUps(), openLink(container.read(telegram::externalLinkLauncherProvider), *link));
      return;
    case MediaAction::select:
      if (auto selection = MediaSelectionScope::maybeOf(context)) selection->select(item);
      return;
    case MediaAction::remove: if (options.onRemove) options.onRemove(); return;
  }
}

}  // namespace

// Turns errors thrown by the playback calls into a text, so the caller has something to show in
// either case. `container` and `texts` are references used after waits: the caller has to keep
// both alive until the task ends.
async::Task<std::string> queueMediaItem(state::ProviderContainer& container, const l10n::AppLocalizations& texts,
                                        MediaItem item, bool next) {
  auto& playback = container.controller(playback::playbackControllerProvider);
  std::optional<std::string> text;
  try {
    // With nothing current, `next` has no meaning: the item is played as a queue of one.
    if (!container.read(playback::playbackControllerProvider).current()) {
      std::vector<MediaItem> only{item};
      co_await playback.play(item, std::move(only));
      text = texts.nowPlaying();
    } else if (next) {
      playback.playNext(item);
      text = texts.queuedToPlayNext();
    } else {
      std::vector<MediaItem> only{item};
      const std::optional<int> added = co_await playback.appendToQueue(std::move(only));
      // No count and a count of 0 read alike, as already queued; a count of 1 gives the added
      // text.
      text = added.value_or(0) > 0 ? texts.addedToQueue() : texts.alreadyInQueue();
    }
  } catch (const playback::MixedPlaybackQueueException&) {
    text = texts.queueMediaTypeMismatch();
  } catch (...) {
    text = texts.unexpectedError();
  }
  co_return *text;
}

// Gathers offer and status, shows the sheet, then wires up the live download row and the close
// callback. The container is held by address or reference in callbacks that outlast this call, so
// it has to outlive the sheet and its follow-ups. When no sheet could be shown, `done` still runs
// and null is returned.
std::shared_ptr<widgets::ModalRoute> showMediaActionsSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                           const MediaItem& item, const std::string& userId,
                                                           MediaActionsOptions options, std::function<void()> done) {
  const auto& texts = widgets::localizationsFor(context);
  MediaSourceScope* scope = MediaSourceScope::maybeOf(context);
  MediaActionsOffer offer;
  offer.favorite = static_cast<bool>(options.onToggleFavorite);
  if (options.onRemove) offer.removal = options.removal;
  offer.move = static_cast<bool>(options.onMove);
  offer.canMoveUp = options.canMoveUp;
  offer.canMoveDown = options.canMoveDown;
  offer.queueActions = options.queueActions;
  offer.downloadAction = options.downloadAction;
  if (scope) {
    offer.openSource = static_cast<bool>(scope->openSource);
    offer.openArtist = static_cast<bool>(scope->openArtist);
    offer.openChatAroundDate = static_cast<bool>(scope->openChatAroundDate);
    offer.openCopies = static_cast<bool>(scope->openCopies);
    // Left at its default when the place cannot change the setting. If it can, but has no way to
    // tell the present state, the chat counts as shown.
    if (scope->setChatHiddenFromHome)
      offer.chatHiddenFromHome = scope->isChatHiddenFromHome ? scope->isChatHiddenFromHome(item.chatId()) : false;
    offer.setMediaHidden = static_cast<bool>(scope->setMediaHidden);
    offer.editMediaDetails = static_cast<bool>(scope->editMediaDetails);
  }
  offer.selection = MediaSelectionScope::maybeOf(context) != nullptr;

  MediaActionsStatus status;
  // The rows share one index of offline statuses: the row that opened the sheet has asked already.
  auto offlineIndex = container.read(mediaOfflineIndexProvider);
  const offline_media::OfflineMediaKey offlineKey{userId, item.id()};
  // A status not known yet leaves the default in place instead of delaying the sheet; the watch
  // set up below brings later changes into the row.
  if (const auto* info = offlineIndex->known(offlineKey)) status.offline = info->status;
  status.hasResumeEntry =
      container.controller(playback::resumePositionsControllerProvider).positionFor(item.id()).has_value();
  status.online = !widgets::offlineActionHint(container, context).has_value();
  const std::vector<MediaActionRow> rows = mediaActionRows(item, offer, status, texts);

  widgets::AppSheetOptions sheet;
  sheet.maxWidth = 560;
  sheet.maxHeightShare = 0.85;
  sheet.showDragHandle = true;
  // Set by the builder and read right after showAppSheet. The builder captures this function's
  // locals by reference, so it has to run within that call; if it does not run, this stays null
  // and the live updates are skipped.
  MediaActionsContent* built = nullptr;
  auto route = widgets::showAppSheet(
      context,
      [&](widgets::ModalRoute& r) -> Gtk::Widget* {
        state::ProviderContainer* registry = &container;
        return built = Gtk::make_managed<MediaActionsContent>(r, container, userId, item, offer.openSource, rows, texts,
                                                              [registry, userId, id = item.id()] {
          return keepAndRefresh(registry, userId, id);
        });
      },
      sheet);
  if (!route) {
    if (done) done();
    return nullptr;
  }
  if (built && offer.downloadAction) {
    state::ProviderContainer* registry = &container;
    std::shared_ptr<l10n::AppLocalizations> ownTexts = l10n::lookupAppLocalizations(texts.localeName());
    // The status the row now shows, shared by the watch and the pin lookup so that a late answer
    // can be recognised. If the item was downloaded when asked about and its status changes before
    // the answer, `rowFor` returns an empty row, and lookUpPin drops it for want of the download
    // name.
    auto shown = std::make_shared<offline_media::OfflineMediaStatus>(status.offline);
    auto askPin = [registry, userId, item, offer, ownTexts, shown](MediaActionsContent* content, MediaActionsStatus now) {
      content->whenPinKnown([registry, userId, id = item.id()] { return pinnedLookup(registry, userId, id); },
                            [item, offer, now, ownTexts, shown](bool pinned) {
                              if (*shown != offline_media::OfflineMediaStatus::downloaded) return MediaActionRow{};
                              MediaActionsStatus known = now;
                              known.pinned = pinned;
                              // The rows are rebuilt as a whole and only the download one is
                              // taken, so its wording and action follow the same rules as at
                              // opening.
                              for (auto& row : mediaActionRows(item, offer, known, *ownTexts))
                                if (row.name == "download") return row;
                              return MediaActionRow{};
                            });
    };
    if (status.offline == offline_media::OfflineMediaStatus::downloaded) askPin(built, status);
    // The watch callback holds the content by raw pointer. The content in turn owns the watch, so
    // the two have to end together.
    MediaActionsContent* content = built;
    built->followOffline(offlineIndex->watch(
        offlineKey, [content, shown, item, offer, status, ownTexts, askPin](const offline_media::OfflineMediaStatusInfo& info) {
          // A notice that repeats the shown status is dropped: rebuilding the row for it would
          // undo what keepNow or the pin lookup has put there since.
          if (info.status == *shown) return;
          *shown = info.status;
          // Starts from the status taken at opening, so the resume entry and the online state stay
          // as they were then; only the offline part moves.
          MediaActionsStatus now = status;
          now.offline = info.status;
          for (auto& row : mediaActionRows(item, offer, now, *ownTexts))
            if (row.name == "download") content->replaceDownloadRow(row);
          if (now.offline == offline_media::OfflineMediaStatus::downloaded) askPin(content, now);
        }));
  }
  // Tells the close callback whether the opener still exists; `opener` itself is a bare pointer
  // and is used only after that test.
  std::weak_ptr<bool> life = widgets::lifeOf(context);
  Gtk::Widget* opener = &context;
  route->onClosed([life, opener, &container, item, userId, options = std::move(options),
                   done = std::move(done)](const std::any& result) {
    // The pointer form of any_cast gives null for an empty result or another type instead of
    // throwing, so a dismissal goes straight on to `done`.
    if (const auto* action = std::any_cast<MediaAction>(&result); action && !life.expired())
      carryOut(*action, *opener, container, item, userId, options);
    if (done) done();
  });
  return route;
}

}  // namespace corvanta::library
