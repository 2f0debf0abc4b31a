/*
 * Shows the sheet that files media into playlists, and a second sheet that adds everything a query
 * finds to one playlist. In the first, the model holds the selection and the saving state; user
 * actions change the model, and refreshControls and rebuildList bring the widgets back in line
 * with it. Watches on the playlists, the memberships and the network status lead to the same two
 * methods. Saving and creating run as coroutines that may outlive the sheet, so they check a life
 * token after waiting. A finished save closes the sheet first and then shows its outcome, with
 * undo where possible, on the window's overlay.
 */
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
#include "core/widgets/virtual_list.h"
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
// A check box and two lines with 6 above and below.
constexpr int kSheetRowHeight = 60;
// Lower than kSheetRowHeight because these rows have one line of text and no check box.
constexpr int kAddAllRowHeight = 52;
// Between a row's check box, icon and texts.
constexpr int kRowSpacing = 12;

// Anything other than a definite offline status counts as online. The value is read at the moment
// of the call; the sheet's own watch on the status is what refreshes the controls.
bool sheetOnline(state::ProviderContainer& container) {
  return container.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
}

// Asks for consent and gives true only for a yes. The context is held by reference, so it must
// stay alive until the dialog has been opened.
async::Task<bool> askForwardConsent(Gtk::Widget& context) {
  const auto& texts = widgets::localizationsFor(context);
  widgets::ConfirmQuestion question{.title = texts.forwardConsentTitle(),
                                    .body = texts.forwardConsentBody(),
                                    .noLabel = texts.forwardConsentNotNow(),
                                    .yesLabel = texts.forwardConsentAgree(),
                                    .yesInErrorColours = false,
                                    .name = "forward-consent-dialog"};
  // Bridges the dialog's callback to co_await: the answer resolves the completion, and the waiting
  // coroutine goes on with that value. The question is captured by copy, so the callback does not
  // depend on the local.
  auto start = [&context, question](async::Completion<bool> done) {
    widgets::askToConfirm(context, question, [done](bool yes) { done.resolve(yes); });
  };
  co_return co_await async::fromCallback<bool>(start);
}

// What outlives the sheet after a save: the playlists controller stays alive until the snack bar
// has closed and any undo started from it has finished.
struct SavedFiling {
  // Listening is what keeps the controller alive; the listener itself has nothing to do. The task
  // scope sits beside it so that an undo runs under the same lifetime.
  state::Subscription keepController;
  async::TaskScope tasks;
};

// Runs after the sheet has closed, so it takes all it needs as values and uses the overlay host as
// its widget. Without an undo, or without a live messenger, it shows the plain message and
// releases the controller on return.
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
  // Captures copies, since the undo may be pressed long after the save. A batch is undone from the
  // result of the filing, a single item from the lists of restored and added playlists.
  auto undo = [kept, &container, outcome, mediaId, batch]() {
    auto task = batch ? undoBatchFiling(container, outcome.result)
                      : undoSingleFiling(container, mediaId, outcome.restoredPlaylistIds, outcome.addedPlaylistIds);
    // The undo's own completion holds what it needs until it ends.
    async::spawn(kept->tasks, std::move(task), [kept](async::Outcome<void>) {});
  };
  auto controller = widgets::showUndoSnackBar(host, outcome.message, undo, options);
  // Holding the shared state in the close handler keeps it alive while the snack bar is up, even
  // if undo is never pressed. An undo that is still running holds its own reference, so closing
  // the bar does not end it.
  if (controller) controller->onClosed([kept](widgets::SnackBarClosedReason) {});
}

// The playlists "add all" offers: an icon and the name; choosing is the list's activation.
class AddAllRows final : public widgets::RowFactory {
 public:
  explicit AddAllRows(std::shared_ptr<widgets::VectorListModel<Playlist>> model) : model_(std::move(model)) {}

