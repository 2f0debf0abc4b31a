#include "features/playlists/presentation/add_to_playlist_sheet.h"

#include <gtkmm.h>

#include <any>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/banners.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/watch_binding.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_creation.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {
namespace {

constexpr int kSheetMaxWidth = 560;

bool sheetOnline(state::ProviderContainer& container) {
  return container.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
}

async::Task<bool> askForwardConsent(Gtk::Widget& context) {
  const auto& texts = widgets::localizationsFor(context);
  widgets::ConfirmQuestion question{.title = texts.forwardConsentTitle(),
                                    .body = texts.forwardConsentBody(),
                                    .noLabel = texts.forwardConsentNotNow(),
                                    .yesLabel = texts.forwardConsentAgree(),
                                    .yesInErrorColours = false,
                                    .name = "forward-consent-dialog"};
  auto start = [&context, question](async::Completion<bool> done) {
    widgets::askToConfirm(context, question, [done](bool yes) { done.resolve(yes); });
  };
  co_return co_await async::fromCallback<bool>(start);
}

// What outlives the sheet after a save: the playlists controller stays alive until the snack bar
// has closed and any undo started from it has finished.
struct SavedFiling {
  state::Subscription keepController;
  async::TaskScope tasks;
};

void showFilingOutcome(state::ProviderContainer& container, Gtk::Widget& host, widgets::MessengerRef messenger,
                       AddToPlaylistModel::Outcome outcome, std::string mediaId, bool batch) {
  auto kept = std::make_shared<SavedFiling>();
  kept->keepController = container.listen(playlistsControllerProvider, [](const auto&) {});
  if (!outcome.undoable || !messenger.get()) {
    messenger.show(outcome.message);
    return;
  }
  widgets::UndoSnackBarOptions options;
  options.messenger = messenger.get();
  options.persist = false;
  auto undo = [kept, &container, outcome, mediaId, batch]() {
    auto task = batch ? undoBatchFiling(container, outcome.result)
                      : undoSingleFiling(container, mediaId, outcome.restoredPlaylistIds, outcome.addedPlaylistIds);
    // The undo's own completion holds what it needs until it ends.
    async::spawn(kept->tasks, std::move(task), [kept](async::Outcome<void>) {});
  };
  auto controller = widgets::showUndoSnackBar(host, outcome.message, undo, options);
  if (controller) controller->onClosed([kept](widgets::SnackBarClosedReason) {});
}

}  // namespace

