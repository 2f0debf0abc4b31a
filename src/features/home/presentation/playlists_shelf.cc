/*
 * Turns playlists and a channel's new-item count into Home tiles, and keeps the playlists shelf in
 * step with the latest async value. A new value goes through setPlaylists to rebuild, which throws
 * away the shelf's whole content and picks the body from the state: error, placeholders, cards or
 * note. A tile is built once from its own copy of the playlist or drop and is not updated later,
 * so changed data needs a new tile. Texts that depend on the language are set in localization
 * callbacks. Taps on playlist tiles travel back through the shelf's callbacks, which may be empty.
 */
#include "features/home/presentation/playlists_shelf.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/home/domain/shelf_grammar.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

namespace {

// Changes the weight inside the label's present attribute list, so other attributes already set on
// the label stay; setting a fresh list would drop them.
void setLabelWeight(Gtk::Label& label, Pango::Weight weight) {
  auto attrs = label.get_attributes();
  auto attribute = Pango::Attribute::create_attr_weight(weight);
  attrs.change(attribute);
  label.set_attributes(attrs);
}

}  // namespace

// ---- PlaylistShelfTile ----

PlaylistShelfTile::PlaylistShelfTile(state::ProviderContainer& container, const std::string& accountId,
                                     playlists::Playlist playlist, std::function<void()> onTap,
                                     std::function<void()> onPlay, bool showUnseen)
    : widgets::FocusRing(12), playlist_(std::move(playlist)) {
  set_name("playlist-shelf-tile");  // one name for all: alike tiles share their computed styles
  set_halign(Gtk::ALIGN_START);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_size_request(104, -1);

  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  // The cover is the overlay's main child and so gives it its size; what is added later only lies
  // on top. The alignments keep those parts in different corners: badge top start, partner face
  // bottom start, play button bottom end.
  stack->add(*Gtk::make_managed<playlists::PlaylistCover>(container, accountId, playlist_.coverMediaIds(),
                                                          playlist_.kind(), 104));
  // With a count of 0, or when not asked for, no badge is made and badge_ stays null, which
  // applyTexts and callers of unseenBadge() must allow for.
  if (showUnseen && playlist_.unseenEventCount() > 0) {
    badge_ = Gtk::make_managed<Gtk::Label>();
    badge_->set_name("playlist-unseen-badge");
    badge_->get_style_context()->add_class("badge");
    badge_->set_halign(Gtk::ALIGN_START);
    badge_->set_valign(Gtk::ALIGN_START);
    badge_->set_margin_start(6);
    badge_->set_margin_top(6);
    stack->add_overlay(*badge_);
  }
  if (playlist_.type() == playlists::PlaylistType::partner) {
    face_ = Gtk::make_managed<playlists::PartnerFace>(container, accountId, playlist_, 28);
    face_->set_name("playlist-partner-face");
    face_->set_halign(Gtk::ALIGN_START);
    face_->set_valign(Gtk::ALIGN_END);
    face_->set_margin_start(6);
    face_->set_margin_bottom(6);
    stack->add_overlay(*face_);
  }
  play_ = Gtk::make_managed<Gtk::Button>();
  play_->set_name("playlist-shelf-play");
  play_->set_image_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
  play_->get_style_context()->add_class("shelf-overlay-button");
  play_->get_style_context()->add_class("shelf-play-button");
  applyShelfStyle(*play_);
  play_->set_halign(Gtk::ALIGN_END);
  play_->set_valign(Gtk::ALIGN_END);
  play_->signal_clicked().connect([onPlay = std::move(onPlay)] {
    if (onPlay) onPlay();
  });
  stack->add_overlay(*play_);
  column->pack_start(*stack, false, false);

  name_ = shelfTileLabel(theme::TextRole::bodySmall, 2, "playlist-shelf-name");
  setLabelWeight(*name_, Pango::WEIGHT_MEDIUM);
  column->pack_start(*name_, false, false);

  press_.add(*column);
  press_.onActivate = [onTap = std::move(onTap)] {
    if (onTap) onTap();
  };
  setChild(press_);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
}

// Runs again on a language change, so it may only set texts, not add widgets. The name is isolated
// so that a right-to-left name cannot reorder the text around it, and the badge's number is
// formatted for the current locale.
void PlaylistShelfTile::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::string name = localization::bidiIsolate(playlist_.name());
  name_->set_text(name);
  press_.describe(name, {});
  if (badge_) {
    badge_->set_text(localization::formatLocalizedNumber(playlist_.unseenEventCount(), texts.localeName()));
    widgets::setAccessibleName(*badge_, texts.playlistUnseenChanges());
  }
  if (face_) widgets::setAccessibleName(*face_, playlists::partnerStatusLabel(texts, playlist_));
  play_->set_tooltip_text(texts.playPlaylist());
  widgets::setAccessibleName(*play_, texts.playPlaylist());
}

// ---- PlaylistsShelf ----

