/*
 * Shows the settings as a category list and a page of rows, side by side in a wide window and one
 * at a time in a narrow one. Each allocation resolves a layout, and a changed one moves the two
 * panes, then rebuilds the list and, where needed, the page. A choice in the list or a search
 * result swaps the page in a wide window and pushes another SettingsScreen in a narrow one. A
 * target entry is scrolled to and highlighted once its row has loaded and been laid out. Delayed
 * callbacks hold a weak pointer to `alive_` and do nothing once the screen is gone.
 */
#include "features/settings/presentation/settings_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/domain/theme/argb.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/navigator.h"
#include "app/widgets/small_views.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/state/provider.h"
#include "features/settings/application/settings_search.h"
#include "features/settings/presentation/settings_rows.h"
#include "features/settings/presentation/settings_sections.h"
#include "features/support/application/support_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::settings {
namespace {

constexpr int kListTop = 8;
constexpr int kListBottom = 24;
constexpr int kPaneGap = 24;
// Caps the list and the page together, in both layouts, since the frame always wraps the body;
// kDetailMax caps the page's column within it.
constexpr int kWideBodyMax = 1120;
constexpr int kDetailPadding = 24;
constexpr int kDetailMax = 720;

// The switch has no default, so a compiler that checks switches can point out a category added
// without an icon. The last return only serves values outside the enumeration.
const char* categoryIcon(SettingsCategory category) {
  switch (category) {
    case SettingsCategory::account: return "avatar-default-symbolic";
    case SettingsCategory::appearance: return "applications-graphics-symbolic";
    case SettingsCategory::playback: return "media-playback-start-symbolic";
    case SettingsCategory::library: return "folder-music-symbolic";
    case SettingsCategory::downloads: return "folder-download-symbolic";
    case SettingsCategory::notifications: return "preferences-system-notifications-symbolic";
    case SettingsCategory::privacy: return "security-high-symbolic";
    case SettingsCategory::help: return "help-browser-symbolic";
    case SettingsCategory::about: return "help-about-symbolic";
  }
  return "emblem-system-symbolic";
}

std::string categorySubtitle(const l10n::AppLocalizations& t, SettingsCategory category) {
  switch (category) {
    case SettingsCategory::account: return t.settingsAccountSubtitle();
    case SettingsCategory::appearance: return t.settingsAppearanceSubtitle();
    case SettingsCategory::playback: return t.settingsPlaybackSubtitle();
    case SettingsCategory::library: return t.settingsLibrarySubtitle();
    case SettingsCategory::downloads: return t.settingsDownloadsSubtitle();
    case SettingsCategory::notifications: return t.settingsNotificationsSubtitle();
    case SettingsCategory::privacy: return t.settingsPrivacySubtitle();
    case SettingsCategory::help: return t.settingsHelpSubtitle();
    case SettingsCategory::about: return t.settingsAboutSubtitle();
  }
  return {};
}

// A missing or empty last name is left out of the parts, so no separator trails the first name.
std::string userDisplayName(const authentication::AuthSession& session) {
  std::vector<std::string> parts{session.firstName};
  if (session.lastName && !session.lastName->empty()) parts.push_back(*session.lastName);
  return localization::bidiIsolateJoin(parts, " ");
}

// The highlight of a target row: the secondary container colour at 60 %, faded in and out unless
// animations are off.
void styleTargetRow(Gtk::Widget& row) {
  auto provider = Gtk::CssProvider::create();
  std::string colour = "alpha(@theme_selected_bg_color, 0.6)";
  if (const theme::CorvantaTheme* t = theme::themeFor(row))
    colour = theme::cssColor(theme::withAlpha(t->scheme.secondaryContainer, 0.6));
  const std::string transition = theme::animationsEnabled() ? "background-color 160ms ease-out" : "none";
  provider->load_from_data("box { border-radius: 12px; background-color: transparent; transition: " + transition +
                           "; }\nbox.settings-highlighted { background-color: " + colour + "; }\n");
  // A provider added to one widget's style context applies to that widget alone, so the `box`
  // rules do not reach the boxes inside the row.
  row.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

SettingsScreen::SettingsScreen(state::ProviderContainer& container, SettingsCallbacks callbacks,
                               std::optional<SettingsTarget> target)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), callbacks_(std::move(callbacks)) {
  set_name("settings-screen");
  // Remembered before the target is replaced by its safe form, so that the user can be told at the
  // end of the constructor.
  targetRefused_ = target.has_value() && !SettingsCatalog::hasTarget(*target);
  target_ = SettingsCatalog::safeTarget(target);

  pack_start(*widgets::makeAppBar(title_), false, false);
  // Tab goes through the category list before the page beside it, in either direction: sorted by
  // place, the page's first row (higher than the list's search field) came first.
  body_ = Gtk::make_managed<widgets::TabOrderRow>(0);
  body_->set_name("settings-body");
  // The body is centred by its cap, not by its natural width: a page of another width must not
  // move the category list sideways under the pointer.
  auto* frame = Gtk::make_managed<widgets::MaxWidthBin>(kWideBodyMax);
  frame->add(*body_);
  pack_start(*frame, true, true);

  // Held by unique_ptr rather than managed, as are the detail pane and its column: applyLayout
  // takes them out of their containers and puts them back, and a managed widget would be destroyed
  // on removal.
  listPane_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  listPane_->set_name("settings-list");
  listPane_->set_margin_top(kListTop);
  search_ = Gtk::make_managed<Gtk::SearchEntry>();
  search_->set_name("settings-search");
  search_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  // `changed` fires at every edit, without the delay of the search entry's own search-changed
  // signal, so the results follow each keystroke.
  search_->signal_changed().connect([this] {
    // The field's text as typed; the search folds it.
    query_ = search_->get_text();
    buildList();
  });
  listPane_->pack_start(*search_, false, false);
  auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  listScroll->set_name("settings-category-list-scroll");
  listScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listRows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  listRows_->set_margin_bottom(kListBottom);
  listScroll->add(*listRows_);
  listPane_->pack_start(*listScroll, true, true);
  listPane_->show_all();

  detail_ = std::make_unique<Gtk::ScrolledWindow>();
  detail_->set_name("settings-detail");
  detail_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The pane itself is no stop: a page whose rows are still loading would otherwise take the
  // focus onto a pane with no name, and Tab from it would pass over the rows once they came.
  detail_->set_can_focus(false);
  detail_->show();
  detailColumn_ = std::make_unique<widgets::MaxWidthBin>(kDetailMax);
  detailColumn_->setStartAligned(true);
  detailColumn_->show();

  // Search results carry no badge, so during a search only the number is kept; the list picks it
  // up when the query is cleared and the categories are built again.
  unread_ = std::make_unique<state::Subscription>(container_.listen(
      support::supportUnreadCountProvider,
      [this](const int& count) {
        unreadCount_ = count;
        if (query_.empty() && listRows_) buildList();
      },
      false));
  unreadCount_ = container_.read(support::supportUnreadCountProvider);

  // The catalogue is built here and not in the constructor, because the language is known only
  // once the screen is in the window. Until then buildList does nothing.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    // Leaving the window (also while it is destroyed) is no change of language.
    if (in_destruction() || (catalog_ && catalogLocale_ == t.localeName())) return;
    catalogLocale_ = t.localeName();
    title_->set_text(t.settings());
    search_->set_placeholder_text(t.search());
    // The toolkit names a search field "Search" in the system's language.
    widgets::setAccessibleName(*search_, t.search());
    catalog_ = buildSettingsCatalog(t);
    // The rows are built anew in the new language: the control that had the focus (the language
    // row that made the switch) has it again in the new page.
    const FocusPlace focus = focusPlace();
    buildList();
    if (shown_) showCategory(shown_);
    refocus(focus);
  });
  // Connected ahead of the default handler. Keys arrive here from the focused widget upwards, so
  // the focus must be somewhere inside this screen.
  signal_key_press_event().connect(sigc::mem_fun(*this, &SettingsScreen::onKey), false);
  // A new text scale can change the layout at the same window width; the resize leads to
  // on_size_allocate, which resolves it again.
  theme::textScaleChanged().connect([this, life = std::weak_ptr<bool>(alive_)] {
    if (!life.expired()) queue_resize();
  });

  if (targetRefused_) {
    // Put off until the main loop is idle, because during construction the screen is not yet in a
    // window that could show the message.
    Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_)] {
      if (!life.expired()) widgets::MessengerRef::of(*this).show(texts().settingUnavailable());
    });
  }
}

