#include "app/shell/shell_chats_overview.h"

#include <gtkmm.h>

#include <utility>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_navigation.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "core/widgets/watch_binding.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/chats_overview.h"
#include "features/playback/application/playback_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

namespace ts = telegram_sources;

async::Task<void> playChatQueue(state::ProviderContainer* container, std::string userId, std::int64_t chatId) {
  std::vector<std::int64_t> chats(1, chatId);
  auto items = co_await container->controller(library::libraryControllerProvider(userId))
                   .loadQueue(std::move(chats), library::MediaKind::audio, std::nullopt);
  if (items.empty()) co_return;
  auto first = items.front();
  co_await container->controller(playback::playbackControllerProvider).play(std::move(first), std::move(items));
}

async::Task<void> createShelfWithChat(state::ProviderContainer* container, std::string userId, std::string name,
                                      std::int64_t chatId) {
  auto& library = container->controller(library::libraryControllerProvider(userId));
  std::vector<std::int64_t> chats(1, chatId);
  co_await library.createSourceGroup(std::move(chats), std::move(name));
  co_await library.refresh(false);
}

std::string collectionTitle(const l10n::AppLocalizations& texts, library::LibraryCollection collection) {
  switch (collection) {
    case library::LibraryCollection::favorites:
      return texts.favorites();
    case library::LibraryCollection::playlists:
      return texts.collectionPlaylists();
    case library::LibraryCollection::downloads:
      return texts.downloads();
    case library::LibraryCollection::songs:
      return texts.collectionSongs();
    case library::LibraryCollection::artists:
      return texts.collectionArtists();
    case library::LibraryCollection::videos:
      return texts.collectionVideos();
    case library::LibraryCollection::chats:
      break;
  }
  return {};
}

// A plain body naming its collection, until the collection views are wired in.
Gtk::Widget* placeholderBody(library::LibraryCollection collection, Gtk::Widget* trailing) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_name(std::string("collection-body-") + std::string(library::libraryCollectionName(collection)));
  column->set_margin_top(24);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class("fg-textSecondary");
  widgets::onLocalizationChanged(*label, [label, collection](const l10n::AppLocalizations& texts) {
    label->set_text(collectionTitle(texts, collection));
  });
  column->pack_start(*label, false, false);
  if (trailing) column->pack_start(*trailing, false, false);
  return column;
}

Gtk::Widget* placeholderChannelSheet(widgets::ModalRoute& route) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_name("channel-selection-placeholder");
  column->set_border_width(24);
  auto* title = Gtk::make_managed<Gtk::Label>();
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->get_style_context()->add_class("text");
  close->set_halign(Gtk::ALIGN_END);
  widgets::onLocalizationChanged(*column, [title, close](const l10n::AppLocalizations& texts) {
    title->set_text(texts.channelSelectionEdit());
    close->set_label(texts.close());
  });
  std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
  close->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close();
  });
  column->pack_start(*title, false, false);
  column->pack_start(*close, false, false);
  column->show_all();
  return column;
}

class OverviewBinding {
 public:
  OverviewBinding(AppShell& shell, bool chatsOnly) : shell_(shell), chatsOnly_(chatsOnly) {}

  library::ChatsOverviewInputs inputs(const state::AsyncValue<library::LibraryState>& value) {
    auto& context = shell_.context();
    state::ProviderContainer* container = &context.container();
    const std::string userId = context.userId();
    AppShell* shell = &shell_;
    auto controller = [container, userId]() -> library::LibraryController& {
      return container->controller(library::libraryControllerProvider(userId));
    };
    library::ChatsOverviewInputs in;
    in.library = value;
    in.chatsOnly = chatsOnly_;
    const auto remembered = library::parseLibraryCollection(shell_.navigation().libraryCollection());
    in.collection = remembered.value_or(library::LibraryCollection::favorites);
    in.noCollectionChosen = !remembered;
    in.userId = userId;
    in.telegramId = context.session().telegramId;
    in.refreshLibrary = [controller] { return controller().refresh(); };
    in.loadAllChats = [controller] { return controller().listChats(); };
    in.importFolders = [controller] { return controller().syncTelegramFolders(); };
    in.setShowArchived = [controller](bool show) { controller().setShowArchived(show); };
    in.shelves.includeInShelf = [controller](std::int64_t chatId, std::string groupId, bool included) {
      return controller().setSourceGroupChatIncluded(chatId, std::move(groupId), included);
    };
    in.shelves.hideFromHome = [controller](std::int64_t chatId, bool hidden) {
      return controller().setChatHiddenFromHome(chatId, hidden);
    };
    in.shelves.createShelfWithChat = [container, userId](std::string name, std::int64_t chatId) {
      return createShelfWithChat(container, userId, std::move(name), chatId);
    };
    in.keepFolderFresh = [controller](std::string groupId, bool enabled) {
      return controller().setSourceGroupSync(enabled, std::move(groupId));
    };
    in.openChatMedia = [shell](const ts::TelegramChatSummary& chat, bool offline) {
      shell->navigation().pushRestorableInside(
          ChatContentRoute{chat.id(), chat.title(), chat.kind(), chat.mediaCount(), offline});
    };
    in.playChat = [shell, container, userId](const ts::TelegramChatSummary& chat) {
      async::spawn(shell->context().mounted(), playChatQueue(container, userId, chat.id()));
    };
    in.retrySync = [controller](std::optional<std::vector<std::int64_t>> ids) {
      return controller().retrySync(std::move(ids));
    };
    in.openChatsTab = [shell] { shell->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
    in.selectCollection = [this](library::LibraryCollection collection) {
      shell_.navigation().setLibraryCollection(std::string(library::libraryCollectionName(collection)));
      if (overview_) overview_->update(inputs(lastValue_));
    };
    in.openShelfManager = [shell] { shell->openShelfManager(); };
    in.buildCollectionBody = placeholderBody;
    in.buildChannelSelection = placeholderChannelSheet;
    return in;
  }

  void attach(library::ChatsOverview& overview) { overview_ = &overview; }
  void setValue(const state::AsyncValue<library::LibraryState>& value) { lastValue_ = value; }
  bool takeFirstCall() { return std::exchange(firstCall_, false); }

 private:
  AppShell& shell_;
  bool chatsOnly_;
  library::ChatsOverview* overview_ = nullptr;
  bool firstCall_ = true;
  state::AsyncValue<library::LibraryState> lastValue_ = state::AsyncValue<library::LibraryState>::loading();
};

}  // namespace

Gtk::Widget* buildChatsOverviewTab(AppShell& shell, bool chatsOnly) {
  auto& container = shell.context().container();
  auto binding = std::make_shared<OverviewBinding>(shell, chatsOnly);
  const auto& provider = library::libraryControllerProvider(shell.context().userId());
  const auto& first = container.read(provider);
  binding->setValue(first);
  auto* overview = Gtk::make_managed<library::ChatsOverview>(container, binding->inputs(first));
  binding->attach(*overview);
  widgets::bindWatch(*overview, container, provider,
                     [overview, binding](const state::AsyncValue<library::LibraryState>& value) {
                       // The first call repeats the value the overview was built with.
                       if (binding->takeFirstCall()) return;
                       binding->setValue(value);
                       overview->update(binding->inputs(value));
                     });
  return overview;
}

}  // namespace corvanta::shell