  // The order of packing is a contract with bindRow, which finds the label as the second child.
  Gtk::Widget* createRow() override {
    auto* line = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16);
    line->set_margin_start(24);
    line->set_margin_end(16);
    line->pack_start(*Gtk::make_managed<Gtk::Image>("corvanta-library-music-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                     Gtk::PACK_SHRINK);
    line->pack_start(*playlistLineLabel({}, theme::TextRole::bodyLarge), Gtk::PACK_EXPAND_WIDGET);
    line->show_all();
    return line;
  }

  void bindRow(Gtk::Widget& row, std::size_t index) override {
    // The index may lie past the end of the model; the row then keeps what it showed before.
    if (index >= model_->count()) return;
    const Playlist& playlist = model_->itemAt(index);
    row.set_name("add-all-" + playlist.id());
    auto children = static_cast<Gtk::Box&>(row).get_children();
    const std::string& name = playlist.name();
    // Isolation keeps a name in another writing direction from reordering its surroundings. An
    // empty name stays empty, with no invisible marks added.
    static_cast<Gtk::Label*>(children[1])->set_text(name.empty() ? name : localization::bidiIsolate(name));
  }

  std::string accessibleName(std::size_t index) const override {
    return index < model_->count() ? model_->itemAt(index).name() : std::string();
  }

 private:
  std::shared_ptr<widgets::VectorListModel<Playlist>> model_;
};

}  // namespace

// One playlist of the sheet: its check box, kind icon, name and count line. Rows are recycled as
// the list scrolls, so a row follows the playlist it is bound to now.
class AddToPlaylistSheet::Rows final : public widgets::RowFactory {
 public:
  explicit Rows(AddToPlaylistSheet& sheet) : sheet_(sheet) {}

  struct Row : Gtk::Box {
    Row() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing) {}
    Gtk::CheckButton* check = nullptr;
    Gtk::Image* icon = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* note = nullptr;
    std::string playlistId;
    bool binding = false;  // a tick set while binding is not the user's
  };

  // Builds an empty row; the texts, icon and tick come from bindRow, which may run many times for
  // the same row.
  Gtk::Widget* createRow() override {
    auto* row = new Row();
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->check = Gtk::make_managed<Gtk::CheckButton>();
    row->check->set_valign(Gtk::ALIGN_CENTER);
    // Grouped with the empty box in the "new playlist" tile, which gives the two the same width.
    sheet_.checkColumn_->add_widget(*row->check);
    // The playlist id is read from the row when the box is toggled, not captured when the row is
    // made, because a recycled row stands for a different playlist later.
    row->check->signal_toggled().connect([this, row] {
      if (!row->binding) sheet_.toggle(row->playlistId, row->check->get_active());
    });
    row->pack_start(*row->check, Gtk::PACK_SHRINK);
    row->icon = Gtk::make_managed<Gtk::Image>();
    row->pack_start(*row->icon, Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    words->set_valign(Gtk::ALIGN_CENTER);
    row->name = playlistLineLabel({}, theme::TextRole::bodyLarge);
    words->pack_start(*row->name, Gtk::PACK_SHRINK);
    row->note = playlistLineLabel({}, theme::TextRole::bodySmall);
    row->note->get_style_context()->add_class("fg-textSecondary");
    words->pack_start(*row->note, Gtk::PACK_SHRINK);
    row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    row->show_all();
    return row;
  }

  // Brings a row in line with the model. A user's tick comes back through here: toggle changes the
  // model, refreshControls rebinds the rows, and set_active then finds the box already in the
  // wanted state.
  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<Row&>(widget);
    if (index >= sheet_.rows_->count()) return;
    const Playlist& playlist = sheet_.rows_->itemAt(index);
    const auto& texts = widgets::localizationsFor(sheet_);
    const bool partner = sheet_.model_.partnerIds().count(playlist.id()) > 0;
    row.playlistId = playlist.id();
    // GTK emits the toggled signal for set_active as well. Without this flag, binding a recycled
    // row from a ticked to an unticked playlist would report a change for the new playlist.
    row.binding = true;
    row.check->set_name("playlist-row-" + playlist.id());
    row.check->set_active(sheet_.model_.isSelected(playlist.id()));
    row.check->set_sensitive(sheet_.model_.canToggle());
    row.binding = false;
    widgets::setAccessibleName(*row.check, playlist.name());
    // Being a partner playlist wins over the kind: a partner's video playlist gets the sending
    // icon, not the video one.
    const char* icon = partner                                 ? "send-to-symbolic"
                       : playlist.kind() == PlaylistKind::video ? "folder-videos-symbolic"
                                                                : "corvanta-library-music-symbolic";
    row.icon->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    row.name->set_text(localization::bidiIsolate(playlist.name()));
    std::string subtitle = formatPlaylistItemCount(texts, playlist.kind(), playlist.itemCount());
    // A partner playlist's line also carries the partner's status and the note that saving posts
    // into the chat, joined in the manner of the locale.
    if (partner)
      subtitle = localization::joinFacts({subtitle, partnerStatusLabel(texts, playlist), texts.playlistPostsIntoChat()},
                                         texts.localeName());
    row.note->set_text(subtitle);
  }

  std::string accessibleName(std::size_t index) const override {
    return index < sheet_.rows_->count() ? sheet_.rows_->itemAt(index).name() : std::string();
  }

 private:
  AddToPlaylistSheet& sheet_;
};

