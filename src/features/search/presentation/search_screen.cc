/*
 * Runs the search page as a loop between widgets and a state model. Typing, chips, buttons and row
 * activation mostly call the model; its onChanged calls render(), which snapshots the matching
 * chats and playlists, computes a layout and then redraws header, rows and trailing block. A row
 * holds a kind and an index into the results, chats_ or playlists_, so the row model and those
 * snapshots must be refreshed in the same pass. Slow work runs as coroutines on the screen's task
 * scope. buildSearchTab wires the model to the provider container and pushes library and playlist
 * changes into it.
 */
#include "features/search/presentation/search_screen.h"

#include <gtkmm.h>


#include "app/domain/theme/corvanta_tokens.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/navigation/incoming_link_controller.h"
#include "features/account_data/presentation/account_data_style.h"
#include "core/config/remote_config_controller.h"
#include "core/network/access_token_source.h"
#include "core/state/provider.h"
#include "core/telemetry/telemetry_service.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/presentation/directory_view.h"
#include "features/directory/presentation/join_consent.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "core/localization/text_direction.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/media_tile_model.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/data/playlists_repository.h"
#include "features/search/application/genre_channel_joins.h"
#include "features/search/application/search_history_store.h"
#include "features/search/presentation/genre_channels_row.h"
#include "features/search/presentation/search_media_row.h"
#include "features/search/presentation/search_result_parts.h"
#include "features/telegram_sources/domain/source_group.h"
#include "l10n/app_localizations.h"

