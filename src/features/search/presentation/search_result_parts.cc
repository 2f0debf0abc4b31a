/*
 * Builds the visual parts around the search results: the top result card, the rows for matching
 * chats and playlists, the grid of mood cards, and the dialog that asks for a shelf name. The card
 * and the match rows take their content when built, while the mood grid is created without words
 * or colours and gets both from update(). Names and titles are wrapped in direction isolates, so
 * that right-to-left and left-to-right text can share a line. The dialog is a coroutine that waits
 * for its modal route to close and reads the answer from the route's result.
 */
#include "features/search/presentation/search_result_parts.h"

#include <gtkmm.h>

#include <any>
#include <memory>

#include "app/domain/theme/mood_palette.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "core/async/awaiters.h"
#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "features/library/application/library_formatters.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/search/domain/music_genre_taxonomy.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "l10n/app_localizations.h"

namespace corvanta::search {

namespace {

// One line with an ellipsis by default. Line wrapping is turned on for larger counts because GTK
// applies a line limit only to a label that wraps.
Gtk::Label* partLabel(const std::string& text, theme::TextRole role, const char* name, int lines = 1) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines > 1) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(lines);
  }
  theme::applyTextStyle(*label, role);
  return label;
}

// A result row of the matches: the picture, then the title over an optional second line.
Gtk::Box* matchRow(const char* name, Gtk::Widget& picture, const std::string& title, const std::string& subtitle,
                   const l10n::AppLocalizations& texts) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name(name);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  picture.set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(picture, Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  // A Persian title in an English interface, or the reverse, keeps its own direction without
  // reordering what surrounds it.
  words->pack_start(*partLabel(localization::bidiIsolate(title), theme::TextRole::bodyLarge,
      "search-match-title"), Gtk::PACK_SHRINK);
  if (!subtitle.empty()) {
    auto* second = partLabel(subtitle, theme::TextRole::bodySmall, "search-match-subtitle");
    second->get_style_context()->add_class("fg-textSecondary");
    words->pack_start(*second, Gtk::PACK_SHRINK);
  }
  row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  // The accessible name gets the plain title, without the isolate used on screen, and joins the
  // second line to it when there is one.
  widgets::setAccessibleName(*row, subtitle.empty() ? title : localization::joinFacts({title, subtitle}, texts.localeName()));
  // The list reads its row by the title, with this second line under it.
  if (!subtitle.empty()) widgets::setAccessibleDescription(*row, subtitle);
  return row;
}

// The switch has no default, so a compiler can warn when a new icon lacks a case. The return after
// it covers a value outside the enum.
const char* moodIconName(MoodIcon icon) {
  switch (icon) {
    case MoodIcon::musicNote:
      return "audio-x-generic-symbolic";
    case MoodIcon::microphone:
      return "audio-input-microphone-symbolic";
    case MoodIcon::lightningBolt:
      return "corvanta-bolt-symbolic";
    case MoodIcon::headphones:
      return "audio-headphones-symbolic";
    case MoodIcon::spaLeaf:
      return "corvanta-spa-symbolic";
    case MoodIcon::dumbbell:
      return "corvanta-dumbbell-symbolic";
  }
  return "audio-x-generic-symbolic";
}

}  // namespace

// The picture shrinks when 14-unit text would grow beyond 20: a factor of 1.4 gives 19.6 and keeps
// 84, while 1.5 gives 21 and takes 68. That leaves more width for the enlarged words.
int topResultArtworkEdge(double textScaleFactor) { return 14 * textScaleFactor > 20 ? 68 : 84; }