// Expects at least one item, since the single form reads items().front() for the memberships and
// the title; showAddToPlaylistSheet turns an empty list away. The route is held weakly, so the
// sheet does not keep its own route alive. All widgets are built before the watches at the end,
// whose callbacks use them.
AddToPlaylistSheet::AddToPlaylistSheet(state::ProviderContainer& container, std::vector<library::MediaItem> items,
                                       bool batch, std::weak_ptr<widgets::ModalRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), model_(std::move(items), batch),
      route_(std::move(route)) {
  // The fixed names on this and other widgets do not depend on the language; visible and spoken
  // texts are set separately.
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
  // A list row: its focus ring runs inside it, not past the sheet's edges.
  newTile_->get_style_context()->add_class("list-row");
  // Laid out as the playlist rows below: the add icon in their icons' column (after the room of
  // their check boxes), the label in their names' column.
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing);
  auto* checkRoom = Gtk::make_managed<Gtk::Box>();
  checkColumn_->add_widget(*checkRoom);
  tile->pack_start(*checkRoom, Gtk::PACK_SHRINK);
  tile->pack_start(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR), Gtk::PACK_SHRINK);
  auto* tileWords = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  tileWords->set_valign(Gtk::ALIGN_CENTER);
  auto* tileLabel = playlistLineLabel({}, theme::TextRole::bodyLarge);
  tileWords->pack_start(*tileLabel, Gtk::PACK_SHRINK);
  newTileHint_ = widgets::noteLabel();
  // Shown only with a hint: an empty line under the label would push it to the top of the row
  // when the sheet shows all its children.
  newTileHint_->set_no_show_all(true);
  tileWords->pack_start(*newTileHint_, Gtk::PACK_SHRINK);
  tile->pack_start(*tileWords, Gtk::PACK_EXPAND_WIDGET);
  newTile_->add(*tile);
  newTile_->signal_clicked().connect([this] { startNewPlaylist(); });
  pack_start(*newTile_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<Gtk::Stack>();
  // The stack takes the height of the page it shows, so a short message does not reserve the room
  // of a long list.
  body_->set_vhomogeneous(false);
  loading_ = Gtk::make_managed<Gtk::Spinner>();
  loading_->set_margin_top(16);
  loading_->set_margin_bottom(16);
  body_->add(*loading_, "loading");
  message_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "add-to-playlist-empty");
  message_->set_margin_start(16);
  message_->set_margin_end(16);
  message_->set_margin_top(16);
  message_->set_margin_bottom(16);
  body_->add(*message_, "message");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the sheet grow with its list, with scrolling once the room runs out.
  scroller->set_propagate_natural_height(true);
  rows_ = std::make_shared<widgets::VectorListModel<Playlist>>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("add-to-playlist-list");
  list_->setRowHeight(kSheetRowHeight);
  list_->setModel(rows_);
  list_->setFactory(std::make_shared<Rows>(*this));
  // Enter on the keyboard's row, or a click beside the check box, ticks it as the box does.
  list_->signalActivated().connect([this](std::size_t index) {
    // The index is checked against the current rows, and canToggle is asked here because
    // activating a row does not pass through the check box and its sensitivity.
    if (index >= rows_->count() || !model_.canToggle()) return;
    const std::string id = rows_->itemAt(index).id();
    toggle(id, !model_.isSelected(id));
    list_->rebind(index, 1);
  });
  scroller->add(*list_);
  body_->add(*scroller, "list");
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);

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
  // Comes before the watches for two reasons: a stack page must be visible before it can be
  // selected, and refreshControls hides the spinner and the notice afterwards, which a later
  // show_all would undo.
  show_all();

  // A change of the playlists rebuilds the rows, since it can change which of them are eligible as
  // well as their names and counts.
  widgets::bindWatch(*this, container_, playlistsControllerProvider,
                     [this](const state::AsyncValue<std::vector<Playlist>>&) { rebuildList(); });
  // Only the single form starts from the playlists that already hold the item; a batch does not
  // ask for memberships.
  if (!model_.batch()) {
    widgets::bindWatch(*this, container_, mediaMembershipsProvider(model_.items().front().id()),
                       [this](const state::AsyncValue<std::vector<PlaylistMembership>>& memberships) {
                         if (const auto* value = memberships.valueOrNull()) {
                           // Read before seeding, as seeding may set the selection. Only an answer
                           // that arrives while there is no selection rebuilds the list; later
                           // ones just go to the model.
                           const bool seeded = model_.selection().has_value();
                           model_.seedMemberships(*value);
                           if (!seeded) rebuildList();
                         }
                       });
  }
  // Going offline or online changes no row content, so the controls alone are refreshed.
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { refreshControls(); });
  // The texts follow the catalogue of the tree the sheet is placed in.
  widgets::onLocalizationChanged(*this, [this, title, sub, tileLabel](const l10n::AppLocalizations& t) {
    title->set_text(t.addToPlaylist());
    widgets::setAccessibleName(*this, t.addToPlaylist());
    // A batch shows how many items are selected; a single item shows its title, isolated because
    // it may run in another direction than the sheet.
    sub->set_text(model_.batch() ? t.selectedCount(static_cast<std::int64_t>(model_.items().size()))
                                 : localization::bidiIsolate(model_.items().front().title()));
    tileLabel->set_text(t.newPlaylist());
    rebuildList();
  });
}

