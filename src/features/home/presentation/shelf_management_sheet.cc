/*
 * Turns a choice made in a shelf's sheet into a change of the Home layout. manageShelf reads the
 * loaded layout, builds the rows that apply and lets each row close the route with a ShelfAction.
 * The close callback hands that value to carryOut, which spawns the action on tasks_ with the
 * hooks from hooksFor. Those hooks report failures and offer the undo, whose tap spawns a restore
 * with hooks of its own. Callbacks that use page_ later check pageAlive_ first.
 */
#include "features/home/presentation/shelf_management_sheet.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <any>
#include <map>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "core/state/provider.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/presentation/home_screen_texts.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

// A system shelf is named by its key alone, so groupName matters just for a personal one. An empty
// string still counts as a name and goes on to personalShelfTitle.
std::string shelfTitle(const l10n::AppLocalizations& texts, const HomeShelf& shelf,
                       const std::optional<std::string>& groupName) {
  if (!shelf.isPersonal()) return systemShelfTitle(texts, shelf.key);
  if (!groupName) return texts.shelfPersonal();
  return personalShelfTitle(texts, shelf, *groupName);
}

namespace {

// The button's child is a box rather than a plain label, so its accessible name is set by hand to
// the visible text. The button is managed: the caller has to pack it to give it an owner, and
// connects the click itself.
Gtk::Button* shelfSheetRow(const std::string& name, const std::string& icon, const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("list-row");
  button->set_name(name);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(24);
  line->pack_start(*image, false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  theme::applyTextStyle(*label, theme::TextRole::bodyLarge);
  line->pack_start(*label, true, true);
  button->add(*line);
  widgets::setAccessibleName(*button, text);
  return button;
}

}  // namespace

// The page and container are borrowed and must outlive their use here. pageAlive_ tells later
// callbacks about the page, not about this object, so this object has to live as long as the page
// does.
ShelfManagement::ShelfManagement(Gtk::Widget& page, state::ProviderContainer& container, Callbacks callbacks)
    : page_(page), container_(container), callbacks_(std::move(callbacks)), pageAlive_(widgets::lifeOf(page)) {}

std::shared_ptr<widgets::ModalRoute> ShelfManagement::manageShelf(const HomeShelf& shelf) {
  const HomeLayout* layout = container_.read(homeLayoutControllerProvider).valueOrNull();
  if (!layout) return nullptr;
  // Both answers are taken once, as the sheet opens, and decide which move rows exist. With no
  // neighbour above but one below, the sheet shows hide, down and customize.
  const bool hasUp = shelfNeighbour(layout->shelves, shelf.key, true).has_value();
  const bool hasDown = shelfNeighbour(layout->shelves, shelf.key, false).has_value();
  const auto& texts = widgets::localizationsFor(page_);
  std::optional<std::string> group;
  // The group stays unset when the shelf has no group id, no lookup was given or the lookup finds
  // nothing; shelfTitle accepts all three.
  if (auto id = shelf.groupId(); id && callbacks_.groupName) group = callbacks_.groupName(*id);
  const std::string title = shelfTitle(texts, shelf, group);

  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  options.maxWidth = 520;
  // The builder captures title, texts and the two flags by reference, so it may run only while
  // this call is still on the stack.
  auto route = widgets::showAppSheet(
      page_,
      [&](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_name("shelf-management-sheet");
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // The sheet takes the height of its rows and scrolls only when there is less room than
        // that.
        scroller->set_propagate_natural_height(true);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_margin_start(8);
        column->set_margin_end(8);
        column->set_margin_bottom(16);
        auto* heading = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(title));
        heading->set_name("shelf-management-title");
        heading->set_xalign(0);
        heading->set_line_wrap(true);
        heading->set_margin_start(16);
        heading->set_margin_end(16);
        heading->set_margin_top(4);
        heading->set_margin_bottom(8);
        theme::applyTextStyle(*heading, theme::TextRole::titleMedium);
        widgets::setAccessibleRole(*heading, ATK_ROLE_HEADING);
        column->pack_start(*heading, false, false);
        column->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
        // The rows hold the route weakly, so a click handler never keeps a closed route alive; a
        // click after it has gone does nothing.
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        auto add = [&](const std::string& name, const std::string& icon, const std::string& text, ShelfAction action) {
          auto* row = shelfSheetRow(name, icon, text);
          row->signal_clicked().connect([weak, action] {
            if (auto r = weak.lock()) r->close(action);
          });
          column->pack_start(*row, false, false);
        };
        add("shelf-action-hide", "view-conceal-symbolic", texts.shelfHide(), ShelfAction::hide);
        if (hasUp) add("shelf-action-up", "go-up-symbolic", texts.shelfMoveUp(), ShelfAction::up);
        if (hasDown) add("shelf-action-down", "go-down-symbolic", texts.shelfMoveDown(), ShelfAction::down);
        add("shelf-action-customize", "corvanta-tune-symbolic", texts.customizeHome(), ShelfAction::customize);
        scroller->add(*column);
        scroller->show_all();
        return scroller;
      },
      options);
  if (!route) return route;
  // This runs after manageShelf has returned, so shelf and title are copied. The pointer form of
  // any_cast gives null for a result that is not a ShelfAction, so closing the sheet without a
  // choice changes nothing.
  route->onClosed([this, shelf, title, alive = pageAlive_](const std::any& result) {
    if (alive.expired()) return;
    if (const auto* action = std::any_cast<ShelfAction>(&result)) carryOut(shelf, title, *action);
  });
  return route;
}

ShelfActionHooks ShelfManagement::hooksFor(const HomeShelf& shelf, const std::string& title) {
  ShelfActionHooks hooks;
  auto alive = pageAlive_;
  auto messenger = widgets::MessengerRef::of(page_);
  hooks.screenAlive = [alive] { return !alive.expired(); };
  hooks.reportFailure = [this, alive, messenger](std::exception_ptr error) {
    if (alive.expired()) return;
    messenger.show(library::libraryErrorMessage(page_, container_, error));
  };
  hooks.openShelfManager = callbacks_.openShelfManager;
  hooks.offerUndo = [this, alive, key = shelf.key, title] {
    if (alive.expired()) return;
    const auto& texts = widgets::localizationsFor(page_);
    // The tap can come long after the snack bar appears, hence the second check of the page inside
    // the undo callback.
    widgets::showUndoSnackBar(page_, texts.shelfHidden(title), [this, alive, key, title] {
      if (alive.expired()) return;
      auto& controller = container_.controller(homeLayoutControllerProvider);
      // hooksFor reads only the key of its shelf, so a shelf with nothing else filled in is
      // enough. The nested hooks are built on the tap, not now, so the calls do not recurse
      // without end.
      HomeShelf restored;
      restored.key = key;
      async::spawn(tasks_, restoreShelf(controller, key, hooksFor(restored, title)));
    });
  };
  return hooks;
}

// The action runs as a task on tasks_, so this returns without waiting for its outcome; failures
// come back through the reportFailure hook.
void ShelfManagement::carryOut(const HomeShelf& shelf, const std::string& title, ShelfAction action) {
  auto& controller = container_.controller(homeLayoutControllerProvider);
  async::spawn(tasks_, runShelfAction(controller, shelf, action, hooksFor(shelf, title)));
}

}  // namespace corvanta::home