// Stacks a badge line over a body of artwork, words and play button. Artist, facts and source get
// a label only when there is something to show, so their members may stay unassigned and
// spokenLines() tests each one. The item is read here and not kept, so a changed item needs a new
// card.
TopResultCard::TopResultCard(state::ProviderContainer& container, const library::MediaItem& item,
                             const std::string& userId, std::int64_t playlistCount, const l10n::AppLocalizations& texts,
                             std::function<void()> onPlay)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("search-top-result");
  get_style_context()->add_class("card");
  set_margin_bottom(8);  // apart from the first row under it

  auto* badges = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* star = Gtk::make_managed<Gtk::Image>("starred-symbolic", Gtk::ICON_SIZE_MENU);
  star->get_style_context()->add_class("fg-accent");
  badges->pack_start(*star, Gtk::PACK_SHRINK);
  auto* heading = partLabel(texts.searchTopResult(), theme::TextRole::labelLarge, "search-top-result-heading");
  heading->get_style_context()->add_class("fg-accent");
  badges->pack_start(*heading, Gtk::PACK_SHRINK);
  // The kind badge: its icon and name in a pill.
  const bool video = item.kind() == library::MediaKind::video;
  auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  pill->get_style_context()->add_class("badge");
  pill->set_valign(Gtk::ALIGN_CENTER);
  pill->pack_start(*Gtk::make_managed<Gtk::Image>(video ? "video-x-generic-symbolic" : "audio-x-generic-symbolic",
                                                 Gtk::ICON_SIZE_MENU),
                   Gtk::PACK_SHRINK);
  badge_ = partLabel(video ? texts.video() : texts.mediaTypeMusic(), theme::TextRole::labelSmall, "search-top-result-kind");
  pill->pack_start(*badge_, Gtk::PACK_SHRINK);
  badges->pack_start(*pill, Gtk::PACK_SHRINK);
  pack_start(*badges, Gtk::PACK_SHRINK);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // The text scale is read once, so the artwork keeps this size for the life of the card.
  const int edge = topResultArtworkEdge(theme::textScaleFactor());
  artwork_ = Gtk::make_managed<widgets::ArtworkImage>(container, userId, item.id(), video, edge, 12);
  artwork_->set_valign(Gtk::ALIGN_START);
  body->pack_start(*artwork_, Gtk::PACK_SHRINK);

  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  title_ = partLabel(localization::bidiIsolate(item.title()), theme::TextRole::titleMedium,
      "search-top-result-title", 2);
  // Replaces the plain text set above with a bold version. The title is escaped because it may
  // hold "&" or "<", which markup would try to parse.
  title_->set_markup("<b>" + Glib::Markup::escape_text(localization::bidiIsolate(item.title())) + "</b>");
  // The isolate keeps the title in its own direction; the label sits at the interface's start.
  words->pack_start(*title_, Gtk::PACK_SHRINK);
  if (!item.artist().empty()) {
    artist_ = partLabel(localization::bidiIsolate(item.artist()), theme::TextRole::bodyMedium,
        "search-top-result-artist");
    artist_->get_style_context()->add_class("fg-textSecondary");
    words->pack_start(*artist_, Gtk::PACK_SHRINK);
  }
  // Collects the facts that exist, so that no separator stands beside a missing one. An item
  // without a duration, or with one of 0 seconds, that is in two playlists shows just the playlist
  // text; with neither fact the line is left out.
  std::vector<std::string> facts;
  if (item.durationSeconds() && *item.durationSeconds() >= 1)
    facts.push_back(library::formatMediaDuration(*item.durationSeconds(), texts.localeName()));
  if (playlistCount >= 1) facts.push_back(texts.mediaInPlaylists(playlistCount));
  if (!facts.empty()) {
    // Each part isolated, so that the line runs in the interface's direction.
    facts_ = partLabel(localization::joinFacts(facts, texts.localeName()), theme::TextRole::bodySmall,
                       "search-top-result-facts");
    facts_->get_style_context()->add_class("fg-textSecondary");
    words->pack_start(*facts_, Gtk::PACK_SHRINK);
  }
  // The source may be missing or present but empty; both leave the chip out, picture included.
  if (item.sourceTitle() && !item.sourceTitle()->empty()) {
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    chip->set_name("search-top-result-source");
    auto* photo = Gtk::make_managed<widgets::ChatAvatarImage>(container, userId, item.chatId(), 14,
                                                              "user-available-symbolic", *item.sourceTitle());
    photo->set_valign(Gtk::ALIGN_CENTER);
    chip->pack_start(*photo, Gtk::PACK_SHRINK);
    source_ = partLabel(localization::bidiIsolate(*item.sourceTitle()), theme::TextRole::labelSmall,
        "search-top-result-source-title");
    source_->get_style_context()->add_class("fg-textSecondary");
    chip->pack_start(*source_, Gtk::PACK_SHRINK);
    words->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  body->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);

  play_ = Gtk::make_managed<Gtk::Button>();
  play_->set_name("search-top-result-play");
  play_->get_style_context()->add_class("filled");
  // A round button rather than the theme's stadium.
  static const Glib::RefPtr<Gtk::CssProvider> round = [] {
    // Runs once, on the first card built; later cards share the same provider.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("button { min-width: 48px; min-height: 48px; padding: 0; }");
    return provider;
  }();
  // One step above application priority, so these rules win over a theme loaded at that level. The
  // provider is attached to this button's context alone and leaves other buttons as they are.
  play_->get_style_context()->add_provider(round, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  play_->set_image_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
  play_->set_valign(Gtk::ALIGN_CENTER);
  play_->set_tooltip_text(texts.playPlayback());
  widgets::setAccessibleName(*play_, texts.playPlayback());
  // The callback moves into the signal connection, so onPlay must not be used after this line.
  play_->signal_clicked().connect(std::move(onPlay));
  body->pack_end(*play_, Gtk::PACK_SHRINK);
  pack_start(*body, Gtk::PACK_SHRINK);
  // The card's inset, on its two rows.
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(badges), static_cast<Gtk::Widget*>(body)}) {
    part->set_margin_start(12);
    part->set_margin_end(12);
  }
  // The inset at the top belongs to the badge line and the one at the bottom to the body; the gap
  // between them is the box's own spacing of 8.
  badges->set_margin_top(12);
  body->set_margin_bottom(12);
  show_all();
}

