/*
 * Builds the sheet of reaction chips and turns a click into the route's result. Each chip closes
 * the route with a PlaylistReactionChoice; pickPlaylistReaction() opens the sheet, waits for that
 * result and unpacks it, keeping "take it back" apart from "dismissed".
 */
#include "features/playlists/presentation/playlist_reaction_picker.h"

#include <gtkmm.h>

#include <any>

#include "app/widgets/app_sheet.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

namespace {

constexpr int kReactionSheetMaxWidth = 520;

// A chip with its text at the given size, or at the theme's size when points is 0. The active
// state is set here, before the caller connects signal_clicked(), because set_active(true) emits
// "clicked" too: connected earlier, a chip for the viewer's own reaction would close the sheet
// while it was being built.
Gtk::ToggleButton* reactionChip(const std::string& text, bool selected, double points) {
  auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
  chip->get_style_context()->add_class("chip");
  chip->set_active(selected);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (points > 0) {
    Pango::AttrList attributes;
    // Pango counts sizes in 1/1024 of a point, so 22 points become 22528.
    auto size = Pango::Attribute::create_attr_size(static_cast<int>(points * PANGO_SCALE));
    attributes.insert(size);
    label->set_attributes(attributes);
  }
  chip->add(*label);
  return chip;
}

}  // namespace

std::shared_ptr<widgets::ModalRoute> showPlaylistReactionPicker(Gtk::Widget& context,
                                                                std::optional<std::string> myReaction) {
  const auto& texts = widgets::localizationsFor(context);
  const std::string removeLabel = texts.reactionRemove();
  return widgets::showAppSheet(
      context,
      [myReaction, removeLabel](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* chips = Gtk::make_managed<Gtk::FlowBox>();
        chips->set_name("playlist-reaction-picker");
        chips->set_selection_mode(Gtk::SELECTION_NONE);
        chips->set_halign(Gtk::ALIGN_CENTER);
        chips->set_column_spacing(8);
        chips->set_row_spacing(8);
        chips->set_max_children_per_line(7);
        chips->set_margin_start(16);
        chips->set_margin_end(16);
        chips->set_margin_bottom(24);
        widgets::ModalRoute* routePtr = &route;
        for (const std::string& emoji : playlistReactionEmojis()) {
          // An empty myReaction equals no emoji, so no chip is selected then. Clicking the
          // selected chip still returns its emoji.
          auto* chip = reactionChip(emoji, myReaction == emoji, 22);
          chip->set_name("playlist-reaction-chip");
          chip->signal_clicked().connect([routePtr, emoji] { routePtr->close(PlaylistReactionChoice{emoji}); });
          chips->add(*chip);
        }
        if (myReaction) {
          auto* remove = reactionChip(removeLabel, false, 0);
          remove->set_name("playlist-reaction-remove");
          remove->signal_clicked().connect([routePtr] { routePtr->close(PlaylistReactionChoice{std::nullopt}); });
          chips->add(*remove);
        }
        chips->show_all();
        return chips;
      },
      playlistSheetOptions(context, kReactionSheetMaxWidth));
}

// Two levels of optional carry three answers: an empty outer one for a dismissed sheet, a filled
// outer one with an empty inner one to take the reaction back, and both filled for an emoji.
async::Task<std::optional<std::optional<std::string>>> pickPlaylistReaction(Gtk::Widget& context,
                                                                            std::optional<std::string> myReaction) {
  auto route = showPlaylistReactionPicker(context, std::move(myReaction));
  if (!route) co_return std::nullopt;
  const std::any result = co_await modalResult(route);
  // The pointer form of any_cast gives null for an empty or different result instead of throwing,
  // so a dismissal falls through to the last return.
  if (const auto* choice = std::any_cast<PlaylistReactionChoice>(&result)) {
    // std::in_place fills the outer optional even when emoji is empty; otherwise taking back could
    // be mistaken for a dismissal.
    co_return std::optional<std::optional<std::string>>(std::in_place, choice->emoji);
  }
  co_return std::nullopt;
}

}  // namespace corvanta::playlists
