/*
 * Shows the chat list with its scrolling header, or the body of another collection, under a row of
 * collection chips. New inputs arrive through `update`, while the query, kind, sort and folder are
 * kept in `filters_`; both ways end in `render`. For the chats, `renderList` indexes and filters
 * the rows into a new snapshot, tells the list model what changed, and then brings the folder
 * tabs, controls and header blocks in line. Those compare signatures to avoid rebuilding widgets
 * on every keystroke. Resumed loads and idle callbacks test `alive_` before they touch the
 * overview.
 */
#include "features/library/presentation/chats_overview.h"

#include <gtkmm.h>

#include <algorithm>
#include <unordered_map>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/insets.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/page_storage.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/home/presentation/channel_selection_sheet.h"
#include "features/library/presentation/chat_folder_tabs.h"
#include "features/library/presentation/chat_row.h"
#include "features/library/presentation/collection_chips.h"
#include "features/library/presentation/edge_fade.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/selectable_tab.h"
#include "features/library/presentation/sync_status_banner.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

namespace ts = telegram_sources;

namespace {

// Serves both as the list's usual row height and as the least height of a measured row.
constexpr int kChatRowHeight = 80;
// The column's 260 plus its margins of 16 and 8, so 284: an overview 1000 wide leaves 716 to the
// list. The numbers must stay equal to the size request and margins set in `buildChatArea`.
constexpr double kFolderColumnWidth = 260 + 16 + 8;
// Counted from the last change of the text, since each change starts the timer anew.
constexpr auto kSearchDelay = std::chrono::milliseconds(180);
// The limit of chats that the scan covers, named in the notice of the chats outside it.
constexpr std::int64_t kScanChatLimit = 30;

// The pixel size overrides the BUTTON size that goes with the icon's name, so `size` is what
// shows.
Gtk::Image* icon(const std::string& name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  return image;
}

// The button has no text of its own, so the tooltip also serves as its name for a screen reader.
Gtk::Button* iconButton(const std::string& iconName, const std::string& tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("icon");
  button->add(*icon(iconName, 24));
  button->set_tooltip_text(tooltip);
  widgets::setAccessibleName(*button, tooltip);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

// A line of the list's header: an icon, a text and an optional retry.
Gtk::Box* chatsNotice(const std::string& iconName, const std::string& text, const std::string& name,
                      std::function<void()> retry = {}, const std::string& retryTooltip = {}) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name(name);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  auto* image = icon(iconName, 20);
  image->get_style_context()->add_class("fg-textSecondary");
  image->set_valign(Gtk::ALIGN_START);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // The limit of three lines takes effect only together with wrapping and an ellipsis, so the
  // three settings belong together.
  label->set_lines(3);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  label->get_style_context()->add_class("fg-textSecondary");
  row->pack_start(*image, false, false);
  row->pack_start(*label, true, true);
  // An empty function means no button, which is how the plain notices are made; `retryTooltip` is
  // then unused.
  if (retry) {
    auto* button = iconButton("view-refresh-symbolic", retryTooltip);
    button->signal_clicked().connect(retry);
    row->pack_start(*button, false, false);
  }
  widgets::setLiveRegion(*label);
  row->show_all();
  return row;
}

// Looks a symbolic icon of an entry up the way the entry does (16 px, forced size, its direction) and
// loads it: the icon theme keeps it for the entry to find.
void preloadEntryIcon(Gtk::Entry& entry, const char* name) {
  const auto direction = entry.get_direction() == Gtk::TEXT_DIR_RTL ? Gtk::ICON_LOOKUP_DIR_RTL : Gtk::ICON_LOOKUP_DIR_LTR;
  Gtk::IconInfo info = Gtk::IconTheme::get_for_screen(entry.get_screen())
                           ->lookup_icon(Gio::ThemedIcon::create(name), 16, entry.get_scale_factor(),
                                         Gtk::ICON_LOOKUP_USE_BUILTIN | Gtk::ICON_LOOKUP_FORCE_SIZE | direction);
  // An icon missing from the theme is no error here, and there is nothing to load ahead.
  if (!info) return;
  bool symbolic = false;
  try {
    info.load_symbolic(entry.get_style_context(), symbolic);
  } catch (const Glib::Error&) {
    // Without it the entry loads the icon itself when it shows.
  }
}

// Stands in for a callback the shell did not give.
async::Task<void> noWork() { co_return; }

// The switch has no default, so a compiler can point out a sort order added without a label. The
// empty string after it covers only values outside the enum.
std::string sortLabel(const l10n::AppLocalizations& texts, ChatSort sort) {
  switch (sort) {
    case ChatSort::recent:
      return texts.chatSortRecent();
    case ChatSort::alphabetical:
      return texts.chatSortAlphabetical();
    case ChatSort::mostMedia:
      return texts.chatSortMostMedia();
  }
  return {};
}

}  // namespace

// The rows shown, with what they point into.
struct ChatsOverview::Snapshot {
  // Shared ownership keeps the records alive for as long as the rows point into them. The model in
  // turn holds the whole snapshot through its pointer to `rows.visible`.
  std::shared_ptr<const LibraryState> state;
  std::shared_ptr<const std::vector<ts::TelegramChat>> loaded;
  std::shared_ptr<const std::string> savedTitle;
  std::optional<std::string> folderId;  // the folder the index was built for
  ChatListRows rows;
};

// Fills recycled ChatRow widgets from the model and the current snapshot. The row callbacks keep
// the owner's pointer and read its inputs when they run, so a later `update` reaches rows already
// bound. Whether the library is offline is fixed at binding, and this is why `renderList` has
// every row bound again when the connection state changes.
class ChatsOverview::RowFactory : public widgets::RowFactory {
 public:
  explicit RowFactory(ChatsOverview& owner) : owner_(owner) {}
  Gtk::Widget* createRow() override { return new ChatRow(owner_.container_); }
  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<ChatRow&>(widget);
    const ChatListRow& item = *owner_.model_->itemAt(index);
    const LibraryState& state = *owner_.snapshot_->state;
    const bool offline = state.connectionState() == LibraryConnectionState::unavailable;
    ChatRowInputs inputs;
    inputs.chat = item.record();
    inputs.userId = owner_.inputs_.userId;
    inputs.ownChat = item.ownChat;
    inputs.archived = item.archived();
    ChatsOverview* owner = &owner_;
    // A copy for the callbacks: the item belongs to an index that may be replaced while the row
    // still shows.
    const ts::TelegramChatSummary record = inputs.chat;
    inputs.open = [owner, record, offline] {
      if (owner->inputs_.openChatMedia) owner->inputs_.openChatMedia(record, offline);
    };
    // Offline, or without a shell callback, the row gets no play function at all. The inner test
    // is still needed, because `update` may take the callback away after the row was bound.
    if (!offline && owner_.inputs_.playChat) {
      inputs.play = [owner, record] {
        if (owner->inputs_.playChat) owner->inputs_.playChat(record);
      };
    }
    // A row without a chat behind it gets no actions, and neither does any row while offline.
    if (!offline && item.chat) {
      inputs.actions = [owner, record] {
        if (owner->snapshot_ && owner->actions_) owner->actions_->showChatActions(record, *owner->snapshot_->state);
      };
    }
    row.bind(std::move(inputs));
  }
  void unbindRow(Gtk::Widget& widget) override { static_cast<ChatRow&>(widget).unbind(); }
  std::string accessibleName(std::size_t index) const override { return *owner_.model_->itemAt(index)->title; }
  // Read from the widget and not from the model, so the row must already be bound to the index
  // asked about.
  std::string accessibleDescription(Gtk::Widget& row, std::size_t) const override {
    return static_cast<ChatRow&>(row).spokenLines();
  }

 private:
  ChatsOverview& owner_;
};

