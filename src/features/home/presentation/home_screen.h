#pragma once

// The Home tab: one scrolling page with a header, the lead card that fits the state of playback
// and of the library, the channel-radio status card, the invitations, the account's shelves in the
// order of its Home layout, and a footer of account cards. Shelves are built
// lazily (each starts as a placeholder of a shelf's height and is built once it comes within one
// viewport of the visible area, then kept), keyed by the shelf key so that a reorder moves them
// with their state. Only shelves built before the first frame play their entrance.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/home/domain/home_layout.h"
#include "features/home/domain/home_page_rules.h"
#include "features/home/presentation/media_shelf.h"
#include "features/playlists/domain/playlist.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace Gtk {
class Button;
class Label;
class ScrolledWindow;
}  // namespace Gtk
namespace corvanta::home {
class HomeGreetingRow;
class HomeLastMonthCard;
class HomePickerInvite;
}  // namespace corvanta::home
namespace corvanta::widgets {
class ModalRoute;
class PullToRefresh;
}  // namespace corvanta::widgets

namespace corvanta::home {

// The shell's operations behind the screen.
struct HomeScreenCallbacks {
  std::function<void(std::optional<std::string> month)> onOpenMonthRecap{};
  // A notification's chat, by id and title.
  std::function<void(std::int64_t chatId, const std::string& title)> onOpenInboxChat{};
  // A product target ("request", "roadmap", "release_note", "support", "help", "product_hub").
  std::function<void(Gtk::Widget& context, const std::string& target, std::optional<std::string> id,
                     bool rootNavigator)>
      onOpenTarget{};
  std::function<void()> onOpenPlayer{};
  std::function<void()> onOpenDownloads{};
  std::function<void()> onOpenChats{};
  std::function<void()> onDiscoverChannels{};
  std::function<void()> onCustomize{};
  ShelfPlay onPlayShelf{};
  std::function<void(library::MediaKind kind)> onShuffleLibrary{};
  std::function<void()> onShuffleChannels{};
  std::function<void(std::string shelfKey, library::MediaKind kind)> onOpenShelfList{};
  std::function<void(library::MediaKind kind)> onOpenRecent{};
  std::function<void(library::MediaKind kind)> onOpenFavorites{};
  std::function<void(std::string title, std::vector<std::int64_t> chatIds, library::MediaKind kind)>
      onOpenMediaList{};
  std::function<void(std::string category, library::MediaKind kind)> onOpenCategory{};
  std::function<void(library::MediaKind kind, std::optional<time::DateTime> seenAt)> onOpenNewFromChannels{};
  std::function<void(telegram_sources::TelegramSourceGroup group)> onOpenSavedSearch{};
  std::function<void(std::string shelfKey)> onOpenPlaylistShelf{};
  std::function<void(playlists::Playlist playlist)> onOpenPlaylist{};
  std::function<void(playlists::PlaylistType type)> onOpenPlaylists{};
  std::function<void(playlists::Playlist playlist)> onPlayPlaylist{};
  std::function<void(std::vector<std::int64_t> chatIds, library::MediaKind kind)> onPlayFolder{};
  // The Search tab on its music topic.
  std::function<void()> onOpenSearchMusic{};
  // Plays an item within a list and finishes when playing has started (the first result's play).
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> items,
                                  playback::ShelfPlayOptions options)>
      onPlayQueue{};
};

struct HomeAccount {
  std::string userId;
  std::string firstName;
  std::int64_t telegramId = 0;
};

// Everything a shelf's body needs besides the shelf.
struct HomeShelfContext {
  state::ProviderContainer& container;
  // The screen, for its language.
  const Gtk::Widget& screen;
  const HomeAccount& account;
  const HomeScreenCallbacks& callbacks;
  // The account's source groups by id (empty while unknown).
  const std::map<std::string, telegram_sources::TelegramSourceGroup>& groups;
};

// What Home asks of the pieces that come from elsewhere: the view of one shelf (none hides it),
// the shelf menu behind a long press, the channel selection sheet, the item playing now and the
// first-run chat picker. Tests and the finished pieces override them.
struct HomeScreenParts {
  std::function<Gtk::Widget*(HomeShelfContext& context, const HomeShelf& shelf)> shelfBody{};
  std::function<void(Gtk::Widget& context, state::ProviderContainer& container, const std::string& userId,
                     const HomeShelf& shelf, std::function<void()> onCustomize)>
      manageShelf{};
  std::function<Gtk::Widget*(widgets::ModalRoute& route, state::ProviderContainer& container,
                             const std::string& userId)>
      channelSelectionSheet{};
  // Calls `onChange` whenever another item (or none) becomes current, for as long as the
  // subscription lives; none: nothing ever plays.
  std::function<state::Subscription(state::ProviderContainer& container,
                                    std::function<void(std::optional<library::MediaItem>)> onChange)>
      watchCurrentItem{};
  // The full-screen chat picker of the first run; `close` pops it. None: no picker opens.
  std::function<Gtk::Widget*(state::ProviderContainer& container, const std::string& userId,
                             std::vector<telegram_sources::TelegramChatSummary> chats,
                             std::vector<std::int64_t> discoveryChatIds, std::function<void()> close)>
      firstRunPicker{};
};
extern const state::Provider<HomeScreenParts> homeScreenPartsProvider;