// Reads the text back from the labels, so the spoken lines match what is on screen, in the order
// artist, facts, source. The title is not part of it. A card without an artist starts with its
// facts.
std::string TopResultCard::spokenLines(const std::string& localeName) const {
  std::vector<std::string> lines;
  for (const Gtk::Label* label : {artist_, facts_, source_}) {
    if (label && !label->get_text().empty()) lines.push_back(label->get_text());
  }
  return localization::joinFacts(lines, localeName);
}

// A chat with no media passes an empty second line, and matchRow() then leaves out both the label
// and the accessible description, so "0 items" never appears.
Gtk::Widget* buildChatMatchRow(state::ProviderContainer& container, const std::string& userId,
                               const telegram_sources::TelegramChatSummary& chat, const l10n::AppLocalizations& texts) {
  auto* photo = Gtk::make_managed<widgets::ChatAvatarImage>(container, userId, chat.id(), 44, "user-available-symbolic",
                                                            chat.title());
  return matchRow("search-chat-match", *photo, chat.title(),
                  chat.mediaCount() >= 1 ? texts.mediaItemCount(chat.mediaCount()) : std::string(), texts);
}

// Unlike a chat row, this one passes the formatted count for an empty playlist too, since the text
// also depends on the playlist's kind.
Gtk::Widget* buildPlaylistMatchRow(state::ProviderContainer& container, const std::string& userId,
                                   const playlists::Playlist& playlist, const l10n::AppLocalizations& texts) {
  auto* cover =
      Gtk::make_managed<playlists::PlaylistCover>(container, userId, playlist.coverMediaIds(), playlist.kind(), 44);
  return matchRow("search-playlist-match", *cover, playlist.name(),
                  playlists::formatPlaylistItemCount(texts, playlist.kind(), playlist.itemCount()), texts);
}

// Lays the cards out in two rows that scroll sideways. The labels are still empty and the
// gradients missing afterwards, so update() has to run before the grid is worth showing.
MoodCardGrid::MoodCardGrid(std::function<void(const std::string&)> onSelect) {
  set_name("search-moods");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_size_request(-1, kHeight);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(8);
  grid->set_column_spacing(8);
  grid->set_row_homogeneous(true);
  const auto& items = moodCards();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    card->set_name("search-mood-" + items[i].genreId);
    card->get_style_context()->add_class("corvanta-mood-card");
    // Two cards and the row spacing of 8 share kHeight, so the spacing here must stay equal to the
    // one set on the grid.
    card->set_size_request(kCardWidth, (kHeight - 8) / 2);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->pack_start(*Gtk::make_managed<Gtk::Image>(moodIconName(items[i].icon), Gtk::ICON_SIZE_BUTTON),
                        Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    card->add(*content);
    const std::string genreId = items[i].genreId;
    // Each button holds its own copy of the callback and of the genre id, so neither depends on
    // this constructor's variables.
    card->signal_clicked().connect([onSelect, genreId] { onSelect(genreId); });
    const auto [column, row] = cellOf(i);
    grid->attach(*card, column, row);
    // Cards and labels are stored in the order of moodCards(); update() uses the same index for
    // all three.
    cards_.push_back(card);
    labels_.push_back(label);
  }
  add(*grid);
  show_all();
}

// Fills downwards first, then to the right: cards 0 and 1 form the first column, and card 3 lands
// in column 1, row 1.
std::pair<int, int> MoodCardGrid::cellOf(std::size_t card) const {
  return {static_cast<int>(card / 2), static_cast<int>(card % 2)};
}