SettingsScreen::~SettingsScreen() {
  *alive_ = false;
  // Callbacks test whether `alive_` has been freed, which happens only after this body, so the
  // running scroll and the timer are dropped here explicitly.
  scroll_.reset();
  highlightTimer_.reset();
}

const l10n::AppLocalizations& SettingsScreen::texts() const { return widgets::localizationsFor(*this); }

// Gives the holder made by targetRow, not the inner row. An entry may outlast its widget, so the
// life is checked before the bare pointer is handed out.
Gtk::Widget* SettingsScreen::rowOf(const std::string& entryId) const {
  const auto it = rows_.find(entryId);
  return it == rows_.end() || it->second.life.expired() ? nullptr : it->second.row;
}

// Only compares layouts and schedules the change. Moving panes here would alter the widget tree in
// the middle of its own allocation.
void SettingsScreen::on_size_allocate(Gtk::Allocation& allocation) {
  const SettingsLayout layout = SettingsLayout::resolve(theme::textScaleFactor(), allocation.get_width());
  Gtk::Box::on_size_allocate(allocation);
  if (layout_ && *layout_ == layout) return;
  // Panes move between containers after this allocation, before the frame is drawn.
  Glib::signal_idle().connect_once(
      [this, life = std::weak_ptr<bool>(alive_), layout] {
        if (life.expired()) return;
        // Several allocations may each have queued this before it ran. If two ask for the same new
        // layout, the first applies it and the second finds nothing to do.
        if (!layout_ || !(*layout_ == layout)) applyLayout(layout);
      },
      Glib::PRIORITY_HIGH_IDLE);
}