PlaylistsShelf::PlaylistsShelf(state::ProviderContainer& container, std::string accountId, std::string title,
                               bool partner, Callbacks callbacks,
                               state::AsyncValue<std::vector<playlists::Playlist>> playlists)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      accountId_(std::move(accountId)),
      title_(std::move(title)),
      partner_(partner),
      callbacks_(std::move(callbacks)),
      playlists_(std::move(playlists)) {
  set_name(partner_ ? "partner-playlists-shelf" : "playlists-shelf");
  // The constructor adds no content itself: header_ and body_ are null until the first rebuild,
  // and header() dereferences its pointer.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { rebuild(); });
}

void PlaylistsShelf::setPlaylists(state::AsyncValue<std::vector<playlists::Playlist>> playlists) {
  playlists_ = std::move(playlists);
  rebuild();
}

// Deleting a child also takes it out of the box, and get_children() returns a separate list, so
// the loop is not disturbed. tiles_ holds plain pointers into the deleted row and must be emptied
// with it; pointers taken earlier from header(), body() or tiles() end here too.
void PlaylistsShelf::rebuild() {
  for (Gtk::Widget* child : get_children()) delete child;
  tiles_.clear();
  // An empty cards vector has two meanings: no value yet (known is null), or a value from which
  // playlistShelfCards picked nothing. The branches below need known to tell them apart.
  const auto* known = playlists_.valueOrNull();
  const std::vector<playlists::Playlist> cards = known ? playlistShelfCards(*known, partner_) : std::vector<playlists::Playlist>{};

  header_ = Gtk::make_managed<ShelfHeader>(title_, 0, cards.empty() ? nullptr : callbacks_.seeAll);
  pack_start(*header_, false, false);

  // The order of the tests matters. A failed reload with 3 cards still known skips this branch and
  // the next and shows the cards; a failure with a known but empty list shows the error row, not
  // the empty note.
  if (playlists_.hasError() && cards.empty()) {
    body_ = Gtk::make_managed<ShelfErrorRow>(container_, playlists_.errorOrNull(), callbacks_.retry);
  } else if (!known) {
    body_ = Gtk::make_managed<ShelfTilesSkeleton>(ShelfGrammar::tiles);
  } else if (!cards.empty()) {
    auto* row = Gtk::make_managed<ShelfRow>(static_cast<int>(cards.size()), [this, &cards](int index) -> Gtk::Widget* {
      // The two callbacks below run on later clicks, when the local cards vector is gone, so each
      // keeps its own copy of the playlist.
      const playlists::Playlist card = cards[static_cast<std::size_t>(index)];
      auto open = [this, card] {
        if (callbacks_.openPlaylist) callbacks_.openPlaylist(card);
      };
      auto play = [this, card] {
        if (callbacks_.playPlaylist) callbacks_.playPlaylist(card);
      };
      // partner_ doubles as showUnseen: only the partner shelf's tiles can carry the unseen badge.
      auto* tile = Gtk::make_managed<PlaylistShelfTile>(container_, accountId_, card, open, play, partner_);
      tiles_.push_back(tile);
      return tile;
    });
    followShelfRowHeight(*row, ShelfGrammar::tiles);
    body_ = row;
  } else {
    body_ = emptyShelfNote(false);
  }
  pack_start(*body_, false, false);
  show_all_children();
}

// ---- ChannelDropTile ----

ChannelDropTile::ChannelDropTile(ChannelDrop drop, std::function<void()> onTap)
    : widgets::FocusRing(12), drop_(std::move(drop)) {
  // Unlike the playlist tiles, the name holds the chat id (chat 42 gives channel-drop-tile-42).
  set_name("channel-drop-tile-" + std::to_string(drop_.chatId));
  set_halign(Gtk::ALIGN_START);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->set_size_request(168, -1);
  card->get_style_context()->add_class("card");
  card->get_style_context()->add_class("shelf-drop-tile");
  applyShelfStyle(*card);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(12);
  column->set_margin_end(12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("audio-volume-high-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  icon->set_halign(Gtk::ALIGN_START);
  column->pack_start(*icon, false, false);
  auto* title = shelfTileLabel(theme::TextRole::titleSmall, 2, "channel-drop-title");
  // The chat's title does not depend on the language, so it is set once here; only the count is
  // renewed below.
  title->set_text(localization::bidiIsolate(drop_.title));
  column->pack_start(*title, false, false);
  count_ = shelfTileLabel(theme::TextRole::bodySmall, 1, "channel-drop-count");
  column->pack_start(*count_, false, false);
  card->pack_start(*column, true, true);
  press_.add(*card);
  press_.onActivate = [onTap = std::move(onTap)] {
    if (onTap) onTap();
  };
  setChild(press_);
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& texts) {
    // The count comes first because describe reads the finished text back from the label.
    count_->set_text(texts.homeNewTracksCount(drop_.newCount));
    press_.describe(title->get_text(), count_->get_text());
  });
}

}  // namespace corvanta::home