// Can be called again for each change of language or theme. The palette needs an entry for every
// paletteIndex, which run from 0 to 5.
void MoodCardGrid::update(const std::string& languageCode, bool dark) {
  const auto& palette = dark ? theme::MoodPalette::dark() : theme::MoodPalette::light();
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const auto& item = moodCards()[i];
    // Escaping is needed even for these fixed labels, as "Hip-Hop & Rap" holds a bare "&" that is
    // not valid markup.
    labels_[i]->set_markup("<span weight=\"bold\" size=\"11pt\">" + Glib::Markup::escape_text(item.label(languageCode)) +
                           "</span>");
    widgets::setAccessibleName(*cards_[i], item.label(languageCode));
    const auto& [start, end] = palette.cards[static_cast<std::size_t>(item.paletteIndex)];
    // White text and icon on the card's own diagonal gradient, above the theme's button style.
    auto context = cards_[i]->get_style_context();
    // The old provider goes before the new one is added, or each update would leave another on the
    // same context. On the first call styles_ may still be empty, hence the size check before the
    // index.
    if (styles_.size() > i && styles_[i]) context->remove_provider(styles_[i]);
    styles_.resize(cards_.size());
    styles_[i] = Gtk::CssProvider::create();
    styles_[i]->load_from_data("button { background-image: linear-gradient(135deg, " + theme::cssColor(start) + ", " +
                               theme::cssColor(end) +
                               "); color: #ffffff; border-radius: 14px; min-height: 0; padding: 0 12px; border: none; }");
    // Attached to one card's own context, so the plain "button" selector colours that card and no
    // other.
    context->add_provider(styles_[i], GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
}

// Gives the trimmed name when the user saves, and nothing when the dialog closes without one or no
// overlay host is found. Saving a blank field gives an empty string, not nullopt, so the caller
// has to tell the two apart. The context is used only before the wait, while initialName is taken
// by value so that the coroutine owns it.
async::Task<std::optional<std::string>> askShelfName(Gtk::Widget& context, std::string initialName) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) co_return std::nullopt;
  const auto& texts = widgets::localizationsFor(context);
  auto* dialog = widgets::dialogColumn(texts.shelfThisSearch(), "", "search-shelf-dialog");
  auto* fieldLabel = widgets::noteLabel(texts.shelfSearchName());
  fieldLabel->set_margin_start(24);
  fieldLabel->set_margin_end(24);
  dialog->pack_start(*fieldLabel, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<widgets::AutoDirectionTextField>();
  field->set_name("search-shelf-name");
  // Ties the visible label to the field, so a mnemonic in its text would move the focus there.
  fieldLabel->set_mnemonic_widget(*field);
  field->set_placeholder_text(texts.shelfSearchName());
  widgets::setAccessibleName(*field, texts.shelfSearchName());
  field->set_text(initialName);
  field->set_margin_start(24);
  field->set_margin_end(24);
  dialog->pack_start(*field, Gtk::PACK_SHRINK);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* cancel = Gtk::make_managed<Gtk::Button>(texts.cancel());
  cancel->set_name("search-shelf-cancel");
  cancel->get_style_context()->add_class("text");
  auto* save = Gtk::make_managed<Gtk::Button>(texts.save());
  save->set_name("search-shelf-save");
  save->get_style_context()->add_class("filled");
  actions->pack_start(*cancel, Gtk::PACK_SHRINK);
  actions->pack_start(*save, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  // The handlers hold the route weakly, so the buttons do not keep it alive, and a click that
  // comes after it is gone does nothing.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  auto submit = [weak, field] {
    // The explicit std::string matters: the result travels as std::any, and the any_cast at the
    // end matches that exact type. Any other type would read as a cancelled dialog.
    if (auto open = weak.lock()) open->close(std::string(localization::trimWhiteSpace(field->get_text().raw())));
  };
  // Enter in the field and the save button share one path, so both trim the text in the same way.
  field->signal_activate().connect(submit);
  save->signal_clicked().connect(submit);
  cancel->signal_clicked().connect([weak] {
    if (auto open = weak.lock()) open->close();
  });
  // Comes after the push because a GTK widget can take the focus only once it sits inside a
  // window.
  field->grab_focus();
  // Turns the route's close callback into something the coroutine can await. It captures the route
  // strongly, so the route stays alive during the wait.
  auto start = [route](async::Completion<std::any> done) {
    route->onClosed([done](const std::any& result) { done.resolve(result); });
  };
  const std::any result = co_await async::fromCallback<std::any>(start);
  // The pointer form of any_cast gives null on an empty or different value instead of throwing, so
  // closing without a name falls through to nullopt.
  if (const auto* name = std::any_cast<std::string>(&result)) co_return *name;
  co_return std::nullopt;
}

}  // namespace corvanta::search