namespace corvanta::search {

namespace {

// Wraps the text in U+2068 and U+2069, the Unicode isolate marks, so that a right-to-left query
// inside a left-to-right sentence, or the reverse, does not reorder the words and punctuation
// around it.
std::string isolate(const std::string& text) { return "\u2068" + text + "\u2069"; }

// A wrapping label aligned to the start side. The label is managed, so the container it is packed
// into owns it; with a null `styleClass` no class is added.
Gtk::Label* searchLabel(const std::string& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (styleClass) label->get_style_context()->add_class(styleClass);
  return label;
}

// `name` becomes the widget name, not the visible text. The image is forced on because GTK may
// otherwise hide images in buttons that also have a label.
Gtk::Button* iconTextButton(const char* name, const char* icon, const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_name(name);
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_always_show_image(true);
  return button;
}

Gtk::Label* headingLabel(const std::string& text) {
  auto* label = searchLabel(text);
  theme::applyTextStyle(*label, theme::TextRole::titleMedium);
  return label;
}

// Dark means that the three background channels average below 128. A background of 30, 30, 30 sums
// to 90 and is dark; 128, 128, 128 sums to exactly 384 and counts as light.
bool themeIsDark(const theme::CorvantaTokens& tokens) {
  return theme::redOf(tokens.bg) + theme::greenOf(tokens.bg) + theme::blueOf(tokens.bg) < 3 * 128;
}

// Deletes the children, which also takes them out of the box. get_children() returns its own
// vector, so the loop is not disturbed as the box empties. Pointers kept to former children dangle
// afterwards.
void clearBox(Gtk::Box& box) {
  for (auto* child : box.get_children()) delete child;
}

// Row heights by kind, in SearchRowKind order.
std::vector<int> searchRowHeights() { return {4, 184, 44, 60, 60, 12, 112, 56, 36, 164, 64}; }

// Joins a listing from the genre's channel row; the service's default archive (on) stays.
async::Task<void> joinGenreChannel(state::ProviderContainer* container, std::string token, std::string entryId) {
  auto repository = container->read(directory::directoryRepositoryProvider);
  // Token and entry id come by value and so live in this coroutine's frame; the caller's strings
  // may be gone by the time the join runs.
  co_await repository->join(std::move(token), std::move(entryId));
}

// Supplies the list with one frame per row, named after its kind, and leaves the content to the
// `bind` callback. Media frames get a lasting child that is rebound to other items; frames of the
// other kinds start empty and are refilled on each bind.
class SearchRowFactory : public widgets::RowFactory {
 public:
  SearchRowFactory(state::ProviderContainer& container, std::function<void(Gtk::Widget&, std::size_t)> bind,
                   std::function<std::string(std::size_t)> name,
                   std::function<std::string(Gtk::Widget&, std::size_t)> describe)
      : container_(container), bind_(std::move(bind)), name_(std::move(name)), describe_(std::move(describe)) {}
  // A row asked for without a kind is a media row.
  Gtk::Widget* createRow() override { return createRowOfKind(static_cast<int>(SearchRowKind::media)); }
  Gtk::Widget* createRowOfKind(int kind) override {
    auto* frame = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
    frame->set_name("search-row-" + std::to_string(kind));
    if (kind == static_cast<int>(SearchRowKind::media))
      frame->pack_start(*Gtk::manage(createSearchMediaRow(container_)), true, true);
    frame->show_all();
    return frame;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override { bind_(row, index); }
  // The name comes from the index alone and needs no row widget, while the description below is
  // read out of the bound widget.
  std::string accessibleName(std::size_t index) const override { return name_(index); }
  std::string accessibleDescription(Gtk::Widget& row, std::size_t index) const override { return describe_(row, index); }

 private:
  state::ProviderContainer& container_;
  std::function<void(Gtk::Widget&, std::size_t)> bind_;
  std::function<std::string(std::size_t)> name_;
  std::function<std::string(Gtk::Widget&, std::size_t)> describe_;
};

}  // namespace

// The widgets and the state of drawing them. The widget pointers and references lead to managed
// objects that belong to the container they are packed into; `scroller` is a plain member and is
// destroyed together with this struct.
struct SearchScreen::Parts {
  widgets::AutoDirectionTextField& field = *Gtk::make_managed<widgets::AutoDirectionTextField>();
  // The list owns its header, so the header and its children are managed.
  Gtk::Box* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Box& genreChip = *Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  Gtk::Box& suggestions = *Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  Gtk::Revealer& suggestionsRevealer = *Gtk::make_managed<Gtk::Revealer>();
  Gtk::Box& scopeRow = *Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // In the numeric order of SearchScope: renderHeader() compares a chip's position with the
  // scope's value to decide which one is active.
  std::vector<Gtk::ToggleButton*> scopeChips;
  Gtk::ScrolledWindow scroller;
  widgets::VirtualList* list = nullptr;
  // Shared with the list, which is told of changes through it. Callbacks that get a row position
  // look it up here.
  std::shared_ptr<widgets::VectorListModel<SearchRow>> rows = std::make_shared<widgets::VectorListModel<SearchRow>>();
  Gtk::Box* trailing = nullptr;
  Gtk::Box* idle = nullptr;
  Gtk::Box* recent = nullptr;
  Gtk::Box* stateBlock = nullptr;
  MoodCardGrid* moods = nullptr;
  // The brightness last given to the mood cards, so that render() restyles them just when the
  // theme has switched between light and dark.
  bool moodsDark = false;
  library::MediaSelectionHost* host = nullptr;
  // The active genre's directory page and the joins of its row (gone with the row).
  std::optional<directory::DirectoryPageKey> genreKey;
  // Calls render() when the watched directory page changes. It belongs to `genreKey` and is
  // replaced or dropped together with it.
  state::Subscription genreWatch;
  // A copy of the page's first entries, refilled on each render and read when the channel row is
  // bound.
  std::vector<directory::DirectoryEntry> genreEntries;
  std::unique_ptr<GenreChannelJoins> genreJoins;
  // Kept here as well as in the model, because the rows, the channel joins and the selection host
  // need a token too.
  std::function<async::Task<std::string>()> accessToken;
  // True while renderHeader() writes the field. Without it the change signal would hand the
  // model's own text back as if the user had typed it.
  bool syncingField = false;
  // The same guard for the chips: set_active() emits toggled, which would otherwise set the scope
  // again from inside a render.
  bool syncingChips = false;
};

// Builds the widget tree from the top down, then starts the model, and draws last. The
// localization callback of the header calls render() as well, so render() has to cope with a
// screen that is only partly built.
SearchScreen::SearchScreen(state::ProviderContainer& container, SearchPorts ports, SearchScreenArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), args_(std::move(args)), parts_(std::make_unique<Parts>()) {
  set_name("search-screen");
  // Copied before `ports` is moved into the model below; the row binder keeps its own copy for as
  // long as the list uses it.
  const std::string userId = ports.userId;
  // Without a language source from the caller, the model asks this widget on each call, so it
  // follows a change of language.
  if (!ports.languageCode) ports.languageCode = [this] { return widgets::localizationsFor(*this).localeName(); };
  parts_->accessToken = ports.accessToken;
  model_ = std::make_unique<SearchScreenState>(std::move(ports), args_.initialKind);
  auto& p = *parts_;

  // Header: the field, the genre chip, the suggestions and the scope chips.
  p.header->set_margin_bottom(8);
  p.field.set_name("shell-search-field");
  p.field.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  p.field.signal_changed().connect([this] {
    if (parts_->syncingField) return;
    model_->onTextChanged(parts_->field.get_text());
  });
  p.field.signal_activate().connect([this] { model_->submit(parts_->field.get_text()); });
  // Both icons of the field emit this signal. Just the one at the end clears the search; the
  // magnifier at the start does nothing.
  p.field.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) model_->clearSearch();
  });
  p.header->pack_start(p.field, false, false);
  p.header->pack_start(p.genreChip, false, false);
  p.suggestionsRevealer.add(p.suggestions);
  p.suggestionsRevealer.set_transition_duration(180);
  p.header->pack_start(p.suggestionsRevealer, false, false);
  auto* rail = Gtk::make_managed<widgets::ChipRail>();
  // This order has to agree with the values of SearchScope and with the label list in the
  // localization callback below: the chip at position 1 is music, and it gets label 1.
  const std::vector<std::pair<SearchScope, const char*>> scopes = {{SearchScope::all, "view-grid-symbolic"},
                                                                    {SearchScope::music, "audio-x-generic-symbolic"},
                                                                    {SearchScope::video, "camera-video-symbolic"},
                                                                    {SearchScope::chats, "user-available-symbolic"}};
  for (auto [scope, icon] : scopes) {
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
    chip->set_image_from_icon_name(icon);
    chip->set_always_show_image(true);
    chip->get_style_context()->add_class("chip");
    // Toggled is emitted for a chip that goes off as well as for one that goes on, and only the
    // latter picks a scope. The render that follows switches the other chips off under
    // `syncingChips`.
    chip->signal_toggled().connect([this, scope, chip] {
      if (parts_->syncingChips || !chip->get_active()) return;
      model_->setScope(scope);
    });
    p.scopeChips.push_back(chip);
    rail->addChip(*chip);
  }
  p.scopeRow.pack_start(*rail, true, true);
  p.header->pack_start(p.scopeRow, false, false);
  widgets::onLocalizationChanged(*p.header, [this](const l10n::AppLocalizations& texts) {
    parts_->field.set_placeholder_text(texts.searchHint());
    // A screen reader hears a text field named in the page's language, and its search icon by the
    // same name rather than by the icon's file name.
    widgets::setAccessibleName(parts_->field, texts.search());
    if (AtkObject* field = gtk_widget_get_accessible(GTK_WIDGET(parts_->field.gobj()))) {
      for (int i = 0; i < atk_object_get_n_accessible_children(field); ++i) {
        AtkObject* icon = atk_object_ref_accessible_child(field, i);
        if (icon) {
          atk_object_set_name(icon, texts.search().c_str());
          // atk_object_ref_accessible_child() hands over a reference, which has to be given back
          // once the name is set.
          g_object_unref(icon);
        }
      }
    }
    const std::vector<std::string> labels = {texts.searchFilterAll(), texts.mediaTypeMusic(), texts.video(), texts.chats()};
    for (std::size_t i = 0; i < parts_->scopeChips.size(); ++i) parts_->scopeChips[i]->set_label(labels[i]);
    // Suggestions, the genre chip and the trailing block take their texts when they are built, so
    // a new language has to build them again.
    render();
  });

  // One scroll: the header, the rows of the sections and the trailing block.
  p.list = Gtk::make_managed<widgets::VirtualList>();
  widgets::onLocalizationChanged(*p.list, [list = p.list](const l10n::AppLocalizations& texts) {
    list->setListName(texts.search());
  });
  // The kind's number picks the height from the vector: kind 2 gets 44 and kind 4 gets 60. A new
  // SearchRowKind therefore needs its height at the same position.
  p.list->setRowKinds([this](std::size_t i) { return static_cast<int>(parts_->rows->itemAt(i).kind); },
                      searchRowHeights());
  // No width is known before the first allocation, so the list starts with the padding for width
  // 0; the size handler further down corrects it.
  applyPadding(0);
  p.list->setModel(p.rows);
  // The binder looks everything up by row position at the time of the call and keeps no row data
  // of its own. It relies on render() having refreshed the row model and the snapshots that the
  // rows index.
  p.list->setFactory(std::make_shared<SearchRowFactory>(container_, [this, userId](Gtk::Widget& row, std::size_t i) {
    auto& box = static_cast<Gtk::Box&>(row);
    const SearchRow& item = parts_->rows->itemAt(i);
    const auto& texts = widgets::localizationsFor(*this);
    // A media frame keeps the child made by the factory and has it rebound, so this branch must
    // return before clearBox() would delete that child.
    if (item.kind == SearchRowKind::media) {
      const auto& media = model_->results()[item.index];
      const auto& counts = model_->playlistCounts();
      auto it = counts.find(media.id());
      SearchMediaRowActions actions;
      // Set only if the host handles favourites, since favoriteFlow() calls args_.onToggleFavorite
      // without testing it. The lambda holds a copy of the item, because the results can change
      // before the click.
      if (args_.onToggleFavorite) actions.onToggleFavorite = [this, media] { toggleFavorite(media); };
      actions.getAccessToken = parts_->accessToken;
      // An item missing from the counts is shown as being in 0 playlists.
      bindSearchMediaRow(*box.get_children()[0], media, userId, it == counts.end() ? 0 : it->second,
                         model_->scope() == SearchScope::all, std::move(actions));
      return;
    }
    // Frames are reused for other rows of the same kind, so the former content goes first;
    // otherwise it would stay above the new one.
    clearBox(box);
    Gtk::Widget* content = nullptr;
    switch (item.kind) {
      case SearchRowKind::heading: {
        // For a heading, `index` is no position in a list but the SearchHeadingKind itself.
        auto* heading = headingLabel(static_cast<SearchHeadingKind>(item.index) == SearchHeadingKind::chats
                                         ? texts.chats()
                                         : texts.collectionPlaylists());
        // A heading without a button reads as a header.
        widgets::setAccessibleRole(*heading, ATK_ROLE_HEADING);
        content = heading;
        break;
      }
      case SearchRowKind::chat:
        content = buildChatMatchRow(container_, userId, *chats_.at(item.index), texts);
        break;
      case SearchRowKind::playlist:
        content = buildPlaylistMatchRow(container_, userId, playlists_.at(item.index), texts);
        break;
      case SearchRowKind::mediaHeading: {
        auto* rowBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        column->pack_start(*headingLabel(texts.searchMediaSection()), false, false);
        auto* count = searchLabel(texts.searchResultCount(static_cast<std::int64_t>(model_->results().size())));
        count->set_name("search-result-count");
        theme::applyTextStyle(*count, theme::TextRole::bodySmall);
        count->get_style_context()->add_class("fg-textSecondary");
        column->pack_start(*count, false, false);
        rowBox->pack_start(*column, true, true);
        auto* save = Gtk::make_managed<Gtk::Button>();
        save->set_name("search-shelf-this");
        save->set_image_from_icon_name("bookmark-new-symbolic");
        save->get_style_context()->add_class("icon");
        widgets::setAccessibleName(*save, texts.shelfThisSearch());
        save->set_tooltip_text(texts.shelfThisSearch());
        save->signal_clicked().connect([this] { shelfThisSearch(); });
        rowBox->pack_end(*save, false, false);
        content = rowBox;
        break;
      }
      case SearchRowKind::closeMatches:
        // Index 0 stands for the full sentence with the query in it, saying that there are only
        // close matches; another index gives the short heading over close matches that come after
        // better ones.
        content = searchLabel(item.index == 0 ? texts.searchOnlyCloseMatches(isolate(model_->query()))
                                              : texts.searchCloseMatches(),
                              "dim-label");
        break;
      case SearchRowKind::topResult: {
        const auto& media = model_->results()[item.index];
        const auto& counts = model_->playlistCounts();
        auto it = counts.find(media.id());
        // The card's play button holds its own copy of the item, so it plays what the card shows
        // even if the results have moved on.
        content = Gtk::make_managed<TopResultCard>(container_, media, userId, it == counts.end() ? 0 : it->second, texts,
                                                   [this, media] { play(media); });
        break;
      }
      case SearchRowKind::telegramOffer:
        content = telegramOffer();
        break;
      case SearchRowKind::genreChannels:
        // The row needs both the genre and the joins object that render() creates before it sets
        // the rows. If either is missing the frame stays empty.
        if (model_->genre() && parts_->genreJoins)
          content = buildGenreChannelsRow(*model_->genre(), parts_->genreEntries, *parts_->genreJoins, texts,
                                          model_->languageCode());
        break;
      default:
        break;
    }
    // Kinds without a case above, such as the thin progress strip, leave the frame empty.
    if (content) {
      box.pack_start(*content, true, true);
      box.show_all();
    }
  }, [this](std::size_t i) { return rowName(i); },
     [this](Gtk::Widget& row, std::size_t i) { return rowDescription(row, i); }));
  p.list->signalActivated().connect([this](std::size_t i) { activateRow(i); });
  p.list->signalNearEnd().connect([this] { model_->loadMore(); });
  // The header is part of the list and scrolls away with the rows instead of staying fixed above
  // them.
  p.list->setHeader(p.header);

  // The footer holds two blocks: the idle page, built once and then shown or hidden, and the state
  // block, emptied and filled anew on each render. The directory and the mood cards thus survive a
  // search.
  p.trailing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  p.idle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  p.recent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  p.idle->pack_start(*p.recent, false, false);
  // Mood cards: six genre shortcuts.
  auto* moodTitle = headingLabel("");
  moodTitle->set_name("search-moods-title");
  p.idle->pack_start(*moodTitle, false, false);
  p.moods = Gtk::make_managed<MoodCardGrid>([this](const std::string& genreId) { model_->selectGenre(genreId); });
  p.idle->pack_start(*p.moods, false, false);
  widgets::onLocalizationChanged(*p.idle, [this, moodTitle](const l10n::AppLocalizations&) {
    const std::string language = model_->languageCode();
    // The title goes into markup and has to be escaped, or a character such as an ampersand would
    // make it invalid.
    moodTitle->set_markup("<b>" + Glib::Markup::escape_text(genresAndMoodsTitle(language)) + "</b>");
    parts_->moodsDark = themeIsDark(theme::tokensFor(*this));
    parts_->moods->update(language, parts_->moodsDark);
  });
  // The directory works for an account. Without a user id the idle page has just the recent
  // searches and the moods.
  if (!userId.empty()) {
    directory::DirectoryViewArgs directoryArgs;
    directoryArgs.userId = userId;
    directoryArgs.topicRequests = args_.topicRequests;
    directoryArgs.onOpenChats = args_.onOpenChats;
    directoryArgs.membershipScope = args_.longLivedScope;
    directoryArgs.onSuggest = [this] { openSuggestionSheet(); };
    p.idle->pack_start(*Gtk::make_managed<directory::DirectoryView>(container_, directoryArgs), false, false);
  }
  p.stateBlock = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  p.trailing->pack_start(*p.idle, false, false);
  p.trailing->pack_start(*p.stateBlock, false, false);
  p.trailing->show_all();
  p.list->setFooter(p.trailing);

  p.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The side padding follows the width; set after the allocation, not inside it.
  p.scroller.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const int width = allocation.get_width();
    // Stops at an unchanged padding. Applying a padding leads to a new layout, and without this
    // test each allocation would queue another one.
    if (searchSidePadding(width) == padding_) return;
    // track_obj ties the idle call to the screen, so it is dropped if the screen is destroyed
    // before the main loop gets to it.
    Glib::signal_idle().connect_once(sigc::track_obj([this, width] { applyPadding(width); }, *this));
  });
  p.scroller.add(*p.list);
  // Result rows can be selected for the library's batch actions.
  library::MediaSelectionHostOptions hostOptions;
  hostOptions.items = [this] { return model_->results(); };
  hostOptions.onToggleFavorite = args_.onToggleFavorite;
  hostOptions.getAccessToken = p.accessToken;
  p.host = Gtk::make_managed<library::MediaSelectionHost>(container_, userId, std::move(hostOptions));
  p.host->setChild(p.scroller);
  // Tells the host which media item stands at a list position. Headings, chats, playlists and the
  // other kinds give nothing and so cannot be selected, and neither can a position past the end.
  p.host->attachList(*p.list, [this](std::size_t i) -> std::optional<library::MediaItem> {
    const auto& rows = parts_->rows->items();
    if (i >= rows.size()) return std::nullopt;
    const SearchRow& row = rows[i];
    if (row.kind != SearchRowKind::media && row.kind != SearchRowKind::topResult) return std::nullopt;
    return model_->results().at(row.index);
  });
  pack_start(*p.host, true, true);
  // Connected ahead of the default handler, so that returning true from onKey() ends the handling
  // of the key here.
  signal_key_press_event().connect(sigc::mem_fun(*this, &SearchScreen::onKey), false);

  // A new client configuration shows or hides the Telegram offer at once.
  configWatch_ = container_.listen(config::remoteConfigControllerProvider, [this](const auto&) { render(); });
  // Set before start() and restore(), so that changes they report are drawn.
  model_->onChanged = [this] { render(); };
  model_->start();
  model_->restore(args_.restoredQuery, args_.initialQuery);
  // show_all() also reveals parts that depend on the state, such as the scope row without a query.
  // The render() after it hides them again, so the two calls must stay in this order.
  show_all();
  render();
}

