/*
 * Lets the user tick the playlists that a Home shelf shows, in a modal sheet, and stores the
 * choice in the home layout. Two inputs arrive independently: loadSelection() fills selection_
 * from the layout, and the playlists watch fills playlists_ through onPlaylists(). Both end in
 * refresh(), which picks the one body to show and refills model_, from which the row factory draws
 * the check rows. A tick goes back through toggle() to selection_ and refresh() again. save()
 * writes the ids and is built to finish even when the sheet has been closed meanwhile.
 */
#include "features/home/presentation/playlist_shelf_picker.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <any>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "core/state/controller_future.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/playlist_shelf_store.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

namespace {

// The virtual list gives every row this fixed height, so the name and the kind must fit into it on
// one line each.
constexpr int kPickerRowHeight = 64;

// A check row: the playlist's name over its kind, and the check box.
class PickerCheckRow : public Gtk::Box {
 public:
  PickerCheckRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
    set_name("playlist-shelf-picker-row");
    set_margin_start(16);
    set_margin_end(16);
    auto* copy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    copy->set_valign(Gtk::ALIGN_CENTER);
    name_ = widgets::wrappedLabel(theme::TextRole::bodyLarge, "playlist-shelf-picker-name");
    name_->set_line_wrap(false);
    name_->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps a long name from asking for its full width. The label still fills the row, because its
    // box is packed to expand.
    name_->set_max_width_chars(1);
    kind_ = widgets::noteLabel();
    kind_->set_name("playlist-shelf-picker-kind");
    copy->pack_start(*name_, false, false);
    copy->pack_start(*kind_, false, false);
    check_.set_name("playlist-shelf-picker-check");
    check_.set_valign(Gtk::ALIGN_CENTER);
    pack_start(*copy, true, true);
    pack_start(check_, false, false);
    // Runs for the user's clicks and for set_active() in bind() alike; binding_ tells the two
    // apart.
    check_.signal_toggled().connect([this] {
      if (!binding_ && onToggle) onToggle();
    });
    show_all();
  }

  // Fills a row that may have shown another playlist before. Going from a ticked playlist to an
  // unticked one makes set_active() emit toggled, and without binding_ that would count as a click
  // and change the selection.
  void bind(const std::string& name, const std::string& kind, bool ticked, bool enabled) {
    binding_ = true;
    name_->set_text(name);
    kind_->set_text(kind);
    check_.set_active(ticked);
    set_sensitive(enabled);
    // The check box has no label of its own, so it takes the playlist's name for screen readers.
    widgets::setAccessibleName(check_, name);
    binding_ = false;
  }

  Gtk::CheckButton& check() { return check_; }
  std::function<void()> onToggle;

 private:
  Gtk::Label* name_ = nullptr;
  Gtk::Label* kind_ = nullptr;
  Gtk::CheckButton check_;
  bool binding_ = false;
};

// Connects the list's recycled rows to the picker. It keeps no state of its own and reads entries,
// selection and permission from the picker at each bind, so a model reset is enough to bring the
// rows up to date.
class PickerRowFactory : public widgets::RowFactory {
 public:
  explicit PickerRowFactory(PlaylistShelfPicker& picker) : picker_(picker) {}

  Gtk::Widget* createRow() override { return new PickerCheckRow(); }

  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<PickerCheckRow&>(widget);
    const auto& entries = picker_.entries();
    if (index >= entries.size()) return;
    const auto& entry = entries[index];
    const auto& texts = widgets::localizationsFor(picker_);
    std::string kind;
    // An entry without a kind is a deleted playlist; its second line stays empty.
    if (entry.kind) kind = *entry.kind == playlists::PlaylistKind::audio ? texts.mediaTypeMusic() : texts.video();
    const bool ticked = picker_.selection() && picker_.selection()->contains(entry.id);
    row.bind(localization::bidiIsolate(entry.name), kind, ticked, picker_.canChange(entry));
    // The id is copied, not the entry or index: toggling resets the model, which replaces the
    // entries that `entry` refers to.
    row.onToggle = [this, id = entry.id] { picker_.toggle(id); };
  }

  // A row waiting for reuse must not toggle the playlist it showed last.
  void unbindRow(Gtk::Widget& widget) override { static_cast<PickerCheckRow&>(widget).onToggle = nullptr; }

  // Gives the plain name without the direction marks used on screen, and an empty string for an
  // index past the end.
  std::string accessibleName(std::size_t index) const override {
    const auto& entries = picker_.entries();
    return index < entries.size() ? entries[index].name : std::string();
  }

 private:
  PlaylistShelfPicker& picker_;
};