// The order counts: `actions_` must exist before the first render, which asks it for the folder
// names, and the chat area must be built before anything renders into its slots.
ChatsOverview::ChatsOverview(state::ProviderContainer& container, ChatsOverviewInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      inputs_(std::move(inputs)),
      model_(std::make_shared<widgets::SnapshotListModel<const ChatListRow*>>()) {
  set_name("chats-overview");
  // One component for the overview's life (an open sheet holds on to it); it reaches the shell's
  // callbacks of the latest record.
  ChatShelfCallbacks shelves;
  // Looks the callback up in `inputs_` at each call, so the component made once here follows later
  // inputs. ChatRowActions sees a function that is always set, hence a missing shell callback has
  // to yield a finished task instead of nothing.
  shelves.includeInShelf = [this](std::int64_t chatId, std::string groupId, bool included) {
    return inputs_.shelves.includeInShelf ? inputs_.shelves.includeInShelf(chatId, std::move(groupId), included)
                                          : noWork();
  };
  shelves.hideFromHome = [this](std::int64_t chatId, bool hidden) {
    return inputs_.shelves.hideFromHome ? inputs_.shelves.hideFromHome(chatId, hidden) : noWork();
  };
  shelves.createShelfWithChat = [this](std::string name, std::int64_t chatId) {
    return inputs_.shelves.createShelfWithChat ? inputs_.shelves.createShelfWithChat(std::move(name), chatId)
                                               : noWork();
  };
  actions_ = std::make_unique<ChatRowActions>(*this, container_, std::move(shelves));
  // With `chatsOnly` there are no chips and `chips_` is not created, so code that uses it has to
  // test it, as `update` does.
  if (!inputs_.chatsOnly) {
    chips_ = Gtk::make_managed<CollectionChips>(
        inputs_.collection,
        [this](LibraryCollection collection) {
          if (inputs_.selectCollection) inputs_.selectCollection(collection);
        },
        [this] {
          if (inputs_.openShelfManager) inputs_.openShelfManager();
        });
    // The chips sit in the list's column, however wide the window.
    followWindowWidth(*chips_, [chips = chips_](int) {
      const ListInsets insets = chatListPadding(*chips);
      chips->set_margin_start(insets.start);
      chips->set_margin_end(insets.end);
    });
    chips_->set_margin_top(8);
    chips_->set_margin_bottom(4);
    pack_start(*chips_, false, false);
  }
  bodySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*bodySlot_, true, true);
  buildChatArea();
  show_all();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // Cleared signatures make the next render build its parts again in the new language even
    // though their data is the same. The banner has no signature; forgetting its state makes it
    // take its inputs again.
    blocksSignature_.clear();
    folderSignature_.clear();
    controlsSignature_.clear();
    bannerState_ = nullptr;
    search_->set_icon_tooltip_text(widgets::localizationsFor(*this).clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
    render();
  });
  startFullLoadIfNeeded();
  render();
}

ChatsOverview::~ChatsOverview() {
  *alive_ = false;
  // The timer's callback uses `this` without a life test, so it must not outlast the overview.
  debounce_.reset();
  // The chats go from wherever they sit.
  widgets::releaseKept(*chatStack_);
}

