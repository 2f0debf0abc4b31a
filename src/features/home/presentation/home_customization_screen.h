#pragma once

// The shelf manager ("customize_home"): every shelf of the account's Home layout, switched on and
// off within the layout's limit, reordered by dragging or with the move buttons, personal and
// playlist shelves opened in their editors, new shelves created, and the choice whether audio of
// unknown kind shows on Home. Every change goes through the layout controller; a failure becomes
// a snack bar, a success is announced. The page keeps no state of its own: it follows the layout.

#include <gtkmm/overlay.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/home/domain/shelf_manager_rules.h"
#include "features/telegram_sources/domain/source_group.h"

namespace Gtk {
class Box;
class Button;
class Label;
class ScrolledWindow;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ReorderableList;
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets

namespace corvanta::home {

class BodySlot;
class ShelfListHeader;
struct HomeCustomizationCallbacks {
  // Starts the creation of a personal shelf.
  std::function<async::Task<void>()> createShelf;
  std::function<async::Task<void>(telegram_sources::TelegramSourceGroup)> editPersonalShelf;
  // Opens the playlist picker of the shelf with this key.
  std::function<async::Task<void>(std::string)> editPlaylistShelf;
};

class HomeCustomizationScreen : public Gtk::Overlay {
 public:
  HomeCustomizationScreen(state::ProviderContainer& container, std::string userId,
                          HomeCustomizationCallbacks callbacks);
  ~HomeCustomizationScreen() override;

  CreateShelfButtonForm createButtonForm() const { return form_; }
  // The create button of the current form (in the app bar or floating).
  Gtk::Button* createButton() const;
  // The shelf list while the layout has shelves, else null.
  widgets::VirtualList* list() const { return list_; }
  widgets::ReorderableList* reorderer() const { return reorder_.get(); }
  bool listCompact() const { return compact_; }
  // The last text announced to assistive technology.
  std::string announced() const;

  // Runs a command the way every control of the page does: a failure becomes a snack bar (the
  // enabled limit with its number), a success announces `announce`'s text; nothing once closed.
  using Announcement = std::function<std::optional<std::string>(const l10n::AppLocalizations&)>;
  void guard(std::function<async::Task<void>()> action, Announcement announce = nullptr);

 private:
  class Rows;
  struct Entry;

  void onLayout();
  void applyWidth(int width);
  void rebuildList();
  void createShelf();
  void announce(const std::string& text);
  std::vector<Entry> entriesOf() const;

  state::ProviderContainer& container_;
  std::string userId_;
  HomeCustomizationCallbacks callbacks_;
  CreateShelfButtonForm form_ = CreateShelfButtonForm::extended;
  bool compact_ = false;
  int width_ = -1;

  Gtk::Box* column_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Button* barButton_ = nullptr;
  Gtk::Button* floatingButton_ = nullptr;
  Gtk::Label* floatingLabel_ = nullptr;
  BodySlot* body_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<Entry>> model_;
  std::unique_ptr<widgets::ReorderableList> reorder_;
  ShelfListHeader* header_ = nullptr;
  std::int64_t headerMaximum_ = -1;
  bool headerAtLimit_ = false;
  Gtk::Label* announcer_ = nullptr;
  std::weak_ptr<bool> life_;
};

// Pushes the shelf manager as a full-screen dialog page named "customize_home" on the root
// navigator of `context`; `closed` runs when it is gone. Null without a navigator.
HomeCustomizationScreen* openHomeCustomization(Gtk::Widget& context, state::ProviderContainer& container,
                                               const std::string& userId, HomeCustomizationCallbacks callbacks,
                                               std::function<void()> closed = {});

}  // namespace corvanta::home