// Coroutines that were handed `alive_` see from the flag that the screen has gone. The model's
// callback is cleared because it captures this object, whose members are about to be destroyed.
SearchScreen::~SearchScreen() {
  *alive_ = false;
  model_->onChanged = nullptr;
}

Gtk::Entry& SearchScreen::field() { return parts_->field; }

// Stores the padding that it applies: the size handler compares against `padding_` to see whether
// a new width changes anything.
void SearchScreen::applyPadding(int width) {
  padding_ = searchSidePadding(width);
  // An 8-pixel gap opens the list; the design's list inset closes it.
  parts_->list->setPadding(8, padding_, static_cast<int>(theme::listBottomInset(0)), padding_);
}

// A callback from the caller decides alone if there is one. Otherwise the remote configuration
// does, where the feature counts as on unless it is disabled.
bool SearchScreen::telegramSearchEnabled() const {
  if (args_.telegramSearchEnabled) return args_.telegramSearchEnabled();
  return !container_.read(config::remoteConfigControllerProvider).isDisabled(config::RemoteFeature::telegramSearch);
}

library::MediaSelectionHost& SearchScreen::selectionHost() { return *parts_->host; }

// Brings the directory watch in line with the model's genre and returns whether there are channels
// to show. It runs on each render, before the layout, which takes the answer as an input.
bool SearchScreen::watchGenreChannels() {
  auto& p = *parts_;
  const auto& genre = model_->genre();
  if (!genre) {
    p.genreKey.reset();
    p.genreWatch = state::Subscription();
    p.genreEntries.clear();
    return false;
  }
  // The directory's first page of the genre, with no topic, language or region.
  directory::DirectoryPageKey key;
  // The locale is part of the key, so a change of language also leads to another page and a new
  // watch.
  key.locale = widgets::localizationsFor(*this).localeName();
  key.genre = genre->id;
  // render() calls this method and the watch calls render(), so a subscription is made only for a
  // new key; otherwise each render would subscribe again.
  if (!p.genreKey || !(*p.genreKey == key)) {
    p.genreKey = key;
    p.genreWatch = container_.listen(directory::directoryEntriesProvider(key), [this](const auto&) { render(); });
  }
  p.genreEntries.clear();
  // While the page has no value the entries stay empty and the channel row is left out. The watch
  // renders again once the page changes.
  if (const auto* page = container_.read(directory::directoryEntriesProvider(key)).valueOrNull()) {
    for (std::size_t i = 0; i < page->items.size() && i < kGenreChannelLimit; ++i) p.genreEntries.push_back(page->items[i]);
  }
  return !p.genreEntries.empty();
}

