/*
 * Builds the strip of channel cards for a genre: a heading above a sideways scroller. Each card
 * combines its directory entry with the join state held in GenreChannelJoins, and its button hands
 * the channel's id back to that object. The join state is read once while a card is built, so a
 * later change shows after the row is built again.
 */
#include "features/search/presentation/genre_channels_row.h"

#include <gtkmm.h>

#include "features/account_data/presentation/account_data_style.h"
#include "features/search/application/genre_channel_joins.h"
#include "l10n/app_localizations.h"

namespace corvanta::search {

namespace {

// Starts at the leading edge and cuts long text with an ellipsis, so a long title or handle does
// not force its card wider.
Gtk::Label* genreChannelLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_lines(1);
  return label;
}

Gtk::Widget* genreChannelCard(const directory::DirectoryEntry& entry, GenreChannelJoins& joins,
                              const l10n::AppLocalizations& texts, const std::string& languageCode) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->set_name("genre-channel-" + entry.id);
  card->get_style_context()->add_class("card");
  card->set_size_request(210, -1);
  auto* title = genreChannelLabel("");
  // The title is outside text going into markup, so it is escaped; a bare "&" or "<" would
  // otherwise break the parsing.
  title->set_markup("<b>" + Glib::Markup::escape_text(entry.title) + "</b>");
  card->pack_start(*title, false, false);
  auto* handle = genreChannelLabel("@" + entry.username);
  handle->get_style_context()->add_class("dim-label");
  card->pack_start(*handle, false, false);
  // The same words and digits as the directory's own cards.
  if (entry.memberCount) {
    auto* members = genreChannelLabel(texts.directoryMemberCount(*entry.memberCount));
    members->set_name("genre-channel-members");
    members->get_style_context()->add_class("dim-label");
    card->pack_start(*members, false, false);
  }
  // Joined counts from either source: the entry as it was loaded, or a join made here that the
  // entry does not reflect yet.
  const bool joined = entry.joined || joins.joinedHere(entry.id);
  const bool joining = joins.joining(entry.id);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("join-channel-" + entry.id);
  button->get_style_context()->add_class("tonal");
  account_data::applyOwnStyle(*button, "button { min-height: 28px; padding: 2px 14px; }");
  button->set_halign(Gtk::ALIGN_START);
  button->set_valign(Gtk::ALIGN_END);
  // While the join runs, a spinner takes the place of the label, and the button below is
  // insensitive, so a second click cannot start another join.
  if (joining) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    button->add(*spinner);
  } else {
    button->set_label(genreJoinLabel(joined, languageCode));
  }
  button->set_sensitive(!joined && !joining);
  const std::string id = entry.id;
  // The id is copied because the entry may be gone by the time of the click. The joins object is
  // captured by reference and must outlive the button.
  button->signal_clicked().connect([&joins, id] { joins.join(id); });
  card->pack_end(*button, false, false);
  // Runs after all children are packed, so that the optional member count gets the same side inset
  // as the rest.
  for (auto* child : card->get_children()) {
    child->set_margin_start(12);
    child->set_margin_end(12);
  }
  title->set_margin_top(10);
  button->set_margin_bottom(10);
  return card;
}

}  // namespace

Gtk::Widget* buildGenreChannelsRow(const MusicGenre& genre, const std::vector<directory::DirectoryEntry>& entries,
                                   GenreChannelJoins& joins, const l10n::AppLocalizations& texts,
                                   const std::string& languageCode) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_name("search-genre-channels");
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->pack_start(*Gtk::make_managed<Gtk::Image>("network-workgroup-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
  auto* title = genreChannelLabel(genreChannelsHeading(genre, languageCode));
  title->get_style_context()->add_class("title");
  heading->pack_start(*title, true, true);
  column->pack_start(*heading, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Scrolls sideways when the cards do not fit and never vertically, so the height request of 140
  // is a minimum that taller cards can raise.
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_size_request(-1, 140);
  auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // With eight entries, the cards for indexes 0 to 5 are built and the last two are skipped.
  for (std::size_t i = 0; i < entries.size() && i < kGenreChannelLimit; ++i)
    cards->pack_start(*genreChannelCard(entries[i], joins, texts, languageCode), false, false);
  scroller->add(*cards);
  column->pack_start(*scroller, false, false);
  column->show_all();
  return column;
}

}  // namespace corvanta::search
