// The stand-ins of the shell's slots until their pages and views exist: plain tab roots (the chats
// of the library as rows that open their content page, a search field), content pages that name
// what they show, full-screen pages with a title (settings with the sign-out), no mini player, an
// empty queue pane, no counts, and a boolean Home notifier.

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_slots.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/insets.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/small_views.h"
#include "core/widgets/watch_binding.h"
#include "features/library/application/library_controller.h"
#include "features/playback/application/playback_controller.h"
#include "features/search/presentation/search_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

// The label is managed, so the container it is packed into takes ownership; pack each one that is
// made here.
Gtk::Label* bodyText(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

// A page with its own app bar (a back button above the tabs) and a body.
Gtk::Box* titledPage(const std::string& name, const std::string& title, Gtk::Widget* body) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name(name);
  // makeAppBar hands its title label back through this pointer, so the text can be set only after
  // the call.
  Gtk::Label* titleLabel = nullptr;
  page->pack_start(*widgets::makeAppBar(titleLabel), Gtk::PACK_SHRINK);
  titleLabel->set_text(title);
  // A null body is allowed and leaves the app bar alone on the page; the notifications and shelf
  // manager pages rely on this.
  if (body) page->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
  // GTK widgets start hidden, so the whole page is shown before it is returned to be pushed.
  page->show_all();
  return page;
}

// The chats of the user's library, each opening its media list.
Gtk::Widget* chatRows(AppShell& shell) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the rows must fit the width, which is what makes the long titles
  // below end in an ellipsis.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  rows->set_name("placeholder-chat-rows");
  scroller->add(*rows);
  auto& container = shell.context().container();
  const std::string userId = shell.context().userId();
  // The click handlers run long after this function returns and keep this raw pointer, so the
  // shell has to outlive the rows.
  AppShell* owner = &shell;
  widgets::bindWatch(*rows, container, library::libraryControllerProvider(userId),
                     [rows, owner, userId, &container](const state::AsyncValue<library::LibraryState>& value) {
                       // Each value rebuilds the list from nothing. get_children returns a copy,
                       // so removing rows inside the loop does not upset it.
                       for (auto* child : rows->get_children()) rows->remove(*child);
                       const library::LibraryState* state = value.valueOrNull();
                       // Without data the list stays empty, without even the spacer at its end.
                       if (!state) return;
                       for (const auto& chat : state->chatSummaries()) {
                         auto* row = Gtk::make_managed<Gtk::Button>();
                         row->get_style_context()->add_class("list-row");
                         auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
                         line->pack_start(*Gtk::make_managed<widgets::ChatAvatarImage>(
                                              container, userId, chat.id(), 40, "avatar-default-symbolic", chat.title()),
                                          false, false);
                         auto* title = Gtk::make_managed<Gtk::Label>(chat.title());
                         title->get_style_context()->add_class("list-row-title");
                         title->set_xalign(0);
                         title->set_ellipsize(Pango::ELLIPSIZE_END);
                         line->pack_start(*title, true, true);
                         row->add(*line);
                         // The handler gets its own copy of the route, because the chat summary
                         // belongs to a state that the next value can replace.
                         ChatContentRoute route{chat.id(), chat.title(), chat.kind(), chat.mediaCount(), false};
                         row->signal_clicked().connect([owner, route] { owner->navigation().pushRestorableInside(route); });
                         rows->pack_start(*row, false, false);
                       }
                       // The last rows stay clear of the docked chrome.
                       auto* end = Gtk::make_managed<Gtk::Box>();
                       // The inset is measured once per rebuild and cut to whole pixels, so 83.5
                       // becomes 83; the width of -1 leaves that side to GTK.
                       end->set_size_request(-1, static_cast<int>(widgets::listBottomInsetFor(*rows)));
                       rows->pack_start(*end, false, false);
                       // Rows added after the page was first shown would stay hidden without this
                       // call.
                       rows->show_all();
                     });
  return scroller;
}