AddToPlaylistSheet::AddToPlaylistSheet(state::ProviderContainer& container, std::vector<library::MediaItem> items,
                                       bool batch, std::weak_ptr<widgets::ModalRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), model_(std::move(items), batch),
      route_(std::move(route)) {
  set_name("add-to-playlist-sheet");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  header->set_margin_start(16);
  header->set_margin_end(16);
  header->set_margin_bottom(8);
  auto* title = playlistLineLabel({}, theme::TextRole::titleLarge);
  header->pack_start(*title, Gtk::PACK_SHRINK);
  auto* sub = playlistLineLabel({}, theme::TextRole::bodyMedium);
  sub->get_style_context()->add_class("fg-textSecondary");
  header->pack_start(*sub, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  newTile_ = Gtk::make_managed<Gtk::Button>();
  newTile_->set_name("add-to-playlist-new");
  newTile_->set_relief(Gtk::RELIEF_NONE);
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  tile->set_margin_start(8);
  tile->pack_start(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR), Gtk::PACK_SHRINK);
  auto* tileWords = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  tileWords->set_valign(Gtk::ALIGN_CENTER);
  auto* tileLabel = playlistLineLabel({}, theme::TextRole::bodyLarge);
  tileWords->pack_start(*tileLabel, Gtk::PACK_SHRINK);
  newTileHint_ = widgets::noteLabel();
  tileWords->pack_start(*newTileHint_, Gtk::PACK_SHRINK);
  tile->pack_start(*tileWords, Gtk::PACK_EXPAND_WIDGET);
  newTile_->add(*tile);
  newTile_->signal_clicked().connect([this] { startNewPlaylist(); });
  pack_start(*newTile_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  list_ = Gtk::make_managed<Gtk::ListBox>();
  list_->set_selection_mode(Gtk::SELECTION_NONE);
  list_->set_name("add-to-playlist-list");
  scroller->add(*list_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_margin_start(16);
  notice_->set_margin_end(16);
  pack_start(*notice_, Gtk::PACK_SHRINK);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(8);
  bar->set_margin_bottom(16);
  save_ = Gtk::make_managed<Gtk::Button>();
  save_->set_name("add-to-playlist-save");
  save_->get_style_context()->add_class("filled");
  auto* saveContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  saveContent->set_halign(Gtk::ALIGN_CENTER);
  saveLabel_ = Gtk::make_managed<Gtk::Label>();
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(16, 16);
  saveContent->pack_start(*saveLabel_, Gtk::PACK_SHRINK);
  saveContent->pack_start(*spinner_, Gtk::PACK_SHRINK);
  save_->add(*saveContent);
  save_->signal_clicked().connect([this] { save(); });
  bar->pack_start(*save_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*bar, Gtk::PACK_SHRINK);
  show_all();

  widgets::bindWatch(*this, container_, playlistsControllerProvider,
                     [this](const state::AsyncValue<std::vector<Playlist>>&) { rebuildList(); });
  if (!model_.batch()) {
    widgets::bindWatch(*this, container_, mediaMembershipsProvider(model_.items().front().id()),
                       [this](const state::AsyncValue<std::vector<PlaylistMembership>>& memberships) {
                         if (const auto* value = memberships.valueOrNull()) {
                           const bool seeded = model_.selection().has_value();
                           model_.seedMemberships(*value);
                           if (!seeded) rebuildList();
                         }
                       });
  }
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { refreshControls(); });
  // The texts follow the catalogue of the tree the sheet is placed in.
  widgets::onLocalizationChanged(*this, [this, title, sub, tileLabel](const l10n::AppLocalizations& t) {
    title->set_text(t.addToPlaylist());
    widgets::setAccessibleName(*this, t.addToPlaylist());
    sub->set_text(model_.batch() ? t.selectedCount(static_cast<std::int64_t>(model_.items().size()))
                                 : localization::bidiIsolate(model_.items().front().title()));
    tileLabel->set_text(t.newPlaylist());
    rebuildList();
  });
}

AddToPlaylistSheet::~AddToPlaylistSheet() = default;

void AddToPlaylistSheet::rebuildList() {
  const auto& texts = widgets::localizationsFor(*this);
  for (auto* child : list_->get_children()) list_->remove(*child);  // rows are managed: removing frees them
  const auto& state = container_.read(playlistsControllerProvider);
  auto message = [&](const std::string& text, bool progress) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_activatable(false);
    row->set_can_focus(false);
    if (progress) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      spinner->set_margin_top(16);
      spinner->set_margin_bottom(16);
      row->add(*spinner);
    } else {
      auto* label = widgets::wrappedLabel(theme::TextRole::bodyMedium, "add-to-playlist-empty");
      label->set_text(text);
      label->set_margin_start(16);
      label->set_margin_end(16);
      label->set_margin_top(16);
      label->set_margin_bottom(16);
      row->add(*label);
    }
    list_->append(*row);
  };
  if (const auto* playlists = state.valueOrNull()) {
    playlists_ = *playlists;
    model_.setPlaylists(playlists_);
    const auto eligible = eligiblePlaylists(playlists_, model_.items());
    if (eligible.empty()) message(noEligiblePlaylistText(texts, playlists_, model_.items()), false);
    for (const auto& playlist : eligible) {
      const bool partner = model_.partnerIds().count(playlist.id()) > 0;
      auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
      row->set_activatable(false);
      row->set_can_focus(false);
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      line->set_margin_start(16);
      line->set_margin_end(16);
      line->set_margin_top(6);
      line->set_margin_bottom(6);
      auto* check = Gtk::make_managed<Gtk::CheckButton>();
      check->set_name("playlist-row-" + playlist.id());
      check->set_active(model_.isSelected(playlist.id()));
      check->set_sensitive(model_.canToggle());
      check->set_valign(Gtk::ALIGN_CENTER);
      widgets::setAccessibleName(*check, playlist.name());
      const std::string id = playlist.id();
      check->signal_toggled().connect([this, check, id] {
        model_.toggle(id, check->get_active());
        refreshControls();
      });
      line->pack_start(*check, Gtk::PACK_SHRINK);
      const std::string icon = partner                                 ? "send-to-symbolic"
                               : playlist.kind() == PlaylistKind::video ? "folder-videos-symbolic"
                                                                        : "corvanta-library-music-symbolic";
      line->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR), Gtk::PACK_SHRINK);
      auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      words->set_valign(Gtk::ALIGN_CENTER);
      words->pack_start(*playlistLineLabel(localization::bidiIsolate(playlist.name()), theme::TextRole::bodyLarge),
                        Gtk::PACK_SHRINK);
      std::string subtitle = formatPlaylistItemCount(texts, playlist.kind(), playlist.itemCount());
      if (partner) subtitle += " · " + partnerStatusLabel(texts, playlist) + " · " + texts.playlistPostsIntoChat();
      auto* note = playlistLineLabel(subtitle, theme::TextRole::bodySmall);
      note->get_style_context()->add_class("fg-textSecondary");
      words->pack_start(*note, Gtk::PACK_SHRINK);
      line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
      row->add(*line);
      list_->append(*row);
    }
  } else if (state.hasError()) {
    message(playlistErrorMessage(texts, state.errorOrNull()), false);
  } else {
    message({}, true);
  }
  list_->show_all();
  refreshControls();
}