// What a save needs after the sheet is gone: the layout controller stays alive until it ends.
struct PickerSave {
  state::Subscription keepController;
  // Separate from the picker's own tasks_, which go with the widget. Declared after
  // keepController, it is destroyed first, while the controller is still being listened to.
  async::TaskScope tasks;
};

}  // namespace

// Builds the fixed frame of title, help, body and buttons; body_ stays empty until refresh() puts
// something in it. The watches and the layout load come last because their callbacks use the
// widgets and life_.
PlaylistShelfPicker::PlaylistShelfPicker(state::ProviderContainer& container, std::string accountId,
                                         std::string shelfKey, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      container_(container),
      accountId_(std::move(accountId)),
      shelfKey_(std::move(shelfKey)),
      onClose_(std::move(close)),
      model_(std::make_shared<widgets::VectorListModel<PlaylistShelfPickerEntry>>()) {
  set_name("playlist-shelf-picker");
  set_margin_bottom(16);
  title_ = widgets::wrappedLabel(theme::TextRole::titleLarge, "playlist-shelf-picker-title");
  title_->set_margin_start(24);
  title_->set_margin_end(24);
  widgets::setAccessibleRole(*title_, ATK_ROLE_HEADING);
  help_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "playlist-shelf-picker-help");
  help_->get_style_context()->add_class("fg-textSecondary");
  help_->set_margin_start(24);
  help_->set_margin_end(24);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Three rows of 64 make 192 pixels, the least height of the list even with a single playlist;
  // above that it follows the natural height of its content.
  scroller_->set_min_content_height(kPickerRowHeight * 3);
  scroller_->set_propagate_natural_height(true);
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("playlist-shelf-picker-list");
  list_->setRowHeight(kPickerRowHeight);
  list_->setFactory(std::make_shared<PickerRowFactory>(*this));
  list_->setModel(model_);
  // Activating a row bypasses the check box and its insensitive state, so the same canChange()
  // rule has to be asked here.
  list_->signalActivated().connect([this](std::size_t index) {
    if (index < entries().size() && canChange(entries()[index])) toggle(entries()[index].id);
  });
  scroller_->add(*list_);
  // Without this extra reference, removing the scroller from the body would destroy it and the
  // list inside. The destructor is the counterpart.
  scroller_->reference();  // moved in and out of the body
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_margin_start(24);
  buttons->set_margin_end(24);
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("playlist-shelf-picker-close");
  close_->get_style_context()->add_class("text");
  save_ = Gtk::make_managed<Gtk::Button>();
  save_->set_name("playlist-shelf-picker-save");
  save_->get_style_context()->add_class("suggested-action");
  close_->signal_clicked().connect([this] {
    if (onClose_) onClose_();
  });
  save_->signal_clicked().connect([this] { save(); });
  buttons->pack_start(*close_, false, false);
  buttons->pack_start(*save_, false, false);
  pack_start(*title_, false, false);
  pack_start(*help_, false, false);
  pack_start(*body_, true, true);
  pack_start(*buttons, false, false);
  life_ = widgets::lifeOf(*this);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { refresh(); });
  widgets::bindWatch(*this, container_, playlists::playlistsControllerProvider,
                     [this](const auto&) { onPlaylists(); });
  async::spawn(tasks_, loadSelection(this, life_));
  show_all();
}

PlaylistShelfPicker::~PlaylistShelfPicker() {
  // The kept body goes from wherever it sits.
  widgets::releaseKept(*scroller_);
}