// The view of one enabled shelf, chosen by its key: the provider that fills it, its title and its
// see-all, play-all, retry and load-more actions. None (a personal shelf whose group is gone)
// draws nothing.
Gtk::Widget* homeShelfBody(HomeShelfContext& context, const HomeShelf& shelf);

// Moves the account's new-since-your-last-visit mark to now: stored, re-read by the shelves, then
// pushed to the account's settings for its other devices.
async::Task<void> markHomeNewSeen(state::ProviderContainer& container, std::string accountId);

// The bodies with their own rules: the channel news (sources, drop tile, see-all moves the mark),
// Saved Messages with the day's capsule, and a shelf of merged playlists.
Gtk::Widget* newFromChannelsShelf(HomeShelfContext& context, library::MediaKind kind, const std::string& title);
Gtk::Widget* savedShelf(HomeShelfContext& context, library::MediaKind kind, const std::string& title);
Gtk::Widget* playlistShelf(HomeShelfContext& context, const std::string& shelfKey, MediaShelfOptions options);

// Invalidates the account's recent plays, the playlists, the Home layout and the partner invites
// (in that order), then refreshes the library with a scan; fails as that refresh fails.
async::Task<void> refreshHome(state::ProviderContainer& container, std::string userId);

// The channel-radio card: the channel count, the radar's or the scan's state, the radio and the
// channel selection menu.
class HomeStatusCards : public Gtk::Box {
 public:
  HomeStatusCards(state::ProviderContainer& container, std::string userId, std::function<void()> onShuffleChannels);

  Gtk::Label& subtitle() { return *subtitle_; }
  // Null without attention.
  Gtk::Label* attention() { return attention_->get_visible() ? attention_ : nullptr; }
  Gtk::Button& radioAction() { return *radio_; }
  Gtk::Button& menuButton() { return *menu_; }
  const std::string& menuLabel() const { return menuLabel_; }
  // The menu's one entry: opens the channel selection sheet.
  void chooseSelection();

 private:
  void update();

  state::ProviderContainer& container_;
  std::string userId_;
  Gtk::Button* radio_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Label* attention_ = nullptr;
  Gtk::Button* menu_ = nullptr;
  std::string menuLabel_;
};

// The partner playlists with unseen changes: one opens its activity, several the partner list.
class PartnerUpdatesCard : public Gtk::Box {
 public:
  PartnerUpdatesCard(state::ProviderContainer& container, std::function<void()> onOpenPartnerPlaylists);

  const std::vector<playlists::Playlist>& kept() const { return kept_; }
  Gtk::Label* subtitle() { return subtitle_; }
  void activate();

 private:
  void show(const std::vector<playlists::Playlist>& kept);

  state::ProviderContainer& container_;
  std::function<void()> onOpenPartnerPlaylists_;
  std::vector<playlists::Playlist> kept_;
  Gtk::Label* subtitle_ = nullptr;
};

// One shelf of the page: a placeholder until built, then the shelf in its entrance.
class HomeShelfEntry : public Gtk::EventBox {
 public:
  HomeShelfEntry(std::string key, std::function<Gtk::Widget*()> build, std::function<void()> onMenu);

  const std::string& key() const { return key_; }
  bool built() const { return built_; }
  bool animates() const;
  Gtk::Widget* shelf() { return shelf_; }
  void setIndex(int index);
  int index() const { return index_; }
  // Builds the shelf now (once); `animate` is read only then.
  void build(bool animate);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  std::string key_;
  std::function<Gtk::Widget*()> builder_;
  std::function<void()> onMenu_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* placeholder_ = nullptr;
  Gtk::Widget* shelf_ = nullptr;
  Gtk::Widget* entrance_ = nullptr;
  int index_ = 0;
  bool built_ = false;
  Glib::RefPtr<Gtk::Gesture> longPress_;
  Glib::RefPtr<Gtk::Gesture> secondary_;
};

class HomeScreen : public Gtk::Box {
 public:
  HomeScreen(state::ProviderContainer& container, HomeAccount account, HomeScreenCallbacks callbacks);
  ~HomeScreen() override;

