/*
 * Builds the scrolling row of pills from one static table, then keeps its selection and texts in
 * step with that table. The pills are created in table order, so index i in pills_ and index i in
 * entries() stand for the same destination, and both the relabelling and the selection rely on it.
 * A tap callback made here only reports the destination to the owner; the highlight moves when
 * setSelected is called. No text is set while the pills are built: the localization callback fills
 * every label.
 */
#include "features/library/presentation/collection_chips.h"

#include <gtkmm.h>

#include "app/domain/theme/favorite_icons.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "core/localization/text_direction.h"
#include "features/library/presentation/edge_fade.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

LibraryPillTab::LibraryPillTab(std::string icon, std::function<void()> tap) : SelectableTab(std::move(tap)) {
  get_style_context()->add_class("library-pill");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(16);
  label_ = Gtk::make_managed<Gtk::Label>();
  label_->set_single_line_mode(true);
  row->pack_start(*image, false, false);
  row->pack_start(*label_, false, false);
  add(*row);
  row->show_all();
  set_valign(Gtk::ALIGN_CENTER);
}

// The isolated form is for display only; the accessible name gets the label just as it was passed.
void LibraryPillTab::setLabel(const std::string& label) {
  label_->set_text(localization::bidiIsolate(label));
  widgets::setAccessibleName(*this, label);
}

// Built once, on the first call. The order here is the order on screen, and the chats collection
// has no entry.
const std::vector<CollectionChips::Entry>& CollectionChips::entries() {
  static const std::vector<Entry> list = {
      {LibraryCollection::favorites, theme::favoriteIcon(true)},
      {LibraryCollection::playlists, "view-list-symbolic"},
      {LibraryCollection::downloads, "folder-download-symbolic"},
      {LibraryCollection::songs, "audio-x-generic-symbolic"},
      {std::nullopt, "folder-symbolic"},
      {LibraryCollection::artists, "avatar-default-symbolic"},
      {LibraryCollection::videos, "folder-videos-symbolic"},
  };
  return list;
}

namespace {

// No collection stands for the shelf manager. The chats case leaves the switch and gives an empty
// label, since no pill is made for it.
std::string pillLabel(const l10n::AppLocalizations& texts, const std::optional<LibraryCollection>& collection) {
  if (!collection) return texts.manageFolders();
  switch (*collection) {
    case LibraryCollection::favorites:
      return texts.favorites();
    case LibraryCollection::playlists:
      return texts.collectionPlaylists();
    case LibraryCollection::downloads:
      return texts.downloads();
    case LibraryCollection::songs:
      return texts.collectionSongs();
    case LibraryCollection::artists:
      return texts.collectionArtists();
    case LibraryCollection::videos:
      return texts.collectionVideos();
    case LibraryCollection::chats:
      break;
  }
  return {};
}

}  // namespace

CollectionChips::CollectionChips(LibraryCollection selected, std::function<void(LibraryCollection)> select,
                                 std::function<void()> manage)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("library-collection-chips");
  auto* rail = Gtk::make_managed<widgets::ChipRail>();
  rail->set_kinetic_scrolling(true);
  rail->set_overlay_scrolling(true);
  // Insets of 4 at both ends of the scrolled row.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(rail->get_child())) {
    // A ScrolledWindow wraps a child that cannot scroll by itself in a viewport, so the row sits
    // two levels down. With a different structure the casts give null and the insets are left out.
    if (auto* row = dynamic_cast<Gtk::Box*>(viewport->get_child())) {
      row->set_margin_start(4);
      row->set_margin_end(4);
    }
  }
  for (const auto& entry : entries()) {
    std::function<void()> tap;
    if (entry.collection) {
      // Copied by value, so that the callback holds no reference to the table entry.
      LibraryCollection collection = *entry.collection;
      tap = [select, collection] {
        if (select) select(collection);
      };
    } else {
      tap = [manage] {
        if (manage) manage();
      };
    }
    auto* pill = Gtk::make_managed<LibraryPillTab>(entry.icon, std::move(tap));
    pill->set_name(std::string("library-destination-") +
                   (entry.collection ? std::string(libraryCollectionName(*entry.collection)) : std::string("folders")));
    rail->addChip(*pill);
    pills_.push_back(pill);
  }
  fade_ = Gtk::make_managed<EdgeFade>(*rail);
  // Only the height is requested, and it follows the text scale read here; -1 leaves the width to
  // the layout.
  set_size_request(-1, static_cast<int>(theme::chipStripHeight(theme::textScaleFactor())));
  pack_start(*fade_, true, true);
  fade_->show();
  setSelected(selected);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    for (std::size_t i = 0; i < pills_.size(); ++i) pills_[i]->setLabel(pillLabel(texts, entries()[i].collection));
  });
}

// The entry without a collection never matches. With songs selected, index 3 is set and the other
// six are cleared; with chats, all seven are cleared.
void CollectionChips::setSelected(LibraryCollection selected) {
  for (std::size_t i = 0; i < pills_.size(); ++i)
    pills_[i]->setSelected(entries()[i].collection && *entries()[i].collection == selected);
}

}  // namespace corvanta::library