// Takes both panes out, packs them again for the new layout, then refreshes the list and the page.
// The first call also settles what is selected: the target's category, else appearance in a wide
// window, else nothing, which leaves a narrow window on the list.
void SettingsScreen::applyLayout(const SettingsLayout& layout) {
  layout_ = layout;
  wide_ = layout.wide;
  if (!initialised_) {
    initialised_ = true;
    if (target_) selected_ = target_->category;
    else if (wide_) selected_ = SettingsCategory::appearance;
  }
  for (Gtk::Widget* child : body_->get_children()) body_->remove(*child);
  // A widget can have only one parent, so the detail pane must leave its column before the narrow
  // layout packs it straight into the body.
  if (detail_->get_parent() == detailColumn_.get()) detailColumn_->remove();

  // The target the screen was opened with comes before one chosen from the search, and either
  // comes before the plain selection.
  const std::optional<SettingsTarget> effective = target_ ? target_ : pendingTarget_;
  std::optional<SettingsCategory> show = effective ? std::optional(effective->category) : selected_;
  if (wide_) {
    // A wide window has room beside the list that must hold something, so there is always a page
    // here.
    if (!show) show = SettingsCategory::appearance;
    body_->set_size_request(-1, -1);
    listPane_->set_size_request(static_cast<int>(layout.categoryListWidth), -1);
    listPane_->set_hexpand(false);
    search_->set_margin_start(0);
    search_->set_margin_end(0);
    body_->pack_start(*listPane_, false, false);
    // The pane takes the width beside the list up to its cap, whatever the category's own width:
    // a cap, not a minimum, so the window can still shrink to the narrow layout.
    detail_->set_margin_start(0);
    detail_->set_halign(Gtk::ALIGN_FILL);
    detail_->set_size_request(-1, -1);
    detail_->set_propagate_natural_width(false);
    detail_->set_max_content_width(-1);
    detailColumn_->set_margin_start(kPaneGap);
    detailColumn_->set_hexpand(true);
    detailColumn_->add(*detail_);
    body_->pack_start(*detailColumn_, true, true);
  } else {
    listPane_->set_size_request(-1, -1);
    // Narrow, the list fills the window: the search field keeps the page's side padding.
    search_->set_margin_start(static_cast<int>(layout.contentPadding));
    search_->set_margin_end(static_cast<int>(layout.contentPadding));
    detail_->set_margin_start(0);
    detail_->set_halign(Gtk::ALIGN_FILL);
    detail_->set_size_request(-1, -1);
    detail_->set_propagate_natural_width(false);
    detail_->set_max_content_width(-1);
    // Only one pane is packed. The other stays without a parent, still owned by this screen, until
    // a later layout needs it.
    body_->pack_start(show ? static_cast<Gtk::Widget&>(*detail_) : static_cast<Gtk::Widget&>(*listPane_), true, true);
  }
  // The list is rebuilt because the selected mark depends on `wide_`, which may just have changed.
  buildList();
  // After a change of layout the page is built again; its target has already been revealed once.
  if (show != shown_ || !detail_->get_child()) showCategory(show);
  else revealPendingTarget();
}