// Redraws the channel row alone after a join has changed its state. That state is kept in
// GenreChannelJoins and not in the row, so the rows themselves do not need a new layout.
void SearchScreen::refreshGenreChannels() {
  auto& rows = *parts_->rows;
  for (std::size_t i = 0; i < rows.items().size(); ++i) {
    // Writes the row back unchanged; the update is what makes the list bind it again.
    if (rows.itemAt(i).kind == SearchRowKind::genreChannels) rows.update(i, rows.itemAt(i));
  }
}

void SearchScreen::openSuggestionSheet() {
  const auto& texts = widgets::localizationsFor(*this);
  // The send finishes, and its snack bar shows, on the longer-lived scope.
  engagement::FeedbackSheetHost host{container_, args_.longLivedScope ? *args_.longLivedScope : tasks_};
  // The sheet runs on the screen's own tasks and goes with them. Its outcome is not needed here,
  // hence the empty handler.
  async::spawn(tasks_, engagement::showFeedbackSheet(*this, host, "directory_suggestion", texts.directorySuggestHint()),
               [](async::Outcome<bool>) {});
}

// Handles Escape without modifiers and lets other keys pass. The model gets the first chance to
// react; if it has nothing to do, the window's focus is cleared. Either way the key counts as
// handled.
bool SearchScreen::onKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
  if (!model_->handleEscape()) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  }
  return true;
}

// Redraws the whole screen from the model. The order matters: snapshots and genre entries feed the
// layout, and the joins object has to exist before the rows are set, because binding the channel
// row reads it.
void SearchScreen::render() {
  // The localization callback of the header can call this before the constructor has made the
  // list; there is nothing to draw into yet.
  if (!parts_->list) return;
  // Chat and playlist rows hold positions in these two snapshots, and later callbacks read them
  // too, so they are taken in the same pass as the layout.
  chats_ = model_->matchingChats();
  playlists_ = model_->matchingPlaylists();
  const bool genreChannels = watchGenreChannels();
  layout_ = searchLayout(*model_, telegramSearchEnabled(), genreChannels);
  const bool rowShown = std::any_of(layout_.rows.begin(), layout_.rows.end(),
                                    [](const SearchRow& row) { return row.kind == SearchRowKind::genreChannels; });
  // The row's joins live while it stays on screen; shown again, it starts empty.
  if (!rowShown) {
    parts_->genreJoins.reset();
  } else if (!parts_->genreJoins) {
    GenreChannelJoinPorts ports;
    // The consent question may outlast the screen; `alive_` lets that flow find out before it
    // touches the widget.
    ports.ensureConsent = [this] { return directory::ensureDirectoryJoinConsent(container_, *this, alive_); };
    ports.accessToken = parts_->accessToken;
    // The join captures the container and not the screen, so a join under way holds no pointer to
    // this widget.
    auto* c = &container_;
    ports.join = [c](std::string token, std::string entryId) {
      return joinGenreChannel(c, std::move(token), std::move(entryId));
    };
    parts_->genreJoins = std::make_unique<GenreChannelJoins>(std::move(ports));
    parts_->genreJoins->onChanged = [this] { refreshGenreChannels(); };
  }
  renderHeader();
  renderRows();
  // The selection host is created late in the constructor, so an early render has none. It is
  // rebuilt after the rows, since it maps list positions to items through them.
  if (parts_->host) parts_->host->rebuild();
  renderTrailing();
  const bool dark = themeIsDark(theme::tokensFor(*this));
  if (dark != parts_->moodsDark) {
    parts_->moodsDark = dark;
    parts_->moods->update(model_->languageCode(), dark);
  }
}