// Builds the widgets that last as long as the overview: a stack with one page for the library's
// loading and error states and one for the list. Everything that varies goes into slots, which the
// render methods empty and fill.
void ChatsOverview::buildChatArea() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  chatStack_ = Gtk::make_managed<Gtk::Stack>();
  // A managed widget is destroyed when its box removes it and holds the last reference. The extra
  // one carries the stack, with its search text and scroll position, through the time another
  // collection is shown.
  chatStack_->reference();  // moved in and out of the body
  libraryStateSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  chatStack_->add(*libraryStateSlot_, "library-state");

  // Tab reaches the folder column before the chats beside it.
  chatArea_ = Gtk::make_managed<widgets::TabOrderRow>();
  folderColumnSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The width and the two side margins are the parts of kFolderColumnWidth.
  folderColumnSlot_->set_size_request(260, -1);
  folderColumnSlot_->set_margin_start(16);
  folderColumnSlot_->set_margin_top(8);
  folderColumnSlot_->set_margin_end(8);
  // Keeps the `show_all` calls on the parents from revealing an empty column; `renderFolders`
  // alone decides when it shows.
  folderColumnSlot_->set_no_show_all(true);
  // The tabs fill the column; the column itself keeps its width.
  folderColumnSlot_->set_hexpand(false);
  chatArea_->pack_start(*folderColumnSlot_, false, false);

  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("chats-list");
  widgets::onLocalizationChanged(*list_, [list = list_](const l10n::AppLocalizations& texts) {
    list->setListName(texts.chats());
  });
  list_->setRowHeight(kChatRowHeight);
  // Rows are the usual height at least; a row with more to say (a scan failure over two lines)
  // grows and moves the rows under it.
  list_->setMeasuredRows([this](std::size_t index) { return std::to_string(model_->itemAt(index)->id); },
                         kChatRowHeight, kChatRowHeight);
  // A relayout that leaves the list where it was (the search field's clear icon coming or going, the
  // theme animating the scrollbars for a while after mapping and on each focus change) must not
  // repaint every row: rows, header and footer redraw themselves when they change or move, and the
  // list's window is redrawn where a move or a resize of it uncovers.
  list_->set_redraw_on_allocate(false);
  list_->setModel(model_);
  list_->setFactory(std::make_shared<RowFactory>(*this));
  // The list may have no widget for the index. The cast then gives null and the gesture does
  // nothing; the long press below works the same way.
  list_->signalActivated().connect([this](std::size_t index) {
    if (auto* row = dynamic_cast<ChatRow*>(list_->rowForIndex(index))) row->open();
  });
  list_->signalLongPressed().connect([this](std::size_t index) {
    if (auto* row = dynamic_cast<ChatRow*>(list_->rowForIndex(index))) row->requestActions();
  });
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_name("chats-scroller");
  // The vertical bar is always there, so a filter that shortens the list does not change the width
  // left to the rows.
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_->add(*list_);
  // The overview with chips and the one for chats only use different keys, "chats:false" and
  // "chats:true", so neither restores the other's offset.
  widgets::keepScrollOffset(*scroller_, std::string("chats:") + (inputs_.chatsOnly ? "true" : "false"));
  refresher_ = Gtk::make_managed<widgets::PullToRefresh>();
  refresher_->setChild(*scroller_);
  refresher_->setAction([this]() { return refreshCurrentScope(); });
  chatArea_->pack_start(*refresher_, true, true);
  // Connected ahead of the area's default handler. Keys that the focused child did not handle come
  // up to here, and returning true stops them.
  chatArea_->signal_key_press_event().connect(sigc::mem_fun(*this, &ChatsOverview::onKey), false);
  chatStack_->add(*chatArea_, "list");

  // The header that scrolls with the rows.
  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header_->set_margin_top(8);
  channelRow_ = Gtk::make_managed<Gtk::Button>();
  channelRow_->set_name("chats-channel-selection");
  channelRow_->get_style_context()->add_class("list-row");
  {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    auto* image = icon("corvanta-tune-symbolic", 24);
    image->get_style_context()->add_class("list-row-icon");
    auto* label = Gtk::make_managed<Gtk::Label>(texts.channelSelectionEdit());
    label->set_name("chats-channel-selection-label");
    channelLabel_ = label;
    label->get_style_context()->add_class("list-row-title");
    label->set_xalign(0);
    line->pack_start(*image, false, false);
    line->pack_start(*label, true, true);
    channelRow_->add(*line);
  }
  channelRow_->signal_clicked().connect([this] { openChannelSelection(); });
  header_->pack_start(*channelRow_, false, false);

  searchSection_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The section is hidden during setup, so a parent's `show_all` must not bring it back. The flag
  // also makes `show_all` on the section itself do nothing, which is why its children are shown
  // one by one below.
  searchSection_->set_no_show_all(true);
  search_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  search_->set_name("chats-search-field");
  search_->set_placeholder_text(texts.chatSearchHint());
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  widgets::setAccessibleName(*search_, texts.chatSearchHint());
  // The clear icon keeps its tooltip while it is away: setting it as the icon comes back would ask
  // the display where the pointer is on the first keystroke.
  search_->set_icon_tooltip_text(texts.clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
  // The clear icon comes with the first character: loading it then (a file read and a parse) would
  // fall in that keystroke's frame.
  search_->signal_realize().connect([this] { preloadEntryIcon(*search_, "window-close-symbolic"); });
  search_->get_style_context()->add_class("chats-search");
  search_->signal_changed().connect([this] { onSearchChanged(); });
  // Only the clear icon acts; a click on the magnifier at the other end is ignored.
  search_->signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) clearQuery();
  });
  searchSection_->pack_start(*search_, false, false);
  search_->show();
  folderStripSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  folderStripSlot_->set_margin_top(8);
  searchSection_->pack_start(*folderStripSlot_, false, false);
  folderStripSlot_->show();

  // The controls: kind chips, the archive switch and the sort menu.
  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  controls->set_name("chats-controls");
  controls->set_size_request(-1, static_cast<int>(theme::chipStripHeight(theme::textScaleFactor())));
  auto* rail = Gtk::make_managed<widgets::ChipRail>();
  // The place in this list ties each chip to its label here and to its kind and label in
  // `renderControls`, so all of these lists must keep the same order. The empty kind stands for
  // all types.
  const std::vector<std::optional<ts::TelegramChatKind>> kinds = {
      std::nullopt, ts::TelegramChatKind::private_, ts::TelegramChatKind::group, ts::TelegramChatKind::channel};
  const std::vector<std::string> kindLabels = {texts.allTypes(), texts.defaultPrivateChats(), texts.defaultGroups(),
                                               texts.defaultChannels()};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    auto kind = kinds[i];
    auto* chip = Gtk::make_managed<SelectableTab>([this, kind] { setKindFilter(kind); });
    chip->get_style_context()->add_class("chip");
    chip->set_name(std::string("chats-kind-") + (kind ? std::string(ts::telegramChatKindName(*kind)) : "all"));
    chip->set_label(kindLabels[i]);
    chip->set_valign(Gtk::ALIGN_CENTER);
    rail->addChip(*chip);
    kindChips_.push_back(chip);
  }
  kindFade_ = Gtk::make_managed<EdgeFade>(*rail);
  controls->pack_start(*kindFade_, true, true);
  archive_ = iconButton("document-open-recent-symbolic", texts.showArchived());
  archive_->set_name("chats-archive-toggle");
  // The button keeps no state of its own: it asks the shell for the opposite of what the snapshot
  // says, and its look changes only with a new library state.
  archive_->signal_clicked().connect([this] {
    if (snapshot_ && inputs_.setShowArchived) inputs_.setShowArchived(!snapshot_->state->showArchived());
  });
  controls->pack_start(*archive_, false, false);
  sort_ = iconButton("view-sort-ascending-symbolic", texts.chatSort());
  sort_->set_name("chats-sort");
  sort_->signal_clicked().connect([this] { showSortMenu(); });
  controls->pack_start(*sort_, false, false);
  searchSection_->pack_start(*controls, false, false);
  controls->show_all();
  // Set after the controls were shown: set earlier, it would have left the button's icon hidden.
  // From here on `renderControls` decides whether the switch is visible.
  archive_->set_no_show_all(true);
  header_->pack_start(*searchSection_, false, false);
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(-1, 8);
  searchSection_->pack_start(*gap, false, false);
  gap->show();

  // The banner's callbacks read the inputs and the snapshot when they are pressed. The failed
  // chats are therefore those of the current state, and not those known when the banner was built.
  banner_ = Gtk::make_managed<SyncStatusBanner>(
      [this]() -> async::Task<void> {
        if (!inputs_.retrySync || !snapshot_) return noWork();
        return inputs_.retrySync(failedChatIds(*snapshot_->state));
      },
      [this] {
        if (inputs_.signInAgain) inputs_.signInAgain();
      },
      [this](widgets::Navigator& root) {
        if (inputs_.openSupport) inputs_.openSupport(root);
      });
  header_->pack_start(*banner_, false, false);
  blocksSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header_->pack_start(*blocksSlot_, false, false);
  header_->show_all();
  // The call above passes over this section because of its no-show-all flag.
  searchSection_->show();
  list_->setHeader(header_);
}

bool ChatsOverview::chatsInScope() const { return shownCollection() == LibraryCollection::chats; }

// `chatsOnly` overrules whatever collection the inputs name.
LibraryCollection ChatsOverview::shownCollection() const {
  return inputs_.chatsOnly ? LibraryCollection::chats : inputs_.collection;
}

// Before the first list render this refers to a shared empty vector. Afterwards the reference and
// the row pointers hold only until the snapshot is replaced, so a caller should not keep them
// across a render.
const std::vector<const ChatListRow*>& ChatsOverview::visibleRows() const {
  static const std::vector<const ChatListRow*> none;
  return snapshot_ ? snapshot_->rows.visible : none;
}

Gtk::Widget* ChatsOverview::header() const { return header_; }

// False until a snapshot exists, so it can be asked before the library has arrived.
bool ChatsOverview::setupState() const {
  return snapshot_ && isChatsSetupState(loaded_ != nullptr, *snapshot_->state, loading_);
}

bool ChatsOverview::folderColumnShown() const { return folderColumnSlot_->get_visible(); }

// Dropping `state_` makes the next render copy the library state afresh. The new address tells
// `renderList` to index again and the banner to take its inputs, even if the values are equal.
void ChatsOverview::update(ChatsOverviewInputs inputs) {
  inputs_ = std::move(inputs);
  state_.reset();
  if (chips_) chips_->setSelected(inputs_.collection);
  startFullLoadIfNeeded();
  render();
}