// Fills the list from scratch, with search results while there is a query and with the categories
// otherwise. It destroys the old rows, so a row's own click handler must not call it.
void SettingsScreen::buildList() {
  if (!catalog_) return;
  widgets::discardChildren(*listRows_);
  // These are bare pointers to the rows just discarded, so they must go at the same time.
  categoryRows_.clear();
  const l10n::AppLocalizations& t = texts();
  if (!query_.empty()) {
    const std::vector<SettingsCatalogEntry> results = searchSettings(query_, *catalog_);
    if (results.empty()) {
      auto* none = Gtk::make_managed<Gtk::Label>(t.searchNoResultsBody());
      none->set_name("settings-no-results");
      none->set_line_wrap(true);
      none->set_margin_top(24);
      none->get_style_context()->add_class("fg-textSecondary");
      listRows_->pack_start(*none, false, false);
    }
    for (const SettingsCatalogEntry& entry : results) {
      auto* row = Gtk::make_managed<widgets::SettingsRow>("", false);
      row->set_name("settings-result-" + entry.id);
      // The second line shows where the entry lives: entry B of category A reads "A > B".
      row->setTexts(entry.title, settingsCategoryTitle(t, entry.category) + " > " + entry.title);
      // A result row has no leading icon: its chevron is the kit row's own.
      if (auto* box = dynamic_cast<Gtk::Box*>(row->get_child()); box && !box->get_children().empty()) {
        // Kept out of show_all, which runs over the whole list at the end and would show the icon
        // again.
        box->get_children().front()->set_no_show_all(true);
        box->get_children().front()->hide();
      }
      // The entry is captured by value, as `results` ends with this call while the row stays.
      row->signal_clicked().connect([this, entry] { selectSearchResult(entry); });
      listRows_->pack_start(*row, false, false);
    }
  } else {
    for (SettingsCategory category : kSettingsCategories) {
      auto* row = Gtk::make_managed<widgets::SettingsRow>(categoryIcon(category), false);
      row->set_name("settings-category-" + std::string(settingsCategoryName(category)));
      const std::string title = category == SettingsCategory::account ? userDisplayName(callbacks_.session)
                                                                      : settingsCategoryTitle(t, category);
      std::string subtitle = categorySubtitle(t, category);
      if (category == SettingsCategory::help) setRowBadge(*row, unreadCount_, t, "settings-help-badge");
      row->setTexts(title, subtitle);
      // Narrow, there is no page beside the list for the mark to refer to.
      if (wide_ && shown_ == category) row->set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
      row->signal_clicked().connect([this, category] { chooseCategory(category); });
      categoryRows_[category] = row;
      listRows_->pack_start(*row, false, false);
    }
  }
  listRows_->show_all();
}