void SearchScreen::renderHeader() {
  auto& p = *parts_;
  // Written only when the texts differ. While the user types they are equal, and setting the text
  // anyway would move the cursor.
  if (p.field.get_text() != model_->text()) {
    p.syncingField = true;
    p.field.set_text(model_->text());
    p.syncingField = false;
  }
  p.field.set_icon_from_icon_name(model_->text().empty() ? "" : "edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  const auto& texts = widgets::localizationsFor(*this);
  p.field.set_icon_tooltip_text(texts.clearSearch(), Gtk::ENTRY_ICON_SECONDARY);

  clearBox(p.genreChip);
  if (const auto& genre = model_->genre()) {
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    chip->set_name("search-genre-chip");
    chip->get_style_context()->add_class("corvanta-chip");
    chip->pack_start(*Gtk::make_managed<Gtk::Image>("corvanta-flame-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
    auto* title = Gtk::make_managed<Gtk::Label>();
    // Genre titles may hold characters that mean something in markup, such as the ampersand in
    // R&B, so the title is escaped before it is made bold.
    title->set_markup("<b>" + Glib::Markup::escape_text(genre->localizedTitle(model_->languageCode())) + "</b>");
    chip->pack_start(*title, false, false);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_image_from_icon_name("window-close-symbolic");
    close->set_relief(Gtk::RELIEF_NONE);
    close->set_tooltip_text(texts.clearFilter());
    close->signal_clicked().connect([this] { model_->clearGenre(); });
    chip->pack_start(*close, false, false);
    p.genreChip.pack_start(*chip, false, false);
    p.genreChip.show_all();
  }

  clearBox(p.suggestions);
  const auto suggestions = model_->suggestions();
  for (const auto& text : suggestions) {
    const auto& history = model_->history();
    const auto& artists = model_->artistNames();
    // The icon shows where a suggestion comes from, with the history tested first: a text that is
    // both an earlier search and an artist's name gets the history icon. What is in neither list
    // gets the icon of the chats scope.
    const char* icon = std::find(history.begin(), history.end(), text) != history.end() ? "document-open-recent-symbolic"
                       : std::find(artists.begin(), artists.end(), text) != artists.end() ? "avatar-default-symbolic"
                                                                                           : "user-available-symbolic";
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("search-suggestion");
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(-1, 48);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), false, false);
    auto* label = Gtk::make_managed<Gtk::Label>();
    // A chat title of the other direction still starts at the panel's start side.
    widgets::setTextInOwnDirection(*label, text);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_xalign(0);
    row->pack_start(*label, true, true);
    button->add(*row);
    // The text is captured by value, as the local list of suggestions ends with this method while
    // the button lives on.
    button->signal_clicked().connect([this, text] { model_->selectSuggestion(text); });
    p.suggestions.pack_start(*button, false, false);
  }
  p.suggestions.show_all();
  p.suggestionsRevealer.set_reveal_child(!suggestions.empty());

  // Scopes narrow a search, so their chips stay hidden until there is a query.
  p.scopeRow.set_visible(!model_->query().empty());
  p.syncingChips = true;
  // The active chip is the one whose position equals the scope's numeric value: for value 2 the
  // third chip goes on and the others go off.
  for (std::size_t i = 0; i < p.scopeChips.size(); ++i)
    p.scopeChips[i]->set_active(static_cast<std::size_t>(model_->scope()) == i);
  p.syncingChips = false;
}

void SearchScreen::renderRows() {
  auto& model = *parts_->rows;
  const auto& old = model.items();
  const auto& rows = layout_.rows;
  // Paging only adds rows at the end: keep the earlier ones bound as they are.
  const bool prefix = !old.empty() && old.size() < rows.size() && std::equal(old.begin(), old.end(), rows.begin());
  // With 20 rows on screen and 45 in the layout, of which the first 20 are equal, rows 20 to 44
  // are appended. The new layout must be longer: one of the same length goes to reset(), even if
  // its rows are equal.
  if (prefix) {
    model.append(std::vector<SearchRow>(rows.begin() + static_cast<std::ptrdiff_t>(old.size()), rows.end()));
  } else {
    model.reset(rows);
  }
  // The count's thin strip on top is no place for the keyboard to arrive at, with no room for its
  // ring: the list is entered at the row under it (the count is read with the section's heading).
  widgets::VirtualList& list = *parts_->list;
  // Moves the cursor only while the list is not focused and the cursor is still unset or at row 0,
  // so a position the user has reached is kept. During loading the strip stays the entry point, as
  // it then announces the loading.
  if (!list.has_focus() && rows.size() > 1 && rows.front().kind == SearchRowKind::progress && !model_->loading() &&
      list.cursor().value_or(0) == 0)
    list.setCursor(1, false);
}

// Builds the recent searches anew: a heading with a clear button, then a rail of chips. With an
// empty history the box stays empty and the idle page begins with the moods.
void SearchScreen::renderRecent() {
  auto& box = *parts_->recent;
  clearBox(box);
  const auto& history = model_->history();
  if (history.empty()) return;
  const auto& texts = widgets::localizationsFor(*this);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  head->pack_start(*searchLabel(texts.searchRecent(), "title"), true, true);
  auto* clear = Gtk::make_managed<Gtk::Button>(texts.clearSearchHistory());
  clear->set_relief(Gtk::RELIEF_NONE);
  clear->signal_clicked().connect([this] { model_->clearHistory(); });
  head->pack_end(*clear, false, false);
  box.pack_start(*head, false, false);
  auto* rail = Gtk::make_managed<widgets::ChipRail>();
  for (const auto& entry : history) {
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    chip->get_style_context()->add_class("corvanta-chip");
    auto* use = Gtk::make_managed<Gtk::Button>();
    use->set_relief(Gtk::RELIEF_NONE);
    use->set_image_from_icon_name("document-open-recent-symbolic");
    use->set_always_show_image(true);
    use->set_label(isolate(entry));
    // The entry is copied into both handlers. They run long after the loop, and removing an entry
    // changes the very history that the loop variable refers to.
    use->signal_clicked().connect([this, entry] { model_->useHistory(entry); });
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_image_from_icon_name("window-close-symbolic");
    remove->signal_clicked().connect([this, entry] { model_->removeHistory(entry); });
    chip->pack_start(*use, false, false);
    chip->pack_start(*remove, false, false);
    rail->addChip(*chip);
  }
  box.pack_start(*rail, false, false);
  box.show_all();
}

// Fills the space under the rows according to the layout's one trailing state: the idle page, a
// loading skeleton, an error, an empty result, or the end of a list of results.
void SearchScreen::renderTrailing() {
  auto& p = *parts_;
  const auto& texts = widgets::localizationsFor(*this);
  p.idle->set_visible(layout_.trailing == SearchTrailing::idle);
  // The recent searches are redrawn only while the idle page is shown; leaving a search renders
  // again and picks up new entries then.
  if (layout_.trailing == SearchTrailing::idle) renderRecent();
  clearBox(*p.stateBlock);
  // Puts the general name back first, so that the block does not keep the name of an earlier
  // loading, error or empty state.
  p.stateBlock->set_name("search-state");
  auto& block = *p.stateBlock;
  switch (layout_.trailing) {
    case SearchTrailing::idle:
      break;
    case SearchTrailing::loading: {
      block.set_name("search-loading-state");
      auto* skeleton = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
      for (int i = 0; i < 5; ++i) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        row->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(44, 44), false, false);
        auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        // Alternates the line widths so that the skeleton looks like text: rows 0, 2 and 4 get 220
        // and 132 pixels, rows 1 and 3 get 168 and 184.
        lines->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(i % 2 ? 168 : 220, 14), false, false);
        lines->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(i % 2 ? 184 : 132, 11), false, false);
        row->pack_start(*lines, false, false);
        skeleton->pack_start(*row, false, false);
      }
      // One announcement for the whole block; the placeholders themselves say nothing.
      widgets::setAccessibleName(*skeleton, texts.loadingContent());
      widgets::setLiveRegion(*skeleton);
      block.pack_start(*skeleton, false, false);
      break;
    }
    case SearchTrailing::error: {
      block.set_name("search-error-state");
      block.pack_start(*Gtk::make_managed<library::ChatsErrorState>(
                           library::libraryErrorMessage(*this, container_, model_->error()), [this] { model_->retry(); },
                           std::nullopt, model_->error()),
                       false, false);
      break;
    }
    case SearchTrailing::empty: {
      block.set_name("search-empty-state");
      library::ChatsEmptyState::Content empty;
      empty.icon = "corvanta-search-off-symbolic";
      empty.title = texts.searchNoResults();
      empty.text = texts.searchNoResultsBody();
      auto* emptyBlock = Gtk::make_managed<library::ChatsEmptyState>(std::move(empty));
      // Joins title and body into one name, so that the live region reads both in a single
      // announcement.
      widgets::setAccessibleName(*emptyBlock, texts.searchNoResults() + ". " + texts.searchNoResultsBody());
      widgets::setLiveRegion(*emptyBlock);
      block.pack_start(*emptyBlock, false, false);
      if (layout_.emptyClearFilter) {
        auto* clear = iconTextButton("search-clear-filter", "edit-clear-all-symbolic", texts.clearFilter());
        clear->get_style_context()->add_class("text");
        clear->set_halign(Gtk::ALIGN_CENTER);
        clear->signal_clicked().connect([this] { model_->clearGenre(); });
        block.pack_start(*clear, false, false);
      }
      if (layout_.emptyActions) {
        Gtk::Button* action = nullptr;
        // If the other kind has matches, the button switches to it: from music to video, and from
        // any other scope to music. If not, it clears the search instead.
        if (model_->otherKindHasResults()) {
          const bool toVideo = model_->scope() == SearchScope::music;
          action = iconTextButton("search-try-other-kind", toVideo ? "camera-video-symbolic" : "audio-x-generic-symbolic",
                                  toVideo ? texts.searchTryVideo() : texts.searchTryMusic());
          action->signal_clicked().connect(
              [this, toVideo] { model_->setScope(toVideo ? SearchScope::video : SearchScope::music); });
        } else {
          action = iconTextButton("search-browse-discover", "find-location-symbolic", texts.searchBrowseDiscover());
          action->signal_clicked().connect([this] { model_->clearSearch(); });
        }
        action->get_style_context()->add_class("chip");
        action->set_halign(Gtk::ALIGN_CENTER);
        block.pack_start(*action, false, false);
      }
      if (layout_.offerInEmpty) block.pack_start(*telegramOffer(), false, false);
      break;
    }
    case SearchTrailing::content:
      // A failed page takes precedence over one still loading, so the retry button and the
      // placeholders never show together. If neither applies, no paging element is added.
      if (model_->loadMoreFailed()) {
        auto* retry = iconTextButton("search-load-more-retry", "view-refresh-symbolic", texts.loadMoreFailed());
        retry->get_style_context()->add_class("text");
        retry->set_halign(Gtk::ALIGN_CENTER);
        retry->signal_clicked().connect([this] { model_->retryLoadMore(); });
        block.pack_start(*retry, false, false);
      } else if (model_->loadingMore()) {
        for (int i = 0; i < 2; ++i) block.pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(std::nullopt, 44), false, false);
      }
      // The layout decides where the offer stands: as a row of its own, inside the empty state, or
      // here under the results.
      if (layout_.offerBelowMedia) block.pack_start(*telegramOffer(), false, false);
      break;
  }
  // Called on the state block and not on the whole footer, which would bring the hidden idle page
  // back.
  block.show_all();
}