// A load that failed is not started again here. Otherwise each new set of inputs would repeat it;
// the retry buttons, a refresh or a new query do that instead.
void ChatsOverview::startFullLoadIfNeeded() {
  if (chatsInScope() && !loaded_ && !loading_ && !loadError_) loadAllChats();
}

void ChatsOverview::loadAllChats() { async::spawn(tasks_, fullLoad(this, alive_)); }

// Static, with the overview and its life flag as parameters, so that after the wait the flag can
// be tested without touching the object. The generation settles overlapping loads: if load 2
// starts while load 1 is waiting, load 1 finds 2 where it expects 1 and leaves the result,
// `loading_` and the error to load 2.
async::Task<void> ChatsOverview::fullLoad(ChatsOverview* self, std::weak_ptr<bool> alive) {
  const std::uint64_t generation = ++self->generation_;
  self->loading_ = true;
  self->loadError_ = nullptr;
  ++self->fullLoads_;
  self->render();
  // Copied because `update` may replace the inputs during the wait, and a coroutine made by a
  // lambda still needs that lambda's captures.
  auto loader = self->inputs_.loadAllChats;
  std::exception_ptr error;
  std::vector<ts::TelegramChat> chats;
  try {
    // Without a loader the empty vector counts as a finished load, so the overview does not stay
    // in its loading state.
    if (loader) chats = co_await loader();
  } catch (...) {
    error = std::current_exception();
  }
  // An answer after the overview went, or after a newer full load started, is dropped.
  if (alive.expired() || generation != self->generation_) co_return;
  if (error) {
    // `loaded_` is left alone, so the chats of an earlier load remain and the error appears as a
    // notice above them.
    self->loadError_ = error;
  } else {
    self->loaded_ = std::make_shared<const std::vector<ts::TelegramChat>>(std::move(chats));
  }
  // Has to precede the render, which reads the flag to choose between the loading blocks and the
  // result.
  self->loading_ = false;
  self->render();
}

async::Task<void> ChatsOverview::refreshCurrentScope() {
  std::weak_ptr<bool> alive = alive_;
  // Copied for the same reason as the loader in `fullLoad`: the inputs may change during the
  // import.
  auto importFolders = inputs_.importFolders;
  if (importFolders) {
    try {
      co_await importFolders();
    } catch (...) {
      // The folders stay as they were; the chats load anyway.
    }
  }
  // The import may have outlived the overview; from here on `this` is used again.
  if (alive.expired()) co_return;
  // Awaited and not spawned, so the task given to the pull-to-refresh ends only when the chats
  // have come.
  co_await fullLoad(this, alive);
}

// During setup the search section is hidden and cannot take the focus, so only the scrolling
// happens.
void ChatsOverview::focusSearch() {
  scrollToTop();
  if (search_->get_visible() && searchSection_->get_visible()) search_->grab_focus();
}

void ChatsOverview::onSearchChanged() {
  // The clear icon comes with the first character and goes with the last, not on every keystroke.
  const bool clearable = !search_->get_text().empty();
  if (!clearable) {
    if (search_->get_icon_name(Gtk::ENTRY_ICON_SECONDARY) != "") search_->unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  } else if (search_->get_icon_name(Gtk::ENTRY_ICON_SECONDARY) != "window-close-symbolic") {
    search_->set_icon_from_icon_name("window-close-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  }
  // Each change puts a new timer in place of the last one. With changes at 0, 100 and 200 ms the
  // query is applied once, at 380 ms.
  debounce_ = async::currentClock().startTimer(kSearchDelay, [this] {
    debounce_.reset();
    applyQuery();
  });
}

void ChatsOverview::applyQuery() {
  // Lower-cased by the rules of the locale, so that the search does not depend on the case typed.
  filters_.query = localization::localeAwareLowerCase(search_->get_text().raw());
  scrollToTop();
  // A search needs the full list of chats. The load renders by itself with the new query, so there
  // is no render here. Since `loadError_` is not tested, typing also tries a failed load again.
  if (!filters_.query.empty() && !loaded_ && !loading_) {
    loadAllChats();
    return;
  }
  render();
}

// Takes effect at once instead of after the search delay. It also serves as the action of the
// clear icon, of Escape and of the empty result's button.
void ChatsOverview::clearQuery() {
  debounce_.reset();
  if (!search_->get_text().empty()) {
    search_->set_text("");
    // Emptying the field ran `onSearchChanged`, which started a new timer; without this second
    // reset the same empty query would be applied again 180 ms later.
    debounce_.reset();
  }
  filters_.query.clear();
  scrollToTop();
  render();
}

void ChatsOverview::selectFolder(std::optional<std::string> folderId) {
  // The folder is part of the index, so this choice makes `renderList` index again, while a new
  // kind or sort only filters the rows it has.
  filters_.folderId = std::move(folderId);
  scrollToTop();
  render();
}

void ChatsOverview::setKindFilter(std::optional<ts::TelegramChatKind> kind) {
  filters_.kind = kind;
  scrollToTop();
  render();
}

void ChatsOverview::setSort(ChatSort sort) {
  filters_.sort = sort;
  scrollToTop();
  render();
}

void ChatsOverview::scrollToTop() {
  // Filters change which rows there are, so the old offset would point at unrelated chats.
  if (scroller_ && scroller_->get_vadjustment()) scroller_->get_vadjustment()->set_value(0);
}

void ChatsOverview::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const double width = allocation.get_width();
  // Allocations that keep the width need no new layout, and stopping here also keeps a render from
  // causing an endless chain of them.
  if (width == width_) return;
  const double oldWidth = width_;
  width_ = width;
  // `wide_` is the layout of the last render. With the folder column, a width of 1000 gives a list
  // of 716. Going from 800 to 830 crosses the breakpoint and renders again; going from 830 to 900
  // does so only if the side inset changes.
  const double listWidth = wide_ ? width - kFolderColumnWidth : width;
  // The layout changes only when a breakpoint is crossed or the centred inset moves; it is redone
  // after this allocation, never inside it.
  if ((oldWidth >= 820) != (width >= 820) || chatListSideInset(listWidth) != sideInset_) {
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired()) render();
    });
  }
}

// Every change of inputs, filters or load state ends here. The body comes first, because it
// decides whether the chat stack is in the overview at all; for another collection nothing more is
// needed. The chats then show an error, a loading state or the list.
void ChatsOverview::render() {
  renderBody();
  if (!chatsInScope()) return;
  const auto& library = inputs_.library;
  // An error wins over a value that may still be there.
  const LibraryState* state = library.hasError() ? nullptr : library.valueOrNull();
  if (!state) {
    widgets::discardChildren(*libraryStateSlot_);
    Gtk::Widget* block = nullptr;
    if (library.hasError()) {
      std::exception_ptr error = library.errorOrNull();
      block = Gtk::make_managed<ChatsErrorState>(
          libraryErrorMessage(*this, container_, error),
          [this] {
            if (inputs_.refreshLibrary) async::spawn(tasks_, inputs_.refreshLibrary());
          },
          std::nullopt, error);
      // Lets a tall error scroll in a low window instead of raising the window's least height.
      auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroll->add(*block);
      block = scroll;
    } else {
      block = Gtk::make_managed<ChatsLoadingState>(false, SkeletonLeading::avatar);
    }
    libraryStateSlot_->pack_start(*block, true, true);
    libraryStateSlot_->show_all();
    chatStack_->set_visible_child("library-state");
    return;
  }
  // One copy of the library state per value the shell hands in; the rows point into it.
  if (!state_) state_ = std::make_shared<const LibraryState>(*state);
  // The list is filled before its page is brought up, so the page does not appear with the rows of
  // an earlier state.
  renderList();
  chatStack_->set_visible_child("list");
}