AddToPlaylistSheet::~AddToPlaylistSheet() = default;

// Chooses one of three pages: the list or an explanation when playlists are loaded, the error text
// when loading failed, the spinner otherwise. A value is looked at first, so playlists that are
// present are shown even if the state also carries an error.
void AddToPlaylistSheet::rebuildList() {
  const auto& texts = widgets::localizationsFor(*this);
  const auto& state = container_.read(playlistsControllerProvider);
  std::vector<Playlist> eligible;
  if (const auto* playlists = state.valueOrNull()) {
    playlists_ = *playlists;
    // The model gets the playlists before the rows are reset, because binding a row asks the model
    // which playlists are partner ones.
    model_.setPlaylists(playlists_);
    eligible = eligiblePlaylists(playlists_, model_.items());
    if (eligible.empty()) message_->set_text(noEligiblePlaylistText(texts, playlists_, model_.items()));
    body_->set_visible_child(eligible.empty() ? "message" : "list");
  } else if (state.hasError()) {
    message_->set_text(playlistErrorMessage(texts, state.errorOrNull()));
    body_->set_visible_child("message");
  } else {
    body_->set_visible_child("loading");
  }
  // The spinner turns only while its page is the visible one.
  loading_->property_active() = body_->get_visible_child_name() == "loading";
  // On the error and loading paths the vector is still empty, so old rows are cleared as well. It
  // is moved from here, which is why the emptiness checks stand above.
  rows_->reset(std::move(eligible));
  refreshControls();
}

// The common path for the check box and the activated row. The refresh is needed because a new
// selection can change whether saving is possible and what the button says.
void AddToPlaylistSheet::toggle(const std::string& playlistId, bool selected) {
  model_.toggle(playlistId, selected);
  refreshControls();
}