// Builds a new panel on each call, for use as a row or inside the trailing block. It shows a hint
// before the Telegram search, an error with a retry button after a failure, and just a message,
// without a button, once a search has finished.
Gtk::Widget* SearchScreen::telegramOffer() {
  const auto& texts = widgets::localizationsFor(*this);
  // Message and button side by side where there is room for both at the user's text size.
  const bool beside = !model_->telegramSearched() && get_allocated_width() >= 560 && theme::textScaleFactor() * 14 <= 20;
  // Side by side needs a button to show, a width of at least 560 and a text scale up to about
  // 1.43, since 14 times 1.43 is about 20. An allocation still missing counts as narrow, so the
  // panel is stacked then.
  auto* panel = Gtk::make_managed<Gtk::Box>(beside ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, beside ? 16 : 8);
  panel->set_name("search-telegram-offer");
  account_data::applyOwnStyle(*panel, "box { background-color: " + theme::cssColor(theme::tokensFor(*this).telegramContainer()) +
                                "; border-radius: 16px; padding: 12px; }");
  // Room above and below only: the panel's colour keeps the page's side margin, as the results'
  // cards do (a border width would draw the panel 12 further in on each side).
  panel->set_margin_top(12);
  panel->set_margin_bottom(12);
  const std::string message = model_->telegramFailed()   ? texts.searchInTelegramFailed()
                              : model_->telegramSearched() ? texts.searchInTelegramEmpty()
                                                           : texts.searchInTelegramHint();
  auto* label = searchLabel(message);
  label->set_lines(3);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_valign(Gtk::ALIGN_CENTER);
  panel->pack_start(*label, beside, beside);
  if (!model_->telegramSearched()) {
    auto* button = Gtk::make_managed<Gtk::Button>(model_->telegramSearching() ? texts.loadingContent()
                                                  : model_->telegramFailed()  ? texts.retry()
                                                                              : texts.searchInTelegram());
    button->set_name("search-telegram-button");
    button->set_image_from_icon_name(model_->telegramFailed() ? "view-refresh-symbolic" : "find-location-symbolic");
    button->set_always_show_image(true);
    // Disabled while a search runs, so that a second click cannot start another one; the label
    // says that it is loading.
    button->set_sensitive(!model_->telegramSearching());
    button->set_halign(Gtk::ALIGN_START);
    button->set_valign(Gtk::ALIGN_CENTER);
    if (model_->telegramSearching()) {
      button->get_style_context()->add_class("tonal");
    } else {
      // Filled, in the Telegram colours: the action goes to Telegram.
      const auto& tokens = theme::tokensFor(*this);
      button->get_style_context()->add_class("filled");
      account_data::applyOwnStyle(*button, "button { background-color: " + theme::cssColor(tokens.telegram) +
                                               "; color: " + theme::cssColor(tokens.onTelegram) + "; }");
    }
    button->signal_clicked().connect([this] { model_->searchTelegram(); });
    panel->pack_start(*button, false, false);
  }
  panel->show_all();
  return panel;
}