// Puts either the chat stack or another collection's body into the slot. The stack is only taken
// out and kept, whereas a body is discarded when its collection is left and built anew on return.
void ChatsOverview::renderBody() {
  const LibraryCollection collection = shownCollection();
  if (collection == LibraryCollection::chats) {
    if (body_) {
      widgets::discardChild(*bodySlot_, *body_);
      body_ = nullptr;
      bodyCollection_.reset();
    }
    if (chatStack_->get_parent() != bodySlot_) {
      bodySlot_->pack_start(*chatStack_, true, true);
      chatStack_->show_all();
    }
    return;
  }
  if (chatStack_->get_parent() == bodySlot_) bodySlot_->remove(*chatStack_);
  // The same collection keeps its body across renders. New inputs alone do not rebuild it, so what
  // `buildCollectionBody` returned has to follow its own data.
  if (body_ && bodyCollection_ == collection) return;
  if (body_) widgets::discardChild(*bodySlot_, *body_);
  Gtk::Widget* trailing = nullptr;
  // The shortcuts to the other collections are offered only when the favourites show without
  // having been chosen.
  if (collection == LibraryCollection::favorites && inputs_.noCollectionChosen) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_name("favorites-collection-shortcuts");
    using Title = std::string (l10n::AppLocalizations::*)() const;
    // Holds pointers to the text getters and not the texts, so each label can ask again when the
    // language changes.
    const std::vector<std::tuple<LibraryCollection, Title, std::string>> rows = {
        {LibraryCollection::songs, &l10n::AppLocalizations::collectionSongs, "audio-x-generic-symbolic"},
        {LibraryCollection::playlists, &l10n::AppLocalizations::collectionPlaylists, "view-list-symbolic"},
        {LibraryCollection::downloads, &l10n::AppLocalizations::downloads, "folder-download-symbolic"},
    };
    for (const auto& [target, title, iconName] : rows) {
      auto* row = Gtk::make_managed<Gtk::Button>();
      row->get_style_context()->add_class("list-row");
      row->set_name(std::string("favorites-shortcut-") + std::string(libraryCollectionName(target)));
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
      auto* image = icon(iconName, 24);
      image->get_style_context()->add_class("list-row-icon");
      auto* label = Gtk::make_managed<Gtk::Label>();
      label->get_style_context()->add_class("list-row-title");
      label->set_xalign(0);
      // A copy for the handler, which outlives the table of rows; `chosen` below is there for the
      // same reason.
      Title text = title;
      widgets::onLocalizationChanged(*label, [label, text](const l10n::AppLocalizations& texts) {
        label->set_text((texts.*text)());
      });
      line->pack_start(*image, false, false);
      line->pack_start(*label, true, true);
      row->add(*line);
      LibraryCollection chosen = target;
      row->signal_clicked().connect([this, chosen] {
        if (inputs_.selectCollection) inputs_.selectCollection(chosen);
      });
      column->pack_start(*row, false, false);
    }
    trailing = column;
  }
  body_ = inputs_.buildCollectionBody ? inputs_.buildCollectionBody(collection, trailing) : nullptr;
  // An empty box stands in for a missing body. With `body_` null, the early return above would
  // fail and each render would ask the builder again.
  if (!body_) body_ = Gtk::make_managed<Gtk::Box>();
  bodyCollection_ = collection;
  bodySlot_->pack_start(*body_, true, true);
  body_->show_all();
}