// Narrow, the category opens as a screen of its own; wide, the page beside the list is replaced
// and takes the focus.
void SettingsScreen::chooseCategory(SettingsCategory category) {
  if (!wide_) {
    openPage({category, std::nullopt});
    return;
  }
  selected_ = category;
  // An earlier search target would otherwise take precedence over `selected_` at the next change
  // of layout.
  pendingTarget_.reset();
  showCategory(category);
  // Into the page: its first control, as Tab from the list would reach it.
  detail_->child_focus(Gtk::DIR_TAB_FORWARD);
  // Remembered so that pageRowReady can tell whether the user has moved on since.
  enteredFocus_ = widgets::keyboardFocus(*this);
}

// Keeps the focus on the page's first control while rows are still arriving. If a row turns up
// above the control that took the focus on entry, the focus moves to it, but only as long as the
// user has not moved it.
void SettingsScreen::pageRowReady() {
  if (!enteredFocus_) return;
  Gtk::Widget* focus = widgets::keyboardFocus(*this);
  // `enteredFocus_` is only compared and never followed, as its widget may be gone by now.
  if (focus != enteredFocus_) {
    enteredFocus_ = nullptr;
    return;
  }
  Gtk::Widget* first = widgets::firstControlIn(*detail_);
  if (!first || first == focus) return;
  first->grab_focus();
  // The new place is remembered in turn, so a later row that comes still higher can take the focus
  // again.
  enteredFocus_ = widgets::keyboardFocus(*this);
}

void SettingsScreen::selectSearchResult(const SettingsCatalogEntry& entry) {
  const SettingsTarget target{entry.category, entry.id};
  if (!wide_) {
    openPage(target);
    return;
  }
  selected_ = entry.category;
  pendingTarget_ = target;
  // An entry is revealed only once, so its record is removed before the page is built; otherwise
  // choosing the same result a second time would not scroll to it.
  revealed_.erase({static_cast<int>(target.category), entry.id});
  showCategory(entry.category);
}

void SettingsScreen::openPage(SettingsTarget target) {
  auto* navigator = widgets::Navigator::rootOf(*this);
  if (!navigator) return;
  SettingsCallbacks callbacks = callbacks_;
  // Changed on a copy, so this screen keeps its own callback while the pushed page goes without
  // it.
  callbacks.openChatFromNotifications = nullptr;
  // `target` is copied here rather than moved, since its category is still needed for the route
  // name.
  auto* page = Gtk::make_managed<SettingsScreen>(container_, std::move(callbacks), target);
  if (timer_) page->setTimer(*timer_);
  page->show_all();
  navigator->push(*page, settingsRouteName(target.category));
}