// Picks the title by the route's type at compile time, since the alternatives have no common title
// field. Playlists, shelves and categories show their raw id or key, and a type that is not listed
// gets an empty title.
std::string routeTitle(const ContentRoute& route) {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, ChatContentRoute> || std::is_same_v<T, FolderContentRoute> ||
                      std::is_same_v<T, SavedSearchContentRoute>) {
          return r.title;
        } else if constexpr (std::is_same_v<T, ArtistContentRoute>) {
          return r.name;
        } else if constexpr (std::is_same_v<T, PlaylistContentRoute>) {
          return r.id;
        } else if constexpr (std::is_same_v<T, ShelfContentRoute>) {
          return r.shelfKey;
        } else if constexpr (std::is_same_v<T, CategoryContentRoute>) {
          return r.category;
        } else {
          return std::string();
        }
      },
      route);
}

// Plays search results until the shell's own play callbacks take over.
void playSearchResults(ShellContext& context, const library::MediaItem& item, std::vector<library::MediaItem> queue) {
  // The play runs on the shell's mounted scope, so leaving the search tab does not end it. Its
  // outcome is dropped: a failed play shows nothing here.
  async::spawn(context.mounted(),
               context.container().controller(playback::playbackControllerProvider).play(item, std::move(queue)),
               [](async::Outcome<void>) {});
}

// The play callback keeps the address of the shell's context, which therefore has to outlive the
// search screen.
search::SearchScreenArgs searchTabArgs(AppShell& shell) {
  search::SearchScreenArgs args;
  auto* context = &shell.context();
  args.onPlay = [context](const library::MediaItem& item, std::vector<library::MediaItem> queue) {
    playSearchResults(*context, item, std::move(queue));
  };
  return args;
}