// Derives every control from the model and the network status, so it can be called after any
// change and repeated without harm. It does not change the model or the set of rows; rebuildList
// does the latter and ends by calling this.
void AddToPlaylistSheet::refreshControls() {
  const auto& texts = widgets::localizationsFor(*this);
  const bool online = sheetOnline(container_);
  const auto hint = widgets::offlineActionHint(container_, *this);
  newTile_->set_sensitive(online);
  newTileHint_->set_text(hint.value_or(""));
  newTileHint_->set_visible(hint.has_value());
  save_->set_sensitive(model_.canSave(online));
  // The tip says what a press does (a save that also posts into a shared chat says so), or offline why
  // it cannot; only the offline hint adds anything to what the label already reads out.
  const std::string action = model_.sends() ? texts.saveAndSend() : texts.save();
  save_->set_tooltip_text(hint.value_or(action));
  widgets::setAccessibleDescription(*save_, hint.value_or(""));
  saveLabel_->set_text(action);
  // Label and spinner take turns in the button: while saving, the label is hidden and the spinner
  // runs.
  saveLabel_->set_visible(!model_.saving());
  spinner_->set_visible(model_.saving());
  if (model_.saving()) spinner_->start(); else spinner_->stop();
  notice_->setMessage(model_.notice().value_or(""));
  notice_->set_visible(model_.notice().has_value());
  // The bound rows take the check boxes' sensitivity and ticks again.
  list_->rebind(0, rows_->count());
}

// Checks again at the press, since the button's sensitivity only reflects the last refresh.
void AddToPlaylistSheet::save() {
  if (!model_.canSave(sheetOnline(container_))) return;
  // The flow gets the life token with the pointer, so that it can tell after a wait whether the
  // pointer still leads to a sheet.
  async::spawn(tasks_, saveFlow(this, widgets::lifeOf(*this)));
}

void AddToPlaylistSheet::startNewPlaylist() {
  if (!sheetOnline(container_)) return;
  async::spawn(tasks_, createFlow(this, widgets::lifeOf(*this)));
}

// Static, with the sheet passed as a pointer, because the sheet can go away while the creation
// dialog is open.
async::Task<void> AddToPlaylistSheet::createFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life) {
  const auto created = co_await createPlaylistFlow(*self, self->container_, sharedPlaylistKind(self->model_.items()));
  // The order counts: life is tested before self is touched, and isOpen then rules out a sheet
  // that still exists but has been closed.
  if (!created || life.expired() || !self->isOpen()) co_return;
  // The model learns of the new playlist first, so that the rebuilt rows already reflect it.
  self->model_.addCreated(created->id());
  self->rebuildList();
}

// Saves through the model, closes the sheet and shows the outcome. Whatever is needed after
// closing is collected from the sheet beforehand.
async::Task<void> AddToPlaylistSheet::saveFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life) {
  // Taken before the sheet closes, so that the result shows after it.
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  // The root host may be null; it then gets an empty token, and no outcome is shown at the end.
  widgets::OverlayHost* root = widgets::OverlayHost::rootOf(*self);
  const auto rootLife = root ? widgets::lifeOf(*root) : std::weak_ptr<bool>();
  state::ProviderContainer& container = self->container_;
  // Tests life before calling into the sheet, so the hooks can use it at any time during the save.
  auto isOpen = [life, self] { return !life.expired() && self->isOpen(); };
  // The model asks for the texts only while the sheet is open.
  auto texts = [self]() -> const l10n::AppLocalizations& { return widgets::localizationsFor(*self); };
  AddToPlaylistModel::SaveHooks hooks{
      .consent = {.ask = [self]() { return askForwardConsent(*self); },
                  .isOpen = isOpen,
                  .unavailable = [messenger, texts] { messenger.show(texts().forwardConsentUnavailable()); }},
      .changed = [self, isOpen] {
        if (isOpen()) self->refreshControls();
      }};
  auto outcome = co_await self->model_.save(container, texts, hooks);
  // Ends quietly when the save gave no outcome or the sheet was closed meanwhile. Past this line,
  // the members read below belong to a sheet that is still open.
  if (!outcome || !isOpen()) co_return;
  const bool batch = self->model_.batch();
  const std::string mediaId = self->model_.items().front().id();
  auto route = self->route_.lock();
  // Kept as std::optional<int>, the exact type showAddToPlaylistSheet casts the result to;
  // std::any_cast would not find a plain int under that type.
  std::optional<int> closedWith = outcome->closedWith;
  if (route) route->close(closedWith);
  // The sheet is gone from here on.
  if (root && !rootLife.expired()) showFilingOutcome(container, *root, messenger, std::move(*outcome), mediaId, batch);
}