// Works in a fixed order: make the snapshot, compare it with the previous one, publish it, tell
// the model the least it needs to know, and then lay out and render the header's parts. Typing
// usually ends in the cheapest paths, with the index reused and, if the matches are the same, the
// list untouched.
void ChatsOverview::renderList() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const std::string saved = texts.savedMessagesSetting();
  auto snapshot = std::make_shared<Snapshot>();
  // A new query, kind or sort filters the rows indexed last; new records or another folder index again.
  if (snapshot_ && snapshot_->state == state_ && snapshot_->loaded == loaded_ && *snapshot_->savedTitle == saved &&
      snapshot_->folderId == filters_.folderId) {
    *snapshot = Snapshot{state_, loaded_, snapshot_->savedTitle, filters_.folderId, {}};
    // The previous rows go in for the filter to build on, and the spare vector is given up for its
    // memory; further down it is filled again from rows no longer shown.
    snapshot->rows = filterChatListRows(snapshot_->rows.index, filters_, &snapshot_->rows, std::move(spareRows_));
  } else {
    *snapshot = Snapshot{state_, loaded_, std::make_shared<const std::string>(saved), filters_.folderId, {}};
    // The sources borrow plain pointers to the loaded chats and the saved title. They point into
    // values the snapshot owns, so these last as long as the rows do.
    ChatListSources sources{*snapshot->state, snapshot->loaded.get(), inputs_.telegramId, snapshot->savedTitle.get()};
    snapshot->rows = filterChatListRows(indexChatListRows(sources, filters_.folderId, folds_,
                                                          snapshot_ ? snapshot_->rows.index.get() : nullptr),
                                        filters_,
                                        snapshot_ ? &snapshot_->rows : nullptr, std::move(spareRows_));
    // The first keystroke after new rows would fold every title and lay them out for searching.
    // After a full load that is done with the rows (the load's frame is long anyway); after a
    // library update, when the loop is next idle (a keystroke before then does it itself).
    if (!snapshot_ || snapshot_->loaded != loaded_) {
      snapshot->rows.index->prepareSearch(filters_.sort);
    } else {
      std::weak_ptr<bool> alive = alive_;
      // Held weakly, so an index replaced before the loop gets idle is freed at once and its
      // preparation is skipped.
      std::weak_ptr<const ChatListIndex> index = snapshot->rows.index;
      Glib::signal_idle().connect_once([alive, index, sort = filters_.sort] {
        if (alive.expired()) return;
        if (const auto rows = index.lock()) rows->prepareSearch(sort);
      });
    }
  }
  // A folder that left the library counts as none.
  if (filters_.folderId && !snapshot->rows.folder()) {
    // Cleared in both places: if the snapshot kept the old id, the next render would see a
    // different folder and index again for nothing.
    filters_.folderId.reset();
    snapshot->folderId.reset();
  }

  // Keeps the old rows alive to the end of this method: `oldRows` refers into them, also after
  // `snapshot_` has moved on.
  const std::shared_ptr<Snapshot> previous = snapshot_;
  static const std::vector<const ChatListRow*> noRows;
  const std::vector<const ChatListRow*>& oldRows = previous ? previous->rows.visible : noRows;
  const auto& newRows = snapshot->rows.visible;
  // The rows' offered actions follow the connection: a change of it binds every row again.
  bool sameOrder = previous && oldRows.size() == newRows.size() &&
                   previous->state->connectionState() == snapshot->state->connectionState();
  const bool sameIndex = previous && previous->rows.index == snapshot->rows.index;
  if (sameIndex) {
    // Rows of one index are the same objects: the pointers tell, without reaching into the rows.
    sameOrder = sameOrder && oldRows == newRows;
  } else {
    // Rows of different indexes are different objects, so the chat ids are compared. Ids 5, 9
    // against 5, 9 are the same order even if a title changed; 9, 5 are not.
    for (std::size_t i = 0; sameOrder && i < newRows.size(); ++i) sameOrder = oldRows[i]->id == newRows[i]->id;
  }
  if (sameOrder && sameIndex) {
    // The same rows of the same records (a keystroke that kept the matches): the rows shown stay
    // as they are, and the list is neither laid out nor painted again.
    spareRows_ = std::move(snapshot->rows.visible);
    // This frees the new snapshot, and `newRows` with it. Nothing may read `newRows` from here on
    // when `snapshot` equals `previous`, and the branches below keep to that.
    snapshot = previous;
  }
  // Must come before the model changes: binding a row reads the connection state from `snapshot_`
  // and the row from the model, and the two have to match.
  snapshot_ = snapshot;
  // An aliasing pointer: it points at the vector but shares ownership of the whole snapshot, so
  // the records live while the model holds the rows.
  std::shared_ptr<const std::vector<const ChatListRow*>> visible(snapshot, &snapshot->rows.visible);

  if (snapshot == previous) {
    // Nothing to tell the list.
  } else if (sameOrder) {
    // Only the rows whose content changed are bound again.
    std::vector<std::size_t> changed;
    // Same chats in the same places, so the positions can be compared one to one.
    for (std::size_t i = 0; i < newRows.size(); ++i)
      if (!oldRows[i]->sameContent(*newRows[i])) changed.push_back(i);
    if (changed.empty()) {
      // No row has changed, yet the model still has to take the new vector, because the old
      // pointers belong to the snapshot being let go. The count of 0 marks nothing for binding.
      model_->replace(visible, {widgets::ListChange::Kind::Updated, 0, 0, 0});
    } else {
      // One change for each row: if rows 2 and 7 differ, the model is told twice, with the same
      // vector and the indexes 2 and 7.
      for (std::size_t i : changed) model_->replace(visible, {widgets::ListChange::Kind::Updated, i, 1, 0});
    }
  } else {
    // The chat's id is noted before the rows change, since the index then means another chat. With
    // the cursor at 3 on chat 42, and chat 42 moving to the top, the cursor is set to 0. If the
    // chat is no longer among the rows, it is left to the list.
    std::optional<std::int64_t> cursorId;
    if (auto cursor = list_->cursor(); cursor && previous && *cursor < oldRows.size()) cursorId = oldRows[*cursor]->id;
    model_->replace(visible);
    if (cursorId) {
      // The cursor stays on its chat.
      for (std::size_t i = 0; i < newRows.size(); ++i)
        if (newRows[i]->id == *cursorId) {
          list_->setCursor(i, false);
          break;
        }
    }
  }

  // A count of 1 means that only this local pointer is left and nobody can still be reading the
  // rows. While something else holds the snapshot, its vector is not taken.
  if (previous && previous != snapshot && previous.use_count() == 1) {
    // The list lets go of the rows shown before: the next filter writes into their memory, so typing
    // takes no fresh memory (touching new pages costs more than the filter itself).
    spareRows_ = std::move(previous->rows.visible);
  }

  // Reads `snapshot_`, so it has to follow the assignment above.
  const bool setup = setupState();
  wide_ = usesFolderColumn(width_, setup, snapshot->rows.folders().size());
  // The list's own width: beside the folder column (260 with its insets of 16 and 8) it is narrower.
  sideInset_ = chatListSideInset(wide_ ? width_ - kFolderColumnWidth : width_);
  const int inset = static_cast<int>(sideInset_);
  const int bottom = static_cast<int>(widgets::listBottomInsetFor(*this));
  // A new padding lays the whole list out again: set only when it moves.
  if (listPadding_ != std::pair(inset, bottom)) {
    listPadding_ = std::pair(inset, bottom);
    list_->setPadding(0, inset, bottom, inset);
  }
  // These come after `wide_` is settled, because it decides whether the tabs go into the column or
  // the strip.
  renderFolders(snapshot->rows);
  renderControls(snapshot->rows);
  renderHeaderBlocks(snapshot->rows);
}

// The signature covers the layout, the chosen folder and each folder's id and label, for example
// "column|f1|f1:Work|f2:News". The chosen folder is part of it, so picking another tab builds the
// tabs again with the new selection. Without folders it is just "none", whatever the layout.
void ChatsOverview::renderFolders(const ChatListRows& rows) {
  std::vector<std::string> labels;
  std::string signature = wide_ ? "column|" : "strip|";
  signature += filters_.folderId.value_or("-");
  for (const auto* folder : rows.folders()) {
    labels.push_back(actions_->groupName(*folder));
    signature += "|" + folder->id() + ":" + labels.back();
  }
  if (rows.folders().empty()) signature = "none";
  if (signature == folderSignature_) return;
  folderSignature_ = signature;
  // Both places are emptied, because crossing the breakpoint moves the tabs from one to the other.
  widgets::discardChildren(*folderColumnSlot_);
  widgets::discardChildren(*folderStripSlot_);
  // The tabs were destroyed with the slot's children, so the pointer must not survive them.
  folderTabs_ = nullptr;
  folderColumnSlot_->hide();
  folderStripSlot_->hide();
  if (rows.folders().empty()) return;
  auto select = [this](std::optional<std::string> id) { selectFolder(std::move(id)); };
  auto* tabs = Gtk::make_managed<ChatFolderTabs>(rows.folders(), labels, widgets::localizationsFor(*this).searchFilterAll(),
                                                 filters_.folderId, select, wide_);
  folderTabs_ = tabs;
  if (wide_) {
    folderColumnSlot_->pack_start(*tabs, true, true);
    folderColumnSlot_->show();
    tabs->show_all();
  } else {
    folderStripSlot_->pack_start(*tabs, false, false);
    folderStripSlot_->show();
    tabs->show_all();
  }
}