// Static, with the picker and its life token passed in, because the coroutine runs on across an
// await. A failed layout load is caught and kept in layoutError_, so that refresh() can offer a
// retry.
async::Task<void> PlaylistShelfPicker::loadSelection(PlaylistShelfPicker* self, std::weak_ptr<bool> life) {
  std::vector<std::string> ids;
  std::exception_ptr failure;
  try {
    HomeLayout layout = co_await state::controllerFutureOf(&self->container_, &homeLayoutControllerProvider);
    ids = layout.playlistIdsFor(self->shelfKey_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    self->layoutError_ = failure;
  } else {
    self->layoutError_ = nullptr;
    // A layout with no ids still gives a selection, just an empty one. That differs from an absent
    // selection_, which means the layout has not been loaded and shows the spinner.
    self->selection_.emplace(ids);
  }
  self->onPlaylists();
}

const std::vector<PlaylistShelfPickerEntry>& PlaylistShelfPicker::entries() const { return model_->items(); }

// Nothing can be changed before the layout is loaded or while a save runs. For playlists that
// still exist the selection decides, given the id, the kind and the current playlists.
bool PlaylistShelfPicker::canChange(const PlaylistShelfPickerEntry& entry) const {
  if (!selection_ || saving_) return false;
  // A deleted playlist's id is always selected, so it can always be unticked.
  if (!entry.kind) return selection_->contains(entry.id);
  return selection_->canChange(entry.id, *entry.kind, playlists_);
}

void PlaylistShelfPicker::toggle(const std::string& id) {
  if (!selection_) return;
  // The id is used before refresh() and not after it: it may refer to a string inside the model,
  // whose entries refresh() replaces.
  selection_->toggle(id);
  refresh();
}

// A state without a value, such as a first load or an error, leaves the last known playlists in
// place; refresh() decides what to show for it.
void PlaylistShelfPicker::onPlaylists() {
  const auto& state = container_.read(playlists::playlistsControllerProvider);
  if (const auto* value = state.valueOrNull()) playlists_ = *value;
  refresh();
}

// Swaps the single child of body_. Passing the widget already shown does nothing, so the list is
// not taken out and packed again at each tick.
void PlaylistShelfPicker::showBody(Gtk::Widget* body) {
  if (shown_ == body) return;
  // The scroller is kept to be shown again; a block goes.
  if (shown_ && shown_ == scroller_) {
    body_->remove(*shown_);
  } else if (shown_) {
    widgets::discardChild(*body_, *shown_);
  }
  shown_ = body;
  if (body) {
    body_->pack_start(*body, true, true);
    body->show_all();
  }
}

// Brings the whole sheet in line with the current state and may be called at any time. The order
// of the tests is the priority: missing playlists first, then a missing selection, then nothing to
// choose from, and only then the list.
void PlaylistShelfPicker::refresh() {
  const auto& texts = widgets::localizationsFor(*this);
  title_->set_text(texts.playlistShelfTitle());
  close_->set_label(texts.close());
  save_->set_label(texts.save());
  save_->set_sensitive(!saving_);

  std::string helpText;
  // Until the selection is loaded the general description stands in for its help.
  switch (selection_ ? selection_->help(playlists_) : PlaylistShelfHelp::description) {
    case PlaylistShelfHelp::full:
      helpText = texts.playlistShelfPickerFull(static_cast<std::int64_t>(kPlaylistShelfPickLimit));
      break;
    case PlaylistShelfHelp::lockedAudio:
      helpText = texts.playlistShelfPickerLockedAudio();
      break;
    case PlaylistShelfHelp::lockedVideo:
      helpText = texts.playlistShelfPickerLockedVideo();
      break;
    case PlaylistShelfHelp::description:
      helpText = texts.playlistShelfPickerDescription(static_cast<std::int64_t>(kPlaylistShelfPickLimit));
      break;
  }
  help_->set_text(helpText);

  const auto& state = container_.read(playlists::playlistsControllerProvider);
  if (!state.hasValue()) {
    if (state.hasError()) {
      // The error block stays when it is already up, so repeated refreshes do not replace the
      // button under the user's pointer or focus.
      if (shown_ && shown_->get_name() == "playlist-shelf-picker-error") return;
      auto* block = Gtk::make_managed<library::ChatsErrorState>(
          playlists::playlistErrorMessage(texts, state.errorOrNull()),
          [this] {
            async::spawn(tasks_, container_.controller(playlists::playlistsControllerProvider).refresh(),
                         [](async::Outcome<void>) {});
          },
          std::nullopt, state.errorOrNull());
      block->set_name("playlist-shelf-picker-error");
      showBody(block);
    } else if (!shown_ || shown_->get_name() != "chats-loading-state") {
      showBody(Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::artwork));
    }
    return;
  }
  if (!selection_) {
    if (layoutError_) {
      if (shown_ && shown_->get_name() == "playlist-shelf-picker-layout-error") return;
      auto* block = Gtk::make_managed<library::ChatsErrorState>(
          library::libraryErrorMessage(*this, container_, layoutError_),
          [this] {
            // The old error is cleared so that the refresh() below shows the spinner and not the
            // same error. Invalidating the provider makes the next load start anew instead of
            // returning the failed one.
            layoutError_ = nullptr;
            container_.invalidate(homeLayoutControllerProvider);
            async::spawn(tasks_, loadSelection(this, life_));
            refresh();
          },
          std::nullopt, layoutError_);
      block->set_name("playlist-shelf-picker-layout-error");
      showBody(block);
    } else if (!shown_ || shown_->get_name() != "playlist-shelf-picker-progress") {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_name("playlist-shelf-picker-progress");
      spinner->set_size_request(32, 32);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_margin_top(48);
      spinner->set_margin_bottom(48);
      spinner->start();
      showBody(spinner);
    }
    return;
  }
  // Both must be empty. With no playlists left but one chosen id, the list is shown instead, with
  // one row for the deleted playlist so it can be unticked.
  if (playlists_.empty() && selection_->ids().empty()) {
    if (!shown_ || shown_->get_name() != "playlist-shelf-picker-empty") {
      auto* empty = widgets::wrappedLabel(theme::TextRole::bodyLarge, "playlist-shelf-picker-empty");
      empty->set_margin_top(24);
      empty->set_margin_bottom(24);
      empty->set_halign(Gtk::ALIGN_CENTER);
      showBody(empty);
    }
    // Set on each pass, not just on creation, so the text follows a language change. The cast
    // holds because the block with this name is the label made above.
    static_cast<Gtk::Label*>(shown_)->set_text(texts.playlistsEmptyTitle());
    return;
  }
  std::vector<PlaylistShelfPickerEntry> rows;
  rows.reserve(playlists_.size());
  for (const auto& playlist : playlists_) rows.push_back({playlist.id(), playlist.name(), playlist.kind()});
  // Ids of playlists deleted since still count; they get rows of their own so they can be unticked.
  for (const auto& id : selection_->staleIds(playlists_)) rows.push_back({id, texts.playlistNotFound(), std::nullopt});
  // Three playlists and one deleted but still chosen id give four rows, the deleted one last. The
  // reset makes the rows bind again and so pick up new ticks and permissions.
  model_->reset(std::move(rows));
  showBody(scroller_);
}