// Drops everything tied to the old page, then builds the new one and starts the reveal of its
// target. With no category the pane is left empty.
void SettingsScreen::showCategory(std::optional<SettingsCategory> category) {
  shown_ = category;
  highlightTimer_.reset();
  highlighted_.reset();
  rows_.clear();
  // Gives the page a new number. A row that loads late for page 3 while page 4 is shown carries
  // the old number, so targetRow and rowsLoading leave the current records alone.
  ++page_;
  loadingRows_.clear();
  awaiting_.reset();
  scroll_.reset();
  // The scrolled window's own viewport goes with the page it holds.
  widgets::discardChild(*detail_);
  // Cleared before the early return, or it would point at the page just discarded.
  detailPage_ = nullptr;
  if (!category) return;
  const std::optional<SettingsTarget> effective = target_ ? target_ : pendingTarget_;
  // A target of another category arms nothing on this page.
  armReveal(effective && effective->category == *category ? effective : std::nullopt);

  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("settings-content-" + std::string(settingsCategoryName(*category)));
  page->set_margin_top(8);
  page->set_margin_bottom(32);
  // Without a layout yet, 16 stands in for the narrow padding.
  const int padding = wide_ ? kDetailPadding : static_cast<int>(layout_ ? layout_->contentPadding : 16);
  page->set_margin_start(padding);
  page->set_margin_end(padding);
  // A cap of 1e9 or more counts as no cap.
  if (layout_ && !wide_ && layout_->contentMaxWidth < 1e9) {
    page->set_halign(Gtk::ALIGN_CENTER);
    // The smaller of the cap and the room between the paddings: with a cap of 600 and a padding of
    // 16, a width of 800 leaves 768 and gives 600, while a width of 500 gives 468.
    page->set_size_request(static_cast<int>(std::min<double>(layout_->contentMaxWidth, get_allocated_width() - 2 * padding)), -1);
  }
  // Copied so that the callbacks keep the number of their own page; reading `page_` through `this`
  // would give the current one.
  const int shownPage = page_;
  auto life = std::weak_ptr<bool>(alive_);
  SectionContext context{
      container_,
      callbacks_,
      texts(),
      // Rows may come later (their values load): each call checks that the screen is still there.
      [this, life, shownPage](const std::string& id, Gtk::Widget& row) {
        // With the screen gone, the row comes back without a holder, so the caller still has a
        // widget to pack.
        return life.expired() ? &row : targetRow(shownPage, id, row);
      },
      *this,
      tasks_,
      [this, life, shownPage](const std::vector<std::string>& ids, bool loading) {
        if (!life.expired()) rowsLoading(shownPage, ids, loading);
      }};
  buildCategorySections(*page, *category, context);
  detail_->add(*page);
  // The box itself is kept, because the scrolled window puts a viewport around it and its own
  // child is that viewport.
  detailPage_ = page;
  detail_->get_vadjustment()->set_value(0);
  page->show_all();
  // The marks are changed on the existing rows instead of rebuilding the list, so the row whose
  // click led here survives its own signal.
  for (auto& [id, row] : categoryRows_) {
    if (wide_ && id == *category) row->set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
    else row->unset_state_flags(Gtk::STATE_FLAG_SELECTED);
  }
  revealPendingTarget();
}

// Wraps the row in a holder that carries the highlight, and records the holder under its entry.
Gtk::Widget* SettingsScreen::targetRow(int page, const std::string& entryId, Gtk::Widget& row) {
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  holder->set_name("settings-target-" + entryId);
  styleTargetRow(*holder);
  holder->pack_start(row, false, false);
  // The row of a page no longer shown still gets its holder, but is not recorded, so it cannot
  // replace a current row of the same entry.
  if (page != page_) return holder;
  // A row built again (its value changed) takes the place of the one before.
  rows_[entryId] = {holder, widgets::lifeOf(*holder)};
  // A row rebuilt during its highlight would otherwise lose the mark halfway.
  if (highlighted_ == entryId) holder->get_style_context()->add_class("settings-highlighted");
  return holder;
}

// Keeps the set of entries whose rows are still to come, and resumes a reveal that was waiting for
// one of them.
void SettingsScreen::rowsLoading(int page, const std::vector<std::string>& entryIds, bool loading) {
  if (page != page_) return;
  for (const std::string& id : entryIds) {
    if (loading) loadingRows_.insert(id);
    else loadingRows_.erase(id);
  }
  // Goes on only when loading has ended for the awaited entry: while "a" is awaited, a report for
  // "b" just takes "b" off the set.
  if (loading || !awaiting_ || std::find(entryIds.begin(), entryIds.end(), *awaiting_) == entryIds.end()) return;
  // Its rows are in (or turned out not to come): look for it once they are laid out.
  toReveal_ = std::move(*awaiting_);
  awaiting_.reset();
  revealPendingTarget();
}

void SettingsScreen::armReveal(const std::optional<SettingsTarget>& target) {
  if (!target || !target->entryId) return;
  // The insertion fails when this entry was revealed before, so rebuilding the page, for a new
  // language for example, does not scroll again.
  if (!revealed_.insert({static_cast<int>(target->category), *target->entryId}).second) return;
  toReveal_ = target->entryId;
}