  // The screen shown for another account: the seen-empty latch and the picker read are dropped.
  void setAccount(HomeAccount account);
  async::Task<void> refresh();

  bool firstFrameShown() const { return firstFrameShown_; }
  bool librarySeenEmpty() const { return librarySeenEmpty_; }
  bool pickerShownDropped() const { return !pickerShown_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  widgets::PullToRefresh& pullToRefresh() { return *pull_; }
  HomeStatusCards& statusCards() { return *status_; }
  PartnerUpdatesCard& partnerCard() { return *partner_; }
  // The shelves' column: entries, the three placeholders or the failure row.
  Gtk::Box& shelfColumn() { return shelves_; }
  std::vector<HomeShelfEntry*> entries() const;
  HomeShelfEntry* entry(const std::string& key) const;
  // Builds the entries near the visible area now (the page does it after each layout).
  void buildVisible();

  // The header and cards.
  HomeGreetingRow& greetingRow() { return *greetingRow_; }
  Gtk::Label& dateLine() { return *dateLine_; }
  HomeLeadCard leadCard() const { return leadKind_; }
  // The lead card's widget (the hero, skeleton, first-run, shuffle or first-result card).
  Gtk::Widget* leadWidget() const;
  // Null while no invitation is shown.
  HomePickerInvite* pickerInvite() const;
  // Null unless the library is known to be empty.
  Gtk::Widget* savedMessagesTip() const;
  HomeLastMonthCard* lastMonthCard() const { return lastMonth_; }
  double contentPadding() const;

  // The page's operations behind the cards.
  void dismissPickerInvite();
  void openPicker(std::vector<telegram_sources::TelegramChatSummary> chats);
  void retryDiscovery(bool clearDiscovery);
  // Plays the library's first item within the items of its kind; a second call while the first
  // runs does nothing.
  async::Task<void> playFirstResult();
  bool summaryPlaying() const { return summaryPlaying_; }

 private:
  void updatePage();
  void showLead(const library::LibraryState* library);
  void showInvite(const library::LibraryState* library, bool online);
  void readPickerShown();
  void buildFooter();
  void onLibrary();
  // Whether `groups` holds a custom group not known before that the layout has no shelf for.
  bool gainsUnshelvedGroup(const std::vector<telegram_sources::TelegramSourceGroup>& groups) const;
  void onLayout();
  void arrange();
  void clearShelves();
  void scheduleVisibleCheck();
  // How far down the page the shelves start, at least, before the page has a size.
  double shelvesTopAtLeast() const;

  state::ProviderContainer& container_;
  HomeAccount account_;
  HomeScreenCallbacks callbacks_;
  bool firstFrameShown_ = false;
  bool librarySeenEmpty_ = false;
  // The language the built shelves' titles are in.
  std::string shelvesLocale_;
  bool summaryPlaying_ = false;
  // The pending read of the picker flag: empty until answered; dropped with the account.
  std::shared_ptr<std::optional<bool>> pickerShown_;
  std::optional<library::MediaItem> current_;
  HomeLeadCard leadKind_ = HomeLeadCard::skeleton;
  std::string leadSignature_;
  std::string inviteSignature_;
  // The page inside its side padding.
  Gtk::Widget* padded_ = nullptr;
  // The gathered library values.
  bool libraryKnown_ = false;
  bool libraryEmpty_ = false;
  std::vector<telegram_sources::TelegramSourceGroup> sourceGroups_;
  std::map<std::string, telegram_sources::TelegramSourceGroup> groupsById_;
  std::unique_ptr<HomeShelfContext> shelfContext_;

  Gtk::ScrolledWindow* scroller_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  Gtk::Box* page_ = nullptr;
  Gtk::Label* dateLine_ = nullptr;
  HomeGreetingRow* greetingRow_ = nullptr;
  Gtk::Box leadSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box inviteSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box tipSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box footer_{Gtk::ORIENTATION_VERTICAL, 12};
  HomeLastMonthCard* lastMonth_ = nullptr;
  HomeStatusCards* status_ = nullptr;
  PartnerUpdatesCard* partner_ = nullptr;
  Gtk::Box shelves_{Gtk::ORIENTATION_VERTICAL, 0};
  std::map<std::string, HomeShelfEntry*> entries_;
  enum class ShelvesShown { none, entries, placeholders, failure } shown_ = ShelvesShown::none;
  state::Subscription libraryWatch_;
  state::Subscription layoutWatch_;
  state::Subscription currentWatch_;
  state::Subscription networkWatch_;
  sigc::connection firstFrame_;
  sigc::connection visibleCheck_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::home