// saving_ stops a second save, and the refresh() that follows disables the save button and every
// row until the answer arrives, so the ids sent match what is on screen.
void PlaylistShelfPicker::save() {
  if (!selection_ || saving_) return;
  saving_ = true;
  refresh();
  // Once save() returns, the copy inside the completion callback is what keeps this object, and
  // with it the running task, alive.
  auto kept = std::make_shared<PickerSave>();
  kept->keepController = container_.listen(homeLayoutControllerProvider, [](const auto&) {});
  auto& controller = container_.controller(homeLayoutControllerProvider);
  // The callback may run after the picker is gone, so whatever it needs by then is copied out
  // first; container_ itself could only be read through the picker.
  auto* container = &container_;
  const PlaylistShelfArgs args{accountId_, shelfKey_};
  auto messenger = widgets::MessengerRef::of(*this);
  auto life = life_;
  // life tells whether the widget still exists, open whether its sheet is still up. A closed sheet
  // can outlive its closing for a moment, so the callback asks both.
  auto open = open_;
  async::spawn(kept->tasks, controller.setPlaylistShelfIds(selection_->ids(), shelfKey_),
               [this, kept, container, args, messenger, life, open](async::Outcome<void> outcome) {
                 // On failure the sheet stays open with the ticks as they were, becomes editable
                 // again and shows the message. If it was closed in the meantime, the error is
                 // dropped.
                 if (outcome.error) {
                   if (life.expired() || !*open) return;
                   saving_ = false;
                   refresh();
                   messenger.show(library::libraryErrorMessage(*this, *container, outcome.error));
                   return;
                 }
                 // The stored layout has changed whether or not the sheet is still open, so the
                 // shelf's sources and media are invalidated before the checks on the picker.
                 container->invalidate(playlistShelfSourcesProvider(args));
                 container->invalidate(playlistShelfMediaProvider);
                 if (life.expired() || !*open) return;
                 saving_ = false;
                 // Stays the last step, because closing the sheet may destroy the picker.
                 if (onClose_) onClose_();
               });
}

// Opens the picker in a sheet and returns its route. `container` is held by reference and must
// outlive the sheet.
std::shared_ptr<widgets::ModalRoute> showPlaylistShelfPicker(Gtk::Widget& context, state::ProviderContainer& container,
                                                             const std::string& accountId, const std::string& shelfKey) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  options.maxWidth = 560;
  options.maxHeightShare = 0.85;
  std::shared_ptr<bool> open;
  auto route = widgets::showAppSheet(
      context,
      [&container, &open, accountId, shelfKey](widgets::ModalRoute& route) -> Gtk::Widget* {
        // The picker's close callback holds the route weakly; a strong pointer would let the
        // sheet's content keep its own route alive.
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        auto* picker = Gtk::make_managed<PlaylistShelfPicker>(container, accountId, shelfKey, [weak] {
          if (auto r = weak.lock()) r->close();
        });
        // Hands the picker's flag out to the function, which needs it after showAppSheet()
        // returns.
        open = picker->openFlag();
        return picker;
      },
      options);
  // The handler shares ownership of the flag, so it can be cleared even after the picker is
  // destroyed. A save still running then sees that the sheet is closed.
  if (route && open) route->onClosed([open](const std::any&) { *open = false; });
  return route;
}

}  // namespace corvanta::home