void SettingsScreen::revealPendingTarget() {
  if (!toReveal_) return;
  std::string entryId = std::move(*toReveal_);
  // Moving the string out leaves the optional still engaged, so it is reset explicitly. Without a
  // page the request is dropped here.
  toReveal_.reset();
  // After the page's layout: the row's size is known once the page has been allocated.
  Gtk::Widget* page = detailPage_;
  if (!page) return;
  // The connection exists only after connect returns, so the handler reaches it through this
  // shared pointer to disconnect itself after the first allocation.
  auto once = std::make_shared<sigc::connection>();
  *once = page->signal_size_allocate().connect([this, once, entryId](Gtk::Allocation&) {
    once->disconnect();
    // The scroll waits until the allocation is over, when the positions and the adjustment's range
    // are settled.
    Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_), entryId] {
      if (!life.expired()) reveal(entryId);
    });
  });
}

// Ends in one of three ways: it waits for the row's data or layout and is called again, it says
// that the setting is unavailable, or it highlights the row and scrolls to it.
void SettingsScreen::reveal(const std::string& entryId) {
  Gtk::Widget* row = rowOf(entryId);
  // Not an error yet: rowsLoading takes up the reveal when the section reports that loading is
  // over.
  if (!row && loadingRows_.count(entryId)) {
    awaiting_ = entryId;
    return;
  }
  // GTK gives a widget a size of 1 by 1 before its first allocation, so only larger sizes count as
  // laid out.
  const bool laidOut = row && row->get_mapped() && row->get_allocated_width() > 1 && row->get_allocated_height() > 1;
  // `awaitingLayout_` allows one wait per attempt: if the row still has no size on the second
  // call, the message below is shown instead of waiting again.
  if (row && row->get_visible() && !laidOut && awaitingLayout_ != entryId) {
    // A row that has just come (its section's data arrived) is laid out on a later frame.
    awaitingLayout_ = entryId;
    auto once = std::make_shared<sigc::connection>();
    *once = row->signal_size_allocate().connect([this, once, entryId](Gtk::Allocation&) {
      once->disconnect();
      Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_), entryId] {
        if (!life.expired()) reveal(entryId);
      });
    });
    return;
  }
  awaitingLayout_.reset();
  if (!row || !row->get_visible() || !laidOut) {
    widgets::MessengerRef::of(*this).show(texts().settingUnavailable());
    return;
  }
  setHighlighted(entryId);
  // The row comes to 0.2 of the view, eased over 200 ms (at once without animations); the highlight
  // goes one second after the scroll has ended.
  auto adjustment = detail_->get_vadjustment();
  const double from = adjustment->get_value();
  double to = from;
  int x = 0;
  int y = 0;
  // The offset is taken against the page, not the visible pane, so it does not depend on the
  // current scroll position.
  if (detailPage_ && row->translate_coordinates(*detailPage_, 0, 0, x, y)) {
    const double wanted = y - 0.2 * adjustment->get_page_size();
    // With y at 900, a view of 500 and an upper end of 1200, the wanted 800 is cut to 700, the
    // furthest the page can scroll. The inner max keeps the bounds in order, as std::clamp
    // requires, when the page is shorter than the view.
    to = std::clamp(wanted, adjustment->get_lower(), std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size()));
  }
  // Otherwise the timer of an earlier highlight could clear the new one too soon.
  highlightTimer_.reset();
  auto life = std::weak_ptr<bool>(alive_);
  auto startTimer = [this, life] {
    if (life.expired()) return;
    widgets::Timer& timer = timer_ ? *timer_ : widgets::mainLoopTimer();
    highlightTimer_ = timer.start(std::chrono::seconds(1), [this, life] {
      if (!life.expired()) setHighlighted(std::nullopt);
    });
  };
  // The old tween is dropped first; the assignment alone would create the new one while the old
  // one still existed.
  scroll_.reset();
  scroll_ = std::make_unique<widgets::Tween>(
      *detail_, std::chrono::milliseconds(theme::animationsEnabled() ? 200 : 0), widgets::Curve::easeOut,
      [adjustment, from, to](double t) { adjustment->set_value(from + (to - from) * t); }, startTimer);
}