// Keeps no state of its own: each method takes what it needs from the shell it is given and builds
// new widgets on each call.
class PlaceholderPages final : public ShellPages {
 public:
  Gtk::Widget* buildTab(AppShell& shell, ShellTab tab) override {
    // Chats and library share one list. Home leaves the switch by its break and gets the
    // illustration built below it.
    switch (tab) {
      case ShellTab::chats:
      case ShellTab::library:
        return chatRows(shell);
      case ShellTab::search: {
        auto* screen = search::buildSearchTab(shell.context().container(), shell.context().userId(),
                                              searchTabArgs(shell));
        // The field belongs to the screen; navigation is handed just a pointer to it, so this has
        // to be repeated whenever the search tab is built anew.
        shell.navigation().setSearchField(&screen->field());
        return screen;
      }
      case ShellTab::home:
        break;
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(*Gtk::make_managed<widgets::CorvantaIllustration>(widgets::CorvantaScene::emptyShelf, 160),
                       false, false);
    // The label starts empty and gets its words in the localization callback alone.
    auto* text = bodyText({});
    widgets::onLocalizationChanged(*text, [text](const l10n::AppLocalizations& texts) {
      text->set_text(texts.shelfEmptyForNow());
    });
    column->pack_start(*text, false, false);
    return column;
  }

  // A chat route shows the chat's avatar as its body; the other routes show nothing under their
  // title.
  Gtk::Widget* buildContent(AppShell& shell, const ContentRoute& route) override {
    Gtk::Widget* body = nullptr;
    if (const auto* chat = std::get_if<ChatContentRoute>(&route)) {
      auto* avatar = Gtk::make_managed<widgets::ChatAvatarImage>(shell.context().container(), shell.context().userId(),
                                                                 chat->id, 96, "avatar-default-symbolic", chat->title);
      avatar->set_valign(Gtk::ALIGN_CENTER);
      body = avatar;
    }
    return titledPage("content-page", routeTitle(route), body);
  }

  void openSettings(AppShell& shell) override {
    auto* navigator = shell.context().rootNavigator();
    // Without a root navigator there is nowhere to push the page, so the request is dropped before
    // any widget is made.
    if (!navigator) return;
    const l10n::AppLocalizations& texts = widgets::localizationsFor(shell);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_border_width(24);
    auto* signOut = Gtk::make_managed<Gtk::Button>(texts.signOut());
    signOut->set_name("settings-sign-out");
    signOut->set_halign(Gtk::ALIGN_START);
    // The action is copied into the click handler, and an empty one makes the button do nothing
    // instead of throwing.
    auto action = shell.context().inputs().signOut;
    signOut->signal_clicked().connect([action] {
      if (action) action();
    });
    column->pack_start(*signOut, false, false);
    // The title and the button's label are read once, as the page opens.
    navigator->push(*titledPage("settings-page", texts.settings(), column), "profile");
  }

  void openNotifications(AppShell& shell) override {
    // The page is built inside the condition, so no parentless widget is left over when there is
    // no navigator.
    if (auto* navigator = shell.context().rootNavigator())
      navigator->push(*titledPage("notifications-page", widgets::localizationsFor(shell).notifications(), nullptr),
                      "notifications");
  }

  void openShelfManager(AppShell& shell) override {
    if (auto* navigator = shell.context().rootNavigator())
      navigator->push(*titledPage("shelf-manager-page", widgets::localizationsFor(shell).customizeHome(), nullptr),
                      "customize_home");
  }

  // Both list tabs show the same library state, so either one refreshes the same controller. For
  // home and search the task ends without doing anything. A failed refresh reaches whoever awaits
  // the task.
  async::Task<void> refreshTab(AppShell& shell, ShellTab tab) override {
    if (tab == ShellTab::chats || tab == ShellTab::library) {
      auto& container = shell.context().container();
      co_await container.controller(library::libraryControllerProvider(shell.context().userId())).refresh(false);
    }
  }

  // The chats tab built here has no search field that could take the focus.
  bool focusChatsSearch(AppShell&) override { return false; }
};

// An empty box together with a pill height of 0, so the frame has a widget to place but no room to
// keep for it.
class NoMiniPlayer final : public MiniPlayerSlot {
 public:
  Gtk::Widget* build(AppShell&, const MiniPlayerArgs&) override { return Gtk::make_managed<Gtk::Box>(); }
  double pillHeight() const override { return 0; }
};

// Shows a close button and no queue, so a pane that was opened can still be closed.
class EmptyQueuePane final : public QueuePaneSlot {
 public:
  Gtk::Widget* build(AppShell&, const QueuePaneArgs& args) override {
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    pane->set_name("queue-pane-placeholder");
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->get_style_context()->add_class("icon");
    close->set_halign(Gtk::ALIGN_END);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    close->add(*icon);
    // The callback is copied because `args` is a reference that need not outlive this call, while
    // the button does.
    auto onClose = args.close;
    close->signal_clicked().connect([onClose] {
      if (onClose) onClose();
    });
    // The button shows only an icon, so the tooltip and the accessible name are its sole words;
    // both are set together to stay in the same language.
    widgets::onLocalizationChanged(*close, [close](const l10n::AppLocalizations& texts) {
      close->set_tooltip_text(texts.close());
      widgets::setAccessibleName(*close, texts.close());
    });
    pane->pack_start(*close, false, false);
    return pane;
  }
};

// Hands back the very frame it was given, so the widget tree gains no extra level.
class AsIs final : public FrameWrapperSlot {
 public:
  Gtk::Widget& wrap(AppShell&, Gtk::Widget& frame) override { return frame; }
};

// Serves both the notification count and the support count, as two separate instances.
class NoUnread final : public UnreadCountSource {
 public:
  int count() const override { return 0; }
};

}  // namespace

ShellSlots withPlaceholders(ShellSlots slots) {
  if (!slots.pages) slots.pages = std::make_shared<PlaceholderPages>();
  if (!slots.miniPlayer) slots.miniPlayer = std::make_shared<NoMiniPlayer>();
  if (!slots.queuePane) slots.queuePane = std::make_shared<EmptyQueuePane>();
  if (!slots.handoffInbox) slots.handoffInbox = std::make_shared<AsIs>();
  if (!slots.unreadNotifications) slots.unreadNotifications = std::make_shared<NoUnread>();
  if (!slots.unreadSupport) slots.unreadSupport = std::make_shared<NoUnread>();
  if (!slots.homeActivity) slots.homeActivity = std::make_shared<HomeVisibilityNotifier>();
  return slots;
}

}  // namespace corvanta::shell
