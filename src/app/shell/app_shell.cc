#include "app/shell/app_shell.h"

#include <gtkmm.h>

#include "features/library/presentation/media_source_scope.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_app_bar.h"
#include "app/shell/shell_layout.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_playback_wiring.h"
#include "app/shell/shell_startup_wiring.h"
#include "app/widgets/navigator.h"
#include "core/async/shared_result.h"
#include "core/platform/app_lifecycle.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/library_controller.h"

namespace corvanta::shell {
namespace {

// Back as the pointer's extra button sends it.
constexpr guint kPointerBackButton = 8;

}  // namespace

AppShell::AppShell(state::ProviderContainer& container, ShellInputs inputs, ShellSlots slots)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), slots_(withProgramSlots(container, std::move(slots))) {
  set_name("app-shell");
  widgets::PageStorage::provide(*this, pageStorage_);
  context_ = std::make_unique<ShellContext>(*this, container, std::move(inputs));

  // The callbacks content screens reach through the scope; those of the pages that open related
  // media come with those pages.
  mediaSources_ = std::make_unique<library::MediaSourceScope>();
  ShellContext* context = context_.get();
  mediaSources_->isChatHiddenFromHome = [context](std::int64_t chatId) {
    const auto& value = context->container().read(library::libraryControllerProvider(context->userId()));
    const library::LibraryState* state = value.valueOrNull();
    if (!state) return false;
    for (const auto& chat : state->chatSummaries())
      if (chat.id() == chatId) return chat.hiddenFromHome();
    return false;
  };
  mediaSources_->setChatHiddenFromHome = [context](std::int64_t chatId, bool hidden) {
    return context->container().controller(library::libraryControllerProvider(context->userId()))
        .setChatHiddenFromHome(chatId, hidden);
  };

  library_ = std::make_unique<ShellLibrary>(*this);
  mediaLists_ = std::make_unique<ShellMediaLists>(*this);
  ShellLibrary* library = library_.get();
  ShellMediaLists* lists = mediaLists_.get();
  mediaSources_->openSource = [lists](library::MediaItem item) { return lists->pushMediaSource(std::move(item)); };
  mediaSources_->openArtist = [lists](library::MediaItem item) { return lists->openArtistMedia(std::move(item)); };
  mediaSources_->openChatAroundDate = [lists](library::MediaItem item) {
    return lists->openChatAroundDate(std::move(item));
  };
  mediaSources_->openCopies = [lists](library::MediaItem item) { return lists->openMediaCopies(std::move(item)); };
  mediaSources_->setMediaHidden = [library](library::MediaItem item, bool hidden) {
    return library->setMediaHidden(std::move(item), hidden);
  };
  mediaSources_->editMediaDetails = [library](library::MediaItem item) {
    return library->editMediaDetails(std::move(item));
  };

  playback_ = std::make_unique<ShellPlaybackWiring>(*this);
  context_->setPlay(playback_->callbacks());

  homeForeground_ = container.read(platform::appLifecycleProvider) == platform::AppLifecycleState::resumed;
  navigation_ = std::make_unique<ShellNavigation>(*this, *context_, *slots_.pages);
  layout_ = std::make_unique<ShellLayout>(*this);
  pack_start(slots_.handoffInbox->wrap(*this, layout_->frame()), true, true);
  navigation_->start();
  lifecycle_ = container.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState state) {
    setHomeForeground(state == platform::AppLifecycleState::resumed);
  });
  startup_ = std::make_unique<ShellStartupWiring>(*this);

  // Home's visibility is first told after the first frame.
  signal_map().connect([this] {
    if (firstFrameDone_) return;
    firstFrameDone_ = true;
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired()) syncHomeActivity();
    });
  });

  // The shell's keys, taken at its window before the focused widget sees them, while the frame is
  // what the user sees (no full-screen page or dialog of the root above it); the media keys always.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    windowKeys_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      windowKeys_ = window->signal_key_press_event().connect(
          [this](GdkEventKey* event) {
            if (get_is_drawable() && is_sensitive()) return onKey(event);
            return startup_ && startup_->keyPressedWhileCovered(*event);
          },
          false);
    }
  });
  add_events(Gdk::BUTTON_PRESS_MASK);
  signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        if (event->type != GDK_BUTTON_PRESS || event->button != kPointerBackButton) return false;
        return navigation_->back();
      },
      false);
  show_all();
}