// Visibility, the selected kind and the channel row are set on every render; texts, icons and
// tooltips wait for a new signature.
void ChatsOverview::renderControls(const ChatListRows& rows) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const LibraryState& state = *snapshot_->state;
  const bool setup = setupState();
  searchSection_->set_visible(!setup);
  for (std::size_t i = 0; i < kindChips_.size(); ++i) {
    // In the order in which `buildChatArea` made the chips; the labels below follow it too.
    static const std::optional<ts::TelegramChatKind> kinds[] = {
        std::nullopt, ts::TelegramChatKind::private_, ts::TelegramChatKind::group, ts::TelegramChatKind::channel};
    kindChips_[i]->setSelected(filters_.kind == kinds[i]);
  }
  // Inside a folder the archive switch is hidden.
  archive_->set_visible(!rows.folder());
  // Every keystroke renders: the texts, icons and tooltips are set only when they change, since
  // each set measures a widget again or asks the display where the pointer is.
  const bool shown = state.showArchived();
  // The language, the archive state and the sort order, for example "en|-1" for archived chats
  // hidden and the sort with the value 1. Anything else that comes to affect these texts has to be
  // added here, or the controls will keep their old ones.
  std::string controls = texts.localeName() + (shown ? "|a" : "|-") + std::to_string(static_cast<int>(filters_.sort));
  if (controls != controlsSignature_) {
    controlsSignature_ = controls;
    const std::vector<std::string> kindLabels = {texts.allTypes(), texts.defaultPrivateChats(), texts.defaultGroups(),
                                                 texts.defaultChannels()};
    for (std::size_t i = 0; i < kindChips_.size(); ++i)
      if (kindChips_[i]->get_label() != kindLabels[i]) kindChips_[i]->set_label(kindLabels[i]);
    const std::string tip = shown ? texts.hideArchived() : texts.showArchived();
    archive_->set_tooltip_text(tip);
    widgets::setAccessibleName(*archive_, tip);
    if (auto* image = dynamic_cast<Gtk::Image*>(archive_->get_child())) {
      image->set_from_icon_name(shown ? "view-reveal-symbolic" : "view-conceal-symbolic", Gtk::ICON_SIZE_BUTTON);
      if (shown) {
        image->get_style_context()->add_class("fg-accent");
      } else {
        image->get_style_context()->remove_class("fg-accent");
      }
    }
    if (shown) {
      archive_->get_style_context()->add_class("selected");
    } else {
      archive_->get_style_context()->remove_class("selected");
    }
    // The icon is the same for each order, so the tooltip and the spoken name say which one is in
    // force.
    const std::string sortTip = texts.chatSort() + ": " + sortLabel(texts, filters_.sort);
    sort_->set_tooltip_text(sortTip);
    widgets::setAccessibleName(*sort_, sortTip);
    search_->set_placeholder_text(texts.chatSearchHint());
    widgets::setAccessibleName(*search_, texts.chatSearchHint());
    search_->set_icon_tooltip_text(texts.clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
    channelLabel_->set_text(texts.channelSelectionEdit());
  }
  // Choosing channels needs a connection, so the row is greyed out while there is none.
  channelRow_->set_sensitive(state.connectionState() != LibraryConnectionState::unavailable);
  // The banner follows the library's summary: a new query or filter leaves it as it is.
  if (bannerState_ != snapshot_->state.get()) {
    // Comparing addresses is enough, because a new state is copied while the old snapshot still
    // holds the former one, so the two cannot share an address.
    bannerState_ = snapshot_->state.get();
    banner_->setInputs(state.syncSummary(), state.syncThrottled(), state.syncThrottledSeconds());
  }
}

// Fills the header under the banner: the notice of chats left out of the scan, the folder's sync
// switch, the refreshing notice, and then at most one block for setup, loading, emptiness or a
// failed load.
void ChatsOverview::renderHeaderBlocks(const ChatListRows& rows) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const LibraryState& state = *snapshot_->state;
  const bool setup = setupState();
  const bool anyVisible = !rows.visible.empty();
  const std::string unsynced = state.unsyncedFolderChatIds().empty() ? std::string() : unsyncedChatNames(state, rows);
  // A load counts as refreshing only while rows are visible; with none, the loading block below
  // takes the notice's place.
  const bool refreshing =
      state.connectionState() == LibraryConnectionState::refreshing || (loading_ && anyVisible);
  // What the blocks show; they are rebuilt only when that changes.
  std::string signature = unsynced + "|" + (rows.folder() ? rows.folder()->id() + (rows.folder()->syncs() ? "+" : "-") : "") +
                          "|" + (refreshing ? "r" : "") + "|" + (setup ? "s" : "") + "|" + (loading_ ? "l" : "") +
                          "|" + (loadError_ ? "e" : "") + "|" + (anyVisible ? "v" : "");
  // The same conditions under which `emptyBlock` is used below, so a new reason for the emptiness
  // replaces the block. A kind of -1 means no kind filter. The part before this reads, for a
  // synced folder f1 that loads with rows visible, "|f1+|r||l||v".
  if (!anyVisible && !setup && !loading_ && !loadError_) {
    signature += "|empty" + std::to_string(static_cast<int>(emptyChatListKind(filters_, rows, state))) +
                 std::to_string(filters_.kind ? static_cast<int>(*filters_.kind) : -1) +
                 std::to_string(static_cast<int>(state.connectionState()));
  }
  if (signature == blocksSignature_) return;
  blocksSignature_ = signature;
  widgets::discardChildren(*blocksSlot_);

  if (!unsynced.empty()) {
    auto* notice = chatsNotice("corvanta-info-symbolic", texts.syncSourcesExcluded(unsynced, kScanChatLimit),
                               "chats-unsynced-notice");
    blocksSlot_->pack_start(*notice, false, false);
  }
  if (rows.folder()) {
    // Copies for the tile's handler: the blocks stay while their signature does, so the tile may
    // outlive the snapshot that `rows` belongs to.
    const ts::TelegramSourceGroup folder = *rows.folder();
    std::vector<ChatListRow> folderRows = rows.all();
    auto* tile = Gtk::make_managed<FolderSyncTile>(folder.syncs(), [this, folder, folderRows](bool enabled) {
      setFolderSync(folder, folderRows, enabled);
    });
    tile->set_margin_top(4);
    tile->set_margin_bottom(4);
    blocksSlot_->pack_start(*tile, false, false);
  }
  if (refreshing) {
    blocksSlot_->pack_start(*chatsNotice("view-refresh-symbolic", texts.libraryRefreshing(), "chats-refreshing-notice"),
                            false, false);
  }
  if (!loadError_) {
    Gtk::Widget* block = nullptr;
    if (setup) {
      ChatsEmptyState::Content content;
      content.icon = "corvanta-forum-symbolic";
      content.title = texts.libraryWaitingTitle();
      content.text = texts.libraryWaitingDescription();
      content.actionLabel = texts.refreshChats();
      content.actionIcon = "view-refresh-symbolic";
      // Runs the whole refresh, with the folder import and the full load, unlike the waiting block
      // in `emptyBlock`, which only refreshes the library.
      content.action = [this] { async::spawn(tasks_, refreshCurrentScope()); };
      block = Gtk::make_managed<ChatsEmptyState>(std::move(content));
      block->set_name("chats-setup-block");
    } else if (loading_ && !anyVisible) {
      block = Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::avatar);
      block->set_name("chats-loading-block");
    } else if (!anyVisible) {
      block = emptyBlock(rows);
    }
    if (block) blocksSlot_->pack_start(*block, false, false);
  } else {
    const std::string message = libraryErrorMessage(*this, container_, loadError_);
    // With chats on screen the failure takes one line above them with a retry; only an empty list
    // gives its room to the full error state.
    if (anyVisible) {
      blocksSlot_->pack_start(*chatsNotice("network-offline-symbolic", message, "chats-load-error-notice",
                                          [this] { loadAllChats(); }, texts.refreshChats()),
                              false, false);
    } else {
      auto* block = Gtk::make_managed<ChatsErrorState>(message, [this] { loadAllChats(); }, std::nullopt, loadError_);
      block->set_name("chats-error-block");
      blocksSlot_->pack_start(*block, false, false);
    }
  }
  blocksSlot_->show_all();
}