void AddToPlaylistSheet::refreshControls() {
  const auto& texts = widgets::localizationsFor(*this);
  const bool online = sheetOnline(container_);
  const auto hint = widgets::offlineActionHint(container_, *this);
  newTile_->set_sensitive(online);
  newTileHint_->set_text(hint.value_or(""));
  newTileHint_->set_visible(hint.has_value());
  save_->set_sensitive(model_.canSave(online));
  save_->set_tooltip_text(hint.value_or(texts.save()));
  saveLabel_->set_text(model_.sends() ? texts.saveAndSend() : texts.save());
  saveLabel_->set_visible(!model_.saving());
  spinner_->set_visible(model_.saving());
  if (model_.saving()) spinner_->start(); else spinner_->stop();
  notice_->setMessage(model_.notice().value_or(""));
  notice_->set_visible(model_.notice().has_value());
  for (auto* row : list_->get_children()) {
    for (auto* w : {static_cast<Gtk::Widget*>(row)}) {
      auto* bin = dynamic_cast<Gtk::Bin*>(w);
      auto* line = bin ? dynamic_cast<Gtk::Box*>(bin->get_child()) : nullptr;
      if (!line) continue;
      auto children = line->get_children();
      if (auto* check = children.empty() ? nullptr : dynamic_cast<Gtk::CheckButton*>(children.front())) {
        check->set_sensitive(model_.canToggle());
      }
    }
  }
}

void AddToPlaylistSheet::save() {
  if (!model_.canSave(sheetOnline(container_))) return;
  async::spawn(tasks_, saveFlow(this, widgets::lifeOf(*this)));
}

void AddToPlaylistSheet::startNewPlaylist() {
  if (!sheetOnline(container_)) return;
  async::spawn(tasks_, createFlow(this, widgets::lifeOf(*this)));
}

async::Task<void> AddToPlaylistSheet::createFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life) {
  const auto created = co_await createPlaylistFlow(*self, self->container_, sharedPlaylistKind(self->model_.items()));
  if (!created || life.expired() || !self->isOpen()) co_return;
  self->model_.addCreated(created->id());
  self->rebuildList();
}

async::Task<void> AddToPlaylistSheet::saveFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life) {
  const auto& texts = widgets::localizationsFor(*self);
  // Taken before the sheet closes, so that the result shows after it.
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  widgets::OverlayHost* root = widgets::OverlayHost::rootOf(*self);
  const auto rootLife = root ? widgets::lifeOf(*root) : std::weak_ptr<bool>();
  state::ProviderContainer& container = self->container_;
  auto isOpen = [life, self] { return !life.expired() && self->isOpen(); };
  AddToPlaylistModel::SaveHooks hooks{
      .consent = {.ask = [self]() { return askForwardConsent(*self); },
                  .isOpen = isOpen,
                  .unavailable = [messenger, &texts] { messenger.show(texts.forwardConsentUnavailable()); }},
      .changed = [self, isOpen] {
        if (isOpen()) self->refreshControls();
      }};
  auto outcome = co_await self->model_.save(container, texts, hooks);
  if (!outcome || !isOpen()) co_return;
  const bool batch = self->model_.batch();
  const std::string mediaId = self->model_.items().front().id();
  auto route = self->route_.lock();
  std::optional<int> closedWith = outcome->closedWith;
  if (route) route->close(closedWith);
  // The sheet is gone from here on.
  if (root && !rootLife.expired()) showFilingOutcome(container, *root, messenger, std::move(*outcome), mediaId, batch);
}

