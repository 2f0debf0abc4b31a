/*
 * Builds the folder tabs of the chats list and the tile with a folder's sync switch.
 * ChatFolderTabs makes one set of tabs, all chats first, and lays them out either as a scrolling
 * column or as a chip rail inside an EdgeFade; a tap passes the tab's folder id to select, or no
 * id for all chats. FolderSyncTile keeps the value it was built with and only reports a request to
 * change it.
 */
#include "features/library/presentation/chat_folder_tabs.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "core/localization/text_direction.h"
#include "features/library/presentation/edge_fade.h"
#include "l10n/app_localizations.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::library {

ChatFolderTab::ChatFolderTab(const std::string& label, bool selected, std::function<void()> tap, bool vertical)
    : SelectableTab(std::move(tap)) {
  auto style = get_style_context();
  style->add_class("folder-tab");
  style->add_class(vertical ? "vertical" : "horizontal");
  label_ = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(label));
  label_->set_single_line_mode(true);
  label_->set_ellipsize(Pango::ELLIPSIZE_END);
  label_->set_xalign(0);
  // At most 240 wide with the insets.
  label_->set_max_width_chars(26);
  add(*label_);
  label_->show();
  if (vertical) {
    set_hexpand(true);
  } else {
    set_valign(Gtk::ALIGN_FILL);
  }
  // The accessible name is the label as given, without the isolation applied to the visible text.
  widgets::setAccessibleName(*this, label);
  setSelected(selected);
}

// Reads the visible label, so the result has been through bidiIsolate and need not equal the
// string given to the constructor.
std::string ChatFolderTab::labelText() const { return label_->get_text(); }

ChatFolderTabs::ChatFolderTabs(const std::vector<const telegram_sources::TelegramSourceGroup*>& folders,
                               const std::vector<std::string>& labels, const std::string& allLabel,
                               std::optional<std::string> selectedId,
                               std::function<void(std::optional<std::string>)> select, bool vertical)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name(vertical ? "chat-folder-column" : "chat-folder-strip");
  auto add = [&](const std::string& label, bool selected, std::optional<std::string> id) {
    // The tab's action outlives this constructor, so it holds its own copies of select and id.
    auto* tab = Gtk::make_managed<ChatFolderTab>(label, selected, [select, id] {
      if (select) select(id);
    }, vertical);
    tabs_.push_back(tab);
  };
  add(allLabel, !selectedId, std::nullopt);
  // A folder without an entry in labels shows its own name: with three folders and two labels, the
  // third falls back to name(). A selectedId that matches no folder leaves every tab unselected,
  // as the all-chats tab is selected only when there is no id.
  for (std::size_t i = 0; i < folders.size(); ++i)
    add(i < labels.size() ? labels[i] : folders[i]->name(), selectedId && *selectedId == folders[i]->id(),
        folders[i]->id());

  if (vertical) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->set_margin_top(8);
    column->set_margin_bottom(8);
    for (auto* tab : tabs_) column->pack_start(*tab, false, false);
    scroller->add(*column);
    pack_start(*scroller, true, true);
  } else {
    auto* rail = Gtk::make_managed<widgets::ChipRail>();
    for (auto* tab : tabs_) rail->addChip(*tab);
    auto* fade = Gtk::make_managed<EdgeFade>(*rail);
    set_size_request(-1, static_cast<int>(theme::chipStripHeight(theme::textScaleFactor())));
    pack_start(*fade, true, true);
  }
  show_all();
}

FolderSyncTile::FolderSyncTile(bool syncs, std::function<void(bool)> changed)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), syncs_(syncs) {
  set_name("folder-sync-tile");
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->get_style_context()->add_class("list-row-title");
  title->set_xalign(0);
  title->set_line_wrap(true);
  subtitle_ = Gtk::make_managed<Gtk::Label>();
  subtitle_->get_style_context()->add_class("list-row-subtitle");
  subtitle_->set_xalign(0);
  subtitle_->set_line_wrap(true);
  text->pack_start(*title, false, false);
  text->pack_start(*subtitle_, false, false);
  switch_ = Gtk::make_managed<widgets::ToggleSwitch>();
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // Set before the handler is connected, so the starting value isn't taken for a request.
  switch_->set_active(syncs);
  pack_start(*text, true, true);
  pack_start(*switch_, false, false);
  // The switch always shows the library's value: a change is only asked for, and the owner builds a
  // new tile when the library reports the new value.
  switch_->property_active().signal_changed().connect([this, changed] {
    const bool wanted = switch_->get_active();
    // Putting the switch back runs this handler again, and this check ends that second run. With
    // syncs_ true, a tap gives wanted false; set_active(true) re-enters with wanted equal to
    // syncs_ and returns, and then changed(false) is called once.
    if (wanted == syncs_) return;
    switch_->set_active(syncs_);
    if (changed) changed(wanted);
  });
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& texts) {
    title->set_text(texts.keepFolderFresh());
    subtitle_->set_text(syncs_ ? texts.keepFolderFreshOn() : texts.keepFolderFreshOff());
    widgets::setAccessibleName(*switch_, texts.keepFolderFresh());
  });
  show_all();
}

}  // namespace corvanta::library