// Moves the mark from the old row to the new one; an empty value only removes it. The id is kept
// even when its row is missing, so that targetRow can mark the row when it comes.
void SettingsScreen::setHighlighted(std::optional<std::string> entryId) {
  if (highlighted_)
    if (Gtk::Widget* old = rowOf(*highlighted_)) old->get_style_context()->remove_class("settings-highlighted");
  highlighted_ = std::move(entryId);
  if (highlighted_)
    if (Gtk::Widget* row = rowOf(*highlighted_)) row->get_style_context()->add_class("settings-highlighted");
}

namespace {

// The controls below `root` that take the focus, in the order of the widget tree.
std::vector<Gtk::Widget*> focusableControls(Gtk::Widget& root) {
  std::vector<Gtk::Widget*> found;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (!w.get_visible()) return;
    if (w.get_can_focus()) found.push_back(&w);
    if (auto* container = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : container->get_children()) walk(*child);
  };
  walk(root);
  return found;
}

}  // namespace

// Records the focus as a category, or as an entry and the position of a control within it, because
// the widgets themselves do not survive the rebuild. The result is empty when the focus is outside
// this screen.
SettingsScreen::FocusPlace SettingsScreen::focusPlace() const {
  FocusPlace place;
  auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  const Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (!focus || !focus->is_ancestor(*const_cast<SettingsScreen*>(this))) return place;
  for (const auto& [category, row] : categoryRows_)
    if (row == focus) place.category = category;
  for (const auto& [id, target] : rows_) {
    if (target.life.expired() || (target.row != focus && !focus->is_ancestor(*target.row))) continue;
    const auto controls = focusableControls(*target.row);
    const auto at = std::find(controls.begin(), controls.end(), focus);
    place.entryId = id;
    // With the focus on the second focusable control of the row this is 1; a control that is not
    // in the walk counts as the first.
    place.control = at == controls.end() ? 0 : static_cast<int>(at - controls.begin());
  }
  return place;
}

// Looks the recorded place up among the new rows. An empty place leaves the focus where it is.
void SettingsScreen::refocus(const FocusPlace& place) {
  if (place.category) {
    if (auto it = categoryRows_.find(*place.category); it != categoryRows_.end()) it->second->grab_focus();
    return;
  }
  if (!place.entryId) return;
  if (Gtk::Widget* row = rowOf(*place.entryId)) {
    const auto controls = focusableControls(*row);
    if (!controls.empty()) {
      // The rebuilt row may have fewer controls: position 2 in a row that now has two becomes 1,
      // the last.
      controls[std::min<std::size_t>(place.control, controls.size() - 1)]->grab_focus();
      return;
    }
  }
  // Its row has not come yet: the page's first control.
  detail_->child_focus(Gtk::DIR_TAB_FORWARD);
}

bool SettingsScreen::onKey(GdkEventKey* event) {
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  // Both letters are tested, as Shift or Caps Lock turns the key value into the capital.
  if (ctrl && (event->keyval == GDK_KEY_f || event->keyval == GDK_KEY_F)) {
    search_->grab_focus();
    return true;
  }
  if (event->keyval == GDK_KEY_Escape) {
    // Escape works in two steps: it clears a search first, and only with an empty query does it go
    // back.
    if (!query_.empty()) {
      search_->set_text("");
      query_.clear();
      buildList();
    } else if (auto* navigator = widgets::Navigator::of(*this)) {
      navigator->maybePop();
    }
    return true;
  }
  return false;
}

// Returns null, with nothing created, when `context` has no navigator. Otherwise the screen is
// managed by GTK, and the returned pointer must not be deleted.
SettingsScreen* pushSettingsScreen(Gtk::Widget& context, state::ProviderContainer& container,
                                   SettingsCallbacks callbacks, std::optional<SettingsTarget> target,
                                   const std::string& routeName) {
  auto* navigator = widgets::Navigator::rootOf(context);
  if (!navigator) return nullptr;
  auto* screen = Gtk::make_managed<SettingsScreen>(container, std::move(callbacks), std::move(target));
  screen->show_all();
  navigator->push(*screen, routeName);
  // Its first control takes the focus, so that the screen's keys work at once.
  screen->child_focus(Gtk::DIR_TAB_FORWARD);
  return screen;
}

}  // namespace corvanta::settings