async::Task<std::optional<int>> showAddToPlaylistSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                       std::vector<library::MediaItem> items, bool batch) {
  if (items.empty()) co_return std::nullopt;
  auto route = widgets::showAppSheet(
      context,
      [&container, items, batch](widgets::ModalRoute& opened) -> Gtk::Widget* {
        return Gtk::make_managed<AddToPlaylistSheet>(container, items, batch, opened.weak_from_this());
      },
      playlistSheetOptions(context, kSheetMaxWidth));
  if (!route) co_return std::nullopt;
  const std::any result = co_await modalResult(route);
  if (const auto* count = std::any_cast<std::optional<int>>(&result)) co_return *count;
  co_return std::nullopt;
}

async::Task<void> showAddAllToPlaylist(Gtk::Widget& context, state::ProviderContainer& container,
                                       library::MediaKind kind, PlaylistMediaQuery query) {
  const auto life = widgets::lifeOf(context);
  const auto& texts = widgets::localizationsFor(context);
  widgets::MessengerRef messenger = widgets::MessengerRef::of(context);
  const auto* loaded = container.read(playlistsControllerProvider).valueOrNull();
  const std::vector<Playlist> candidates = addAllCandidates(loaded ? *loaded : std::vector<Playlist>{}, kind);
  if (candidates.empty()) {
    messenger.show(texts.addAllNoPlaylist());
    co_return;
  }
  auto route = widgets::showAppSheet(
      context,
      [&texts, candidates](widgets::ModalRoute& opened) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        box->set_name("add-all-sheet");
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        header->set_margin_start(16);
        header->set_margin_end(16);
        header->set_margin_bottom(8);
        header->pack_start(*playlistLineLabel(texts.addAllToPlaylist(), theme::TextRole::titleLarge), Gtk::PACK_SHRINK);
        header->pack_start(*widgets::noteLabel(texts.addAllToPlaylistNote()), Gtk::PACK_SHRINK);
        box->pack_start(*header, Gtk::PACK_SHRINK);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_propagate_natural_height(true);
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        std::weak_ptr<widgets::ModalRoute> weak = opened.weak_from_this();
        for (const auto& playlist : candidates) {
          auto* row = Gtk::make_managed<Gtk::Button>();
          row->set_relief(Gtk::RELIEF_NONE);
          row->set_name("add-all-" + playlist.id());
          auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
          line->set_margin_start(8);
          line->pack_start(*Gtk::make_managed<Gtk::Image>("corvanta-library-music-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                           Gtk::PACK_SHRINK);
          const std::string name = playlist.name().empty() ? playlist.name() : localization::bidiIsolate(playlist.name());
          line->pack_start(*playlistLineLabel(name, theme::TextRole::bodyLarge), Gtk::PACK_EXPAND_WIDGET);
          row->add(*line);
          row->signal_clicked().connect([weak, playlist] {
            if (auto r = weak.lock()) r->close(playlist);
          });
          list->pack_start(*row, Gtk::PACK_SHRINK);
        }
        scroller->add(*list);
        box->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
        box->set_margin_bottom(16);
        box->show_all();
        return box;
      },
      playlistSheetOptions(context, kSheetMaxWidth));
  if (!route) co_return;
  const std::any result = co_await modalResult(route);
  const auto* chosen = std::any_cast<Playlist>(&result);
  if (!chosen) co_return;
  const Playlist playlist = *chosen;
  std::exception_ptr failure;
  try {
    const PlaylistQueryAddResult added =
        co_await container.controller(playlistsControllerProvider).addQueryToPlaylist(playlist.id(), std::move(query));
    messenger.show(texts.addAllDone(added.added, localization::bidiIsolate(playlist.name())));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life.expired()) messenger.show(playlistErrorMessage(texts, failure));
}

}  // namespace corvanta::playlists