// Opens the sheet and waits until it is closed. The answer is the number the save closed it with,
// or nothing if there was none.
async::Task<std::optional<int>> showAddToPlaylistSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                       std::vector<library::MediaItem> items, bool batch) {
  // An empty list has nothing to file, and the sheet's constructor reads the first item.
  if (items.empty()) co_return std::nullopt;
  auto route = widgets::showAppSheet(
      context,
      [&container, items, batch](widgets::ModalRoute& opened) -> Gtk::Widget* {
        return Gtk::make_managed<AddToPlaylistSheet>(container, items, batch, opened.weak_from_this());
      },
      playlistSheetOptions(context, kSheetMaxWidth));
  if (!route) co_return std::nullopt;
  const std::any result = co_await modalResult(route);
  // A result of another type, or none at all as after a dismissal, makes the cast give null, which
  // is reported as nothing.
  if (const auto* count = std::any_cast<std::optional<int>>(&result)) co_return *count;
  co_return std::nullopt;
}

// Lets the user choose one playlist and then files all media of the query into it. The steps run
// in order: find candidates, show the sheet, wait for the choice, send the request, report. The
// messenger and the life tokens are taken at the start, before the waits during which the screen
// may go away.
async::Task<void> showAddAllToPlaylist(Gtk::Widget& context, state::ProviderContainer& container,
                                       library::MediaKind kind, PlaylistMediaQuery query) {
  const auto life = widgets::lifeOf(context);
  widgets::MessengerRef messenger = widgets::MessengerRef::of(context);
  widgets::OverlayHost* root = widgets::OverlayHost::rootOf(context);
  const auto rootLife = root ? widgets::lifeOf(*root) : std::weak_ptr<bool>();
  // The texts of the moment: the screen's while it is shown, else the window's that shows the
  // outcome; none when both are gone.
  auto textsNow = [&context, life, root, rootLife]() -> const l10n::AppLocalizations* {
    if (!life.expired()) return &widgets::localizationsFor(context);
    if (root && !rootLife.expired()) return &widgets::localizationsFor(*root);
    return nullptr;
  };
  const auto* loaded = container.read(playlistsControllerProvider).valueOrNull();
  const std::vector<Playlist> candidates = addAllCandidates(loaded ? *loaded : std::vector<Playlist>{}, kind);
  // With no candidate the sheet would be an empty list, so a message takes its place.
  if (candidates.empty()) {
    messenger.show(widgets::localizationsFor(context).addAllNoPlaylist());
    co_return;
  }
  const auto& texts = widgets::localizationsFor(context);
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
        // Shared by the list, its row factory and the activation handler, so all three use the
        // same indexes. It is a snapshot: playlists changed while the sheet is open do not alter
        // it.
        auto model = std::make_shared<widgets::VectorListModel<Playlist>>(candidates);
        auto* list = Gtk::make_managed<widgets::VirtualList>();
        list->set_name("add-all-list");
        list->setRowHeight(kAddAllRowHeight);
        list->setModel(model);
        list->setFactory(std::make_shared<AddAllRows>(model));
        // Weak, because the list is part of the sheet this route shows and a strong reference in
        // its handler could keep the route alive.
        std::weak_ptr<widgets::ModalRoute> weak = opened.weak_from_this();
        // A click or Enter on a row chooses it.
        list->signalActivated().connect([weak, model](std::size_t index) {
          if (index >= model->count()) return;
          // Closes with the whole Playlist, not its id; the cast after the wait expects exactly
          // that type.
          if (auto r = weak.lock()) r->close(model->itemAt(index));
        });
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
  // Dismissing the sheet leaves no Playlist in the result, and then nothing is sent.
  if (!chosen) co_return;
  // The name is needed for the message after the request, so it comes from this copy and not from
  // a new look at the playlists.
  const Playlist playlist = *chosen;
  std::exception_ptr failure;
  try {
    const PlaylistQueryAddResult added =
        co_await container.controller(playlistsControllerProvider).addQueryToPlaylist(playlist.id(), std::move(query));
    // Asked for only now, because the screen may have gone during the request; with neither screen
    // nor window left, the success passes without a message.
    if (const auto* texts = textsNow()) {
      messenger.show(texts->addAllDone(added.added, localization::bidiIsolate(playlist.name())));
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life.expired()) messenger.show(playlistErrorMessage(widgets::localizationsFor(context), failure));
}

}  // namespace corvanta::playlists