// What a reader hears for a row, as the row shows it.
std::string SearchScreen::rowName(std::size_t index) const {
  // A position past the end gives an empty name instead of an error.
  if (index >= parts_->rows->count()) return {};
  const SearchRow& item = parts_->rows->itemAt(index);
  const auto& texts = widgets::localizationsFor(*this);
  const std::string locale = texts.localeName();
  switch (item.kind) {
    case SearchRowKind::media:
      // The indexes come from the last render, while the results belong to the model and may have
      // become shorter since, so the index is tested before use. Chats and playlists are treated
      // the same way below.
      return item.index < model_->results().size() ? library::mediaTileTitle(model_->results()[item.index], texts) : "";
    case SearchRowKind::topResult:
      if (item.index >= model_->results().size()) return {};
      return localization::joinFacts({texts.searchTopResult(), library::mediaTileTitle(model_->results()[item.index], texts)},
                                     locale);
    case SearchRowKind::heading:
      return static_cast<SearchHeadingKind>(item.index) == SearchHeadingKind::chats ? texts.chats()
                                                                                    : texts.collectionPlaylists();
    case SearchRowKind::chat:
      return item.index < chats_.size() ? chats_[item.index]->title() : "";
    case SearchRowKind::playlist:
      return item.index < playlists_.size() ? playlists_[item.index].name() : "";
    case SearchRowKind::mediaHeading:
      return localization::joinFacts(
          {texts.searchMediaSection(), texts.searchResultCount(static_cast<std::int64_t>(model_->results().size()))},
          locale);
    case SearchRowKind::progress:
      // The strip has no text on screen; to a reader it says that results are loading or,
      // afterwards, how many there are.
      return model_->loading() ? texts.loadingContent()
                               : texts.searchResultCount(static_cast<std::int64_t>(model_->results().size()));
    case SearchRowKind::closeMatches:
      return item.index == 0 ? texts.searchOnlyCloseMatches(isolate(model_->query())) : texts.searchCloseMatches();
    case SearchRowKind::telegramOffer:
      return model_->telegramFailed()     ? texts.searchInTelegramFailed()
             : model_->telegramSearched() ? texts.searchInTelegramEmpty()
                                          : texts.searchInTelegramHint();
    default:
      return {};
  }
}

// The lines a row shows under its title, read after its name: those its content gives a reader.
std::string SearchScreen::rowDescription(Gtk::Widget& row, std::size_t index) const {
  if (index >= parts_->rows->count()) return {};
  auto* frame = dynamic_cast<Gtk::Box*>(&row);
  const std::vector<Gtk::Widget*> children = frame ? frame->get_children() : std::vector<Gtk::Widget*>{};
  // A frame that is not bound yet, or that was left without content, has nothing to describe.
  if (children.empty()) return {};
  switch (parts_->rows->itemAt(index).kind) {
    case SearchRowKind::topResult:
      if (auto* card = dynamic_cast<TopResultCard*>(children.front()))
        return card->spokenLines(widgets::localizationsFor(*this).localeName());
      return {};
    case SearchRowKind::media:
    case SearchRowKind::chat:
    case SearchRowKind::playlist: {
      // For these kinds the description is read from the accessible object of the frame's first
      // child. It can be null, which becomes an empty text.
      const char* description = atk_object_get_description(gtk_widget_get_accessible(children.front()->gobj()));
      return description ? description : "";
    }
    default:
      return {};
  }
}

// Acts on the row the user activates: opens a chat or playlist, plays media, or starts the
// Telegram search. Headings, the progress strip and the remaining kinds do nothing. The index must
// be a current row position.
void SearchScreen::activateRow(std::size_t index) {
  const SearchRow& row = parts_->rows->itemAt(index);
  switch (row.kind) {
    case SearchRowKind::chat:
      if (args_.onOpenChat) args_.onOpenChat(*chats_.at(row.index));
      break;
    case SearchRowKind::playlist:
      if (args_.onOpenPlaylist) args_.onOpenPlaylist(playlists_.at(row.index));
      break;
    case SearchRowKind::media:
    case SearchRowKind::topResult:
      play(model_->results().at(row.index));
      break;
    case SearchRowKind::telegramOffer:
      model_->searchTelegram();
      break;
    default:
      break;
  }
}

// The queue holds the results of the item's kind in the order shown. With a song, a video and
// another song as results, playing either song queues the two songs.
std::vector<library::MediaItem> SearchScreen::queueFor(const library::MediaItem& item) const {
  std::vector<library::MediaItem> queue;
  for (const auto& result : model_->results()) {
    if (result.kind() == item.kind()) queue.push_back(result);
  }
  return queue;
}

// Turns a search into the stored form of a shelf. The kind is set only for a scope that stands for
// one media kind; for the others the field stays unset and does not narrow the shelf.
telegram_sources::ShelfQuery shelfQueryOf(const std::string& query, SearchScope scope) {
  telegram_sources::ShelfQuery::Fields fields;
  fields.query = query;
  if (auto kind = kindOfScope(scope)) fields.kind = std::string(library::mediaKindName(*kind));
  fields.sort = "recent";
  return telegram_sources::ShelfQuery(fields);
}

void SearchScreen::shelfThisSearch() { async::spawn(tasks_, saveSearchFlow(this)); }

// Asks for a name, with the query as the suggestion, saves the shelf and reports the outcome in
// one message. A cancelled dialog, an empty name or a missing save handler ends it silently.
async::Task<void> SearchScreen::saveSearchFlow(SearchScreen* self) {
  // The shelf saves what was searched when the button was pressed, whatever the field holds after.
  const std::string query = self->model_->query();
  const SearchScope scope = self->model_->scope();
  auto name = co_await askShelfName(*self, query);
  // A screen gone meanwhile took this task with it; the name may still be blank.
  if (!name || name->empty() || !self->args_.saveShelf) co_return;
  // The exception is kept instead of being reported in the catch block, so success and failure
  // share the single message at the end.
  std::exception_ptr failure;
  try {
    co_await self->args_.saveShelf(*name, shelfQueryOf(query, scope));
  } catch (...) {
    failure = std::current_exception();
  }
  // The localizations are read after the wait: the language may have changed.
  const auto& texts = widgets::localizationsFor(*self);
  widgets::MessengerRef::of(*self).show(failure ? library::libraryErrorMessage(*self, self->container_, failure)
                                                : texts.shelfSearchSaved());
}

