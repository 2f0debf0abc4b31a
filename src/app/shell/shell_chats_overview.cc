#include "app/shell/shell_chats_overview.h"

#include <gtkmm.h>

#include <utility>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_pages.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/watch_binding.h"
#include "features/authentication/application/auth_controller.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/chats_overview.h"
#include "features/playback/application/playback_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

namespace ts = telegram_sources;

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
    ShellLibrary& shelf = shell_.library();
    in.collection = shelf.collection();
    in.noCollectionChosen = shelf.noCollectionChosen();
    in.userId = userId;
    in.telegramId = context.session().telegramId;
    in.refreshLibrary = [shell] { return shell->library().refreshLibrary(); };
    in.loadAllChats = [controller] { return controller().listChats(); };
    in.importFolders = [controller] { return controller().syncTelegramFolders(); };
    in.setShowArchived = [controller](bool show) { controller().setShowArchived(show); };
    in.shelves.includeInShelf = [controller](std::int64_t chatId, std::string groupId, bool included) {
      return controller().setSourceGroupChatIncluded(chatId, std::move(groupId), included);
    };
    in.shelves.hideFromHome = [controller](std::int64_t chatId, bool hidden) {
      return controller().setChatHiddenFromHome(chatId, hidden);
    };
    in.shelves.createShelfWithChat = [shell](std::string name, std::int64_t chatId) {
      return shell->library().createSourceGroupWithChat(std::move(name), chatId);
    };
    in.keepFolderFresh = [controller](std::string groupId, bool enabled) {
      return controller().setSourceGroupSync(enabled, std::move(groupId));
    };
    in.openChatMedia = [shell](const ts::TelegramChatSummary& chat, bool offline) {
      async::spawn(shell->context().mounted(), shell->mediaLists().openChatMedia(chat, offline));
    };
    in.playChat = [shell](const ts::TelegramChatSummary& chat) {
      if (const auto& play = shell->context().play().playChat)
        async::spawn(shell->context().mounted(), play(chat), [](async::Outcome<void>) {});
    };
    in.retrySync = [controller](std::optional<std::vector<std::int64_t>> ids) {
      return controller().retrySync(std::move(ids));
    };
    in.openChatsTab = [shell] { shell->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
    in.selectCollection = [shell](library::LibraryCollection collection) {
      shell->library().selectCollection(collection);
    };
    in.openShelfManager = [shell] { shell->openShelfManager(); };
    in.buildCollectionBody = [shell](library::LibraryCollection collection, Gtk::Widget* trailing) {
      return shell->library().collectionBody(collection, trailing);
    };
    in.signInAgain = [shell, container] {
      async::spawn(shell->context().mounted(), container->controller(authentication::authControllerProvider).endSession(),
                   [](async::Outcome<void>) {});
    };
    in.openSupport = [shell](widgets::Navigator& root) {
      openSupportProblem(*shell, root, support::SupportProblem::sync);
    };
    return in;
  }

  void attach(library::ChatsOverview& overview) { overview_ = &overview; }
  void setValue(const state::AsyncValue<library::LibraryState>& value) { lastValue_ = value; }
  const state::AsyncValue<library::LibraryState>& lastValue() const { return lastValue_; }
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
  // The Library tab's collection, kind and filter: one rebuild for each change.
  shell.library().signalChanged().connect([overview, binding, life = widgets::lifeOf(*overview)] {
    if (!life.expired()) overview->update(binding->inputs(binding->lastValue()));
  });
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