AppShell::~AppShell() {
  alive_.reset();
  windowKeys_.disconnect();
  lifecycle_.cancel();
  startup_.reset();
  context_->mounted().cancelAll();
  // The frame goes first, while the parts it uses still exist, then the parts in reverse (the
  // content column outlives it: the layout holds a reference). Destroyed with its GTK object, the
  // frame is gone already.
  if (gobj()) {
    for (auto* child : get_children()) gtk_widget_destroy(child->gobj());
  }
  playback_.reset();
  layout_.reset();
  navigation_.reset();
  mediaSources_.reset();
  mediaLists_.reset();
  library_.reset();
  context_.reset();
}

// The shell's key handler first; F5 refreshes the tab, Ctrl+F searches, Ctrl+comma opens settings and
// Alt+Left goes back with what it leaves, also while a text field is edited and on repeats.
bool AppShell::onKey(GdkEventKey* event) {
  if (startup_->keyPressed(*event)) return true;
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F5 && mods == 0) {
    async::spawn(context_->mounted(), navigation_->refreshCurrentTab());
    return true;
  }
  if ((event->keyval == GDK_KEY_f || event->keyval == GDK_KEY_F) && mods == GDK_CONTROL_MASK) {
    if (!(navigation_->tab() == 1 && navigation_->contentDepth() == 0 && slots_.pages->focusChatsSearch(*this)))
      navigation_->focusSearch();
    return true;
  }
  if (event->keyval == GDK_KEY_comma && mods == GDK_CONTROL_MASK) {
    openSettings();
    return true;
  }
  if (event->keyval == GDK_KEY_Left && mods == GDK_MOD1_MASK) return navigation_->back();
  return false;
}

AppShell* AppShell::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* shell = dynamic_cast<AppShell*>(w)) return shell;
  }
  return nullptr;
}

void AppShell::syncHomeActivity() {
  const bool visible = homeForeground_ && navigation_->contentDepth() == 0 && !navigation_->contentScrimmed() &&
                       navigation_->tab() == 0;
  context_->container().controller(home::homeActivityProvider(context_->userId())).setVisible(visible);
}

void AppShell::setHomeForeground(bool value) {
  if (value == homeForeground_) return;
  homeForeground_ = value;
  syncHomeActivity();
}

void AppShell::openPlayer(bool withQueue) {
  const auto& open = context_->play().openPlayer;
  if (open) async::spawn(context_->mounted(), open(withQueue), [](async::Outcome<void>) {});
}

void AppShell::openSettings() {
  if (settingsOpen_) return;
  settingsOpen_ = true;
  context_->track("profile_opened");
  // The app bar's control that opened the page gets the focus back when it closes. A change of
  // language while the page is open builds the app bar anew: the control is found again by name.
  std::string opener;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  ShellAppBar* bar = layout_ ? layout_->appBar() : nullptr;
  if (Gtk::Widget* focus = window ? window->get_focus() : nullptr; focus && bar && focus->is_ancestor(*bar))
    opener = focus->get_name();
  async::spawn(context_->mounted(), navigation_->whileOn("profile", waitForSettings()),
               [alive = std::weak_ptr<bool>(alive_), this, opener](async::Outcome<void>) {
                 if (alive.expired()) return;
                 settingsOpen_ = false;
                 if (!opener.empty()) focusAppBarControl(opener);
               });
}

void AppShell::focusAppBarControl(const std::string& name) {
  ShellAppBar* bar = layout_ ? layout_->appBar() : nullptr;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!bar || !window) return;
  std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> Gtk::Widget* {
    if (w.get_name() == name) return &w;
    if (auto* container = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : container->get_children())
        if (Gtk::Widget* found = find(*child)) return found;
    return nullptr;
  };
  Gtk::Widget* control = find(*bar);
  if (control && control != window->get_focus() && control->get_mapped() && control->get_can_focus() &&
      control->is_sensitive())
    control->grab_focus();
}

// Opens the settings page and completes once it has left the root navigator (at once when it
// could not be opened).
async::Task<void> AppShell::waitForSettings() {
  widgets::Navigator* root = context_->rootNavigator();
  const int before = root ? root->depth() : 0;
  slots_.pages->openSettings(*this);
  if (!root || root->depth() <= before) co_return;
  Gtk::Widget* page = root->currentPage();
  auto closed = std::make_shared<async::SharedResult<void>>();
  auto watch = std::make_shared<sigc::connection>();
  *watch = root->signalChanged().connect([root, page, closed, watch] {
    for (int i = 0; i < root->depth(); ++i)
      if (root->pageAt(i) == page) return;
    watch->disconnect();
    closed->settle({});
  });
  try {
    co_await async::SharedResult<void>::wait(closed);
  } catch (...) {
    watch->disconnect();
    throw;
  }
}
void AppShell::openNotifications() { slots_.pages->openNotifications(*this); }
void AppShell::openShelfManager() { slots_.pages->openShelfManager(*this); }

}  // namespace corvanta::shell