// Turns the reason for an empty list into an icon, texts and, for all but the unavailable library,
// a button that deals with that reason. The reason comes from the same call as in the signature,
// so the two agree.
Gtk::Widget* ChatsOverview::emptyBlock(const ChatListRows& rows) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const LibraryState& state = *snapshot_->state;
  ChatsEmptyState::Content content;
  switch (emptyChatListKind(filters_, rows, state)) {
    case EmptyChatList::query:
      content.icon = "edit-find-symbolic";
      content.title = texts.chatsEmpty();
      content.text = texts.emptyLibrarySearch();
      content.actionLabel = texts.clearSearch();
      content.actionIcon = "window-close-symbolic";
      content.action = [this] { clearQuery(); };
      break;
    case EmptyChatList::allArchived:
      content.icon = "view-conceal-symbolic";
      content.title = texts.chatsEmpty();
      content.text = texts.chatsAllArchived();
      content.actionLabel = texts.showArchived();
      content.actionIcon = "view-reveal-symbolic";
      content.action = [this] {
        // Sets the value outright and does not toggle it, so a second press cannot hide the
        // archived chats again.
        if (inputs_.setShowArchived) inputs_.setShowArchived(true);
      };
      break;
    case EmptyChatList::unavailable:
      content.icon = "network-offline-symbolic";
      content.title = texts.chatsUnavailable();
      content.text = texts.offlineSnapshotAvailable();
      break;
    case EmptyChatList::waiting:
      content.icon = "alarm-symbolic";
      content.title = texts.libraryWaitingTitle();
      content.text = texts.libraryWaitingDescription();
      content.actionLabel = texts.refreshChats();
      content.actionIcon = "view-refresh-symbolic";
      content.action = [this] {
        if (inputs_.refreshLibrary) async::spawn(tasks_, inputs_.refreshLibrary());
      };
      break;
    case EmptyChatList::kindFilter:
      content.icon = "edit-clear-all-symbolic";
      // Dereferenced without a test, so `emptyChatListKind` may give this reason only while a kind
      // is chosen.
      switch (*filters_.kind) {
        case ts::TelegramChatKind::private_:
          content.title = texts.noPrivateChatsHere();
          break;
        case ts::TelegramChatKind::group:
          content.title = texts.noGroupsHere();
          break;
        case ts::TelegramChatKind::channel:
          content.title = texts.noChannelsHere();
          break;
      }
      content.text = texts.emptyLibrarySearch();
      content.actionLabel = texts.clearFilter();
      content.actionIcon = "window-close-symbolic";
      content.action = [this] { setKindFilter(std::nullopt); };
      break;
  }
  auto* block = Gtk::make_managed<ChatsEmptyState>(std::move(content));
  block->set_name("chats-empty-block");
  return block;
}

// Switching the sync off takes effect at once; switching it on first asks the user, with an extra
// paragraph if the folder holds a private chat.
void ChatsOverview::setFolderSync(const ts::TelegramSourceGroup& folder, std::vector<ChatListRow> rows, bool enabled) {
  std::weak_ptr<bool> alive = alive_;
  // Keeps the folder's id and not the folder, since the answer to the question may come after the
  // caller's objects have gone. The overview itself may be gone by then, hence the life test.
  auto go = [this, alive, id = folder.id(), enabled] {
    if (alive.expired() || !inputs_.keepFolderFresh) return;
    async::spawn(tasks_, inputs_.keepFolderFresh(id, enabled), [this, alive](async::Outcome<void> outcome) {
      // Tested again, because the shell's work may end after the overview has.
      if (outcome.error && !alive.expired() && actions_) actions_->showError(outcome.error);
    });
  };
  if (!enabled) {
    go();
    return;
  }
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // Counts all chats the folder lists, which may differ from the number of rows passed in.
  std::string body = texts.keepFolderFreshConfirm(static_cast<std::int64_t>(folder.chatIds().size()));
  const bool anyPrivate = std::any_of(rows.begin(), rows.end(), [](const ChatListRow& row) {
    return row.kind == ts::TelegramChatKind::private_;
  });
  if (anyPrivate) body += "\n\n" + texts.keepFolderFreshPrivate();
  widgets::ConfirmQuestion question{texts.keepFolderFresh(), body, texts.cancel(), texts.keepFolderFreshAction(), false,
                                    "keep-folder-fresh-dialog"};
  widgets::askToConfirm(*this, question, [go](bool yes) {
    if (yes) go();
  });
}

// The sheet can be neither dismissed nor dragged away, so its content has to close the route
// itself.
void ChatsOverview::openChannelSelection() {
  widgets::AppSheetOptions options;
  options.isDismissible = false;
  options.enableDrag = false;
  options.maxHeightShare = 0.85;
  // The builder works on copies and does not touch the overview.
  auto build = inputs_.buildChannelSelection;
  auto* container = &container_;
  const std::string userId = inputs_.userId;
  widgets::showAppSheet(
      *this,
      [build, container, userId](widgets::ModalRoute& route) -> Gtk::Widget* {
        // A builder from the inputs takes the place of the home feature's own sheet.
        if (build) return build(route);
        return home::buildChannelSelectionSheet(route, *container, userId);
      },
      options);
}

// Built anew at each opening, so the check mark and the language are current.
void ChatsOverview::showSortMenu() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  std::vector<widgets::AnchoredMenuEntry> entries;
  for (ChatSort sort : {ChatSort::recent, ChatSort::alphabetical, ChatSort::mostMedia}) {
    widgets::AnchoredMenuEntry entry;
    entry.label = sortLabel(texts, sort);
    entry.checked = filters_.sort == sort;
    entry.action = [this, sort] { setSort(sort); };
    entries.push_back(std::move(entry));
  }
  widgets::showAnchoredMenu(*sort_, entries);
}

bool ChatsOverview::onKey(GdkEventKey* event) {
  // Only these modifiers count, so Caps Lock and Num Lock do not get in the way. Lowering the key
  // matters for the same reason: with Caps Lock on, the key arrives as F.
  const auto mods = event->state & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
  const guint key = gdk_keyval_to_lower(event->keyval);
  // The modifiers must match exactly: Ctrl+F is taken, Ctrl+Shift+F is passed on.
  if (key == GDK_KEY_f && (mods == GDK_CONTROL_MASK || mods == GDK_META_MASK || mods == GDK_SUPER_MASK)) {
    focusSearch();
    return true;
  }
  if (event->keyval == GDK_KEY_Escape && mods == 0) {
    // Runs with an empty query as well, so Escape pressed in the chat area does not travel further
    // up.
    clearQuery();
    return true;
  }
  // From the list's cursor, the arrow towards the row's end goes on to the row's buttons.
  const bool towardsEnd = event->keyval == (get_direction() == Gtk::TEXT_DIR_RTL ? GDK_KEY_Left : GDK_KEY_Right);
  if (towardsEnd && mods == 0 && list_->is_focus() && list_->cursor()) {
    // The key counts as handled even if the row has no widget or no buttons, so the arrow does not
    // carry the focus out of the list.
    if (auto* row = dynamic_cast<ChatRow*>(list_->rowForIndex(*list_->cursor()))) row->enterButtons();
    return true;
  }
  return false;
}

}  // namespace corvanta::library
