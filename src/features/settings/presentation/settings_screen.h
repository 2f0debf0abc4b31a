#pragma once

// The settings screen: the nine categories with a search over the catalogue, and the rows of one
// category at a time. On a wide window the category list sits beside a detail pane; otherwise the
// list is a page of its own and each category opens as a page on the root navigator. Opened at a
// target, it shows that category and scrolls its row into view, highlighted for one second.

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/widgets/timer.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/authentication/domain/auth_session.h"
#include "features/settings/application/settings_layout.h"
#include "features/settings/domain/settings_catalog.h"

namespace Gtk {
class Label;
class ScrolledWindow;
class SearchEntry;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
class Subscription;
}  // namespace corvanta::state
namespace corvanta::widgets {
class AppearanceSource;
class MaxWidthBin;
class TextLookup;
class Tween;
}  // namespace corvanta::widgets

namespace corvanta::settings {

struct SettingsCallbacks {
  authentication::AuthSession session;
  // Run by the sign-out row once confirmed.
  std::function<async::Task<void>()> onSignOut;
  // The downloads collection of the Library tab.
  std::function<void()> openDownloads;
  // The Home shelf editor.
  std::function<void()> openShelfManager;
  // The month recap, at its default month.
  std::function<void()> openMonthRecap;
  // Accepted from the shell and handed on; nothing here calls it.
  std::function<void()> openChatFromNotifications;
  // The appearance store and the kit's texts behind the appearance rows (no rows without them);
  // shared by the pages this screen pushes.
  std::shared_ptr<widgets::AppearanceSource> appearance;
  std::shared_ptr<const widgets::TextLookup> appearanceTexts;
};

class SettingsScreen : public Gtk::Box {
 public:
  SettingsScreen(state::ProviderContainer& container, SettingsCallbacks callbacks,
                 std::optional<SettingsTarget> target = std::nullopt);
  ~SettingsScreen() override;

  bool wide() const { return wide_; }
  const std::string& query() const { return query_; }
  // The category the detail pane or page shows, if any.
  std::optional<SettingsCategory> shownCategory() const { return shown_; }
  const std::optional<std::string>& highlightedEntry() const { return highlighted_; }
  Gtk::SearchEntry& searchField() { return *search_; }
  // The row of a catalogue entry on the page shown, or null.
  Gtk::Widget* rowOf(const std::string& entryId) const;
  // The rows of the list: results while searching, else one per category.
  Gtk::Box& listRows() { return *listRows_; }
  // The timer of the highlight (main-loop timeouts unless a test gives its own).
  void setTimer(widgets::Timer& timer) { timer_ = &timer; }

  // Called by the list's rows.
  void selectSearchResult(const SettingsCatalogEntry& entry);
  void chooseCategory(SettingsCategory category);
  // A row of the shown page that loads its value has built its control: a page just entered
  // whose focus has not moved since gets it on its first control now.
  void pageRowReady();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  // Where the focus is among the rows: a category row, or a control of an entry's row.
  struct FocusPlace {
    std::optional<SettingsCategory> category;
    std::optional<std::string> entryId;
    int control = 0;
  };
  FocusPlace focusPlace() const;
  void refocus(const FocusPlace& place);
  // The control the keyboard was on once a page was entered by choosing its category; compared,
  // never used.
  const Gtk::Widget* enteredFocus_ = nullptr;
  void applyLayout(const SettingsLayout& layout);
  void buildList();
  void showCategory(std::optional<SettingsCategory> category);
  Gtk::Widget* categoryPage(SettingsCategory category);
  Gtk::Widget* targetRow(int page, const std::string& entryId, Gtk::Widget& row);
  void rowsLoading(int page, const std::vector<std::string>& entryIds, bool loading);
  void armReveal(const std::optional<SettingsTarget>& target);
  void revealPendingTarget();
  void reveal(const std::string& entryId);
  void setHighlighted(std::optional<std::string> entryId);
  void openPage(SettingsTarget target);
  bool onKey(GdkEventKey* event);
  const l10n::AppLocalizations& texts() const;

  state::ProviderContainer& container_;
  SettingsCallbacks callbacks_;
  std::optional<SettingsTarget> target_;
  bool targetRefused_ = false;
  // The rows' work (saves, opened pages); goes after the pages that started it.
  async::TaskScope tasks_;

  bool initialised_ = false;
  bool wide_ = false;
  std::optional<SettingsLayout> layout_;
  std::string query_;
  std::shared_ptr<const SettingsCatalog> catalog_;
  std::string catalogLocale_;
  std::optional<SettingsCategory> selected_;
  std::optional<SettingsCategory> shown_;
  std::optional<SettingsTarget> pendingTarget_;
  std::set<std::pair<int, std::string>> revealed_;
  std::optional<std::string> toReveal_;
  std::optional<std::string> highlighted_;
  struct TargetRow {
    Gtk::Widget* row;
    std::weak_ptr<bool> life;
  };
  std::map<std::string, TargetRow> rows_;
  // The category page shown: rows that a page left behind registers no more.
  int page_ = 0;
  // Entries whose rows come once their values have loaded, and the target waiting for one.
  std::set<std::string> loadingRows_;
  std::optional<std::string> awaiting_;
  // A target whose row exists but was not laid out yet when looked for: looked for once more after
  // the row's own layout.
  std::optional<std::string> awaitingLayout_;

  Gtk::Label* title_ = nullptr;
  Gtk::Box* body_ = nullptr;
  std::unique_ptr<Gtk::Box> listPane_;
  Gtk::SearchEntry* search_ = nullptr;
  Gtk::Box* listRows_ = nullptr;
  // Beside the list, the detail pane keeps its width from one category to the next.
  std::unique_ptr<widgets::MaxWidthBin> detailColumn_;
  std::unique_ptr<Gtk::ScrolledWindow> detail_;
  Gtk::Widget* detailPage_ = nullptr;
  std::map<SettingsCategory, Gtk::Widget*> categoryRows_;
  std::unique_ptr<state::Subscription> unread_;
  int unreadCount_ = 0;

  widgets::Timer* timer_ = nullptr;
  std::unique_ptr<widgets::Timer::Handle> highlightTimer_;
  std::unique_ptr<widgets::Tween> scroll_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Pushes the settings screen on the root navigator above `context` under the route name `routeName`
// (the shell's own). Null when there is no navigator.
SettingsScreen* pushSettingsScreen(Gtk::Widget& context, state::ProviderContainer& container,
                                   SettingsCallbacks callbacks, std::optional<SettingsTarget> target = std::nullopt,
                                   const std::string& routeName = "profile");

}  // namespace corvanta::settings