// Without a play handler nothing happens. The handler gets the item together with its queue, so
// that playback can go on to the next result.
void SearchScreen::play(const library::MediaItem& item) {
  if (args_.onPlay) args_.onPlay(item, queueFor(item));
}

void SearchScreen::toggleFavorite(const library::MediaItem& item) {
  async::spawn(tasks_, favoriteFlow(this, item));
}

// Waits for the host to store the change and only then marks the result, so a failure leaves the
// list as it was. The item is taken by value because it has to outlast the wait.
// args_.onToggleFavorite must be set.
async::Task<void> SearchScreen::favoriteFlow(SearchScreen* self, library::MediaItem item) {
  try {
    co_await self->args_.onToggleFavorite(item);
  } catch (...) {
    co_return;  // the shell reports its own failure
  }
  // Sets the opposite of what the item held when it was clicked: an item that was no favourite
  // becomes one.
  self->model_->setResultFavorite(item.id(), !item.isFavorite());
}

}  // namespace corvanta::search

namespace corvanta::search {

namespace {

async::Task<std::vector<library::MediaItem>> searchLibrary(state::ProviderContainer* container, std::string userId,
                                                          SearchRequest request) {
  // Keeps the account's library alive while the page is in flight.
  const auto& provider = library::libraryControllerProvider(userId);
  // The listener does nothing; it is the subscription that counts, and it lasts until this
  // coroutine ends.
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  library::MediaQuery query;
  query.kind = request.kind;
  query.query = request.query;
  query.limit = SearchScreenState::kPageSize;
  // Paging goes by offset: the model asks for the next page by passing on how far it has come,
  // with the page size fixed above.
  query.offset = request.offset;
  // The genre travels only in the expanded query text: the media search has no genre of its own.
  co_return co_await container->controller(provider).searchMedia(query);
}

// Loads the artists of the account's library and reduces them to their names, which the model uses
// for suggestions.
async::Task<std::vector<std::string>> libraryArtistNames(state::ProviderContainer* container, std::string userId) {
  const auto& provider = library::libraryControllerProvider(userId);
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  auto artists = co_await container->controller(provider).listArtists(200);
  std::vector<std::string> names;
  for (const auto& artist : artists) names.push_back(artist.name);
  co_return names;
}

async::Task<std::vector<library::MediaItem>> libraryTelegramSearch(state::ProviderContainer* container,
                                                                   std::string userId, std::string query) {
  const auto& provider = library::libraryControllerProvider(userId);
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  // The search is awaited here instead of its task being handed back, so `keep` stays in scope
  // until the result has arrived.
  co_return co_await container->controller(provider).searchTelegram(std::move(query));
}

async::Task<std::map<std::string, std::int64_t>> playlistMembershipCounts(state::ProviderContainer* container,
                                                                          std::string token,
                                                                          std::vector<std::string> ids) {
  auto repository = container->read(playlists::playlistsRepositoryProvider);
  co_return co_await repository->membershipCounts(std::move(token), std::move(ids));
}

// Saves the search as a source group whose content is a query rather than a fixed set of chats.
// This is the default way to save when the caller of buildSearchTab gives no other.
async::Task<void> saveSearchShelf(state::ProviderContainer* container, std::string userId, std::string name,
                                  telegram_sources::ShelfQuery query) {
  const auto& provider = library::libraryControllerProvider(userId);
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  co_await container->controller(provider).createSourceGroup({}, std::move(name), telegram_sources::ShelfContent::query,
                                                            std::move(query));
}

}  // namespace

// Creates the screen with its connections to the library, the playlists, the history and
// telemetry. The closures hold a bare pointer to the container, which must therefore outlive the
// screen. The screen is managed, so the container it is packed into owns it.
SearchScreen* buildSearchTab(state::ProviderContainer& container, const std::string& userId, SearchScreenArgs args) {
  auto* c = &container;
  SearchPorts ports;
  ports.userId = userId;
  // The port is a plain lambda that calls a coroutine function with copies. Were the lambda itself
  // a coroutine, it would reach its captures through the closure, which may be gone after the
  // first wait.
  ports.onSearch = [c, userId](SearchRequest request) { return searchLibrary(c, userId, std::move(request)); };
  ports.loadArtistNames = [c, userId] { return libraryArtistNames(c, userId); };
  ports.searchTelegram = [c, userId](std::string query) { return libraryTelegramSearch(c, userId, std::move(query)); };
  // The token source is read on each call, so a token is not held from the time the screen was
  // built.
  ports.accessToken = [c] { return c->read(network::accessTokenSourceProvider)(); };
  ports.membershipCounts = [c](std::string token, std::vector<std::string> ids) {
    return playlistMembershipCounts(c, std::move(token), std::move(ids));
  };
  ports.receiveMessageLink = [c](const std::string& link) {
    c->controller(navigation::incomingLinkControllerProvider).receive(link);
  };
  // Reports two numbers, the result count and the time, and not the text of the query.
  ports.reportSearchPerformed = [c](std::int64_t results, std::int64_t ms) {
    c->read(telemetry::telemetryProvider)->track("search_performed", {{"results", results}, {"ms", ms}});
  };
  ports.history = container.read(searchHistoryStoreProvider);
  // A way of saving passed in by the caller takes precedence; this fills the gap, so the bookmark
  // button can save on a screen built here.
  if (!args.saveShelf) {
    args.saveShelf = [c, userId](std::string name, telegram_sources::ShelfQuery query) {
      return saveSearchShelf(c, userId, std::move(name), std::move(query));
    };
  }
  auto* screen = Gtk::make_managed<SearchScreen>(container, std::move(ports), std::move(args));
  widgets::bindWatch(*screen, container, library::libraryControllerProvider(userId),
                     [screen](const state::AsyncValue<library::LibraryState>& value) {
                       const auto* state = value.valueOrNull();
                       // While the library has no value the model keeps what it had. Otherwise it
                       // gets a copy of its own, independent of the state held by the provider.
                       if (state) screen->model().setLibrary(std::make_shared<library::LibraryState>(*state));
                     });
  widgets::bindWatch(*screen, container, playlists::playlistsControllerProvider,
                     [screen](const state::AsyncValue<std::vector<playlists::Playlist>>& value) {
                       // The same rule for playlists: no value leaves the earlier list in place,
                       // so a reload does not empty the matches.
                       if (const auto* list = value.valueOrNull()) screen->model().setPlaylists(*list);
                     });
  return screen;
}

}  // namespace corvanta::search
