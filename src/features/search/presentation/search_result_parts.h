#pragma once

// The pieces of the Search tab's results and idle page: the top result card, the rows of chat and
// playlist matches, the mood cards and the name dialog of a saved search. Each is built from values
// and calls back; the screen keeps the state.

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ArtworkImage;
class ChatAvatarImage;
}  // namespace corvanta::widgets
namespace corvanta::telegram_sources {
class TelegramChatSummary;
}
namespace corvanta::playlists {
class Playlist;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::search {

// The artwork edge of the top result: smaller once the text scale takes 14-point text past 20.
int topResultArtworkEdge(double textScaleFactor);

// The first result, shown large: the badge row (star, "Top result", kind), the artwork, the title,
// the artist, a line of the duration and the playlist count, the source chat, and a play button.
// A tap on the card belongs to the list around it; the button plays as well.
class TopResultCard : public Gtk::Box {
 public:
  TopResultCard(state::ProviderContainer& container, const library::MediaItem& item, const std::string& userId,
                std::int64_t playlistCount, const l10n::AppLocalizations& texts, std::function<void()> onPlay);

  Gtk::Label& titleLabel() { return *title_; }
  // Null when the item has no artist, no duration or count, or no source title.
  Gtk::Label* artistLabel() { return artist_; }
  Gtk::Label* factsLabel() { return facts_; }
  Gtk::Label* sourceLabel() { return source_; }
  Gtk::Label& kindBadge() { return *badge_; }
  Gtk::Button& playButton() { return *play_; }
  widgets::ArtworkImage& artwork() { return *artwork_; }
  // The lines under the title as a reader hears them: the artist, the facts and the source chat.
  std::string spokenLines(const std::string& localeName) const;

 private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* artist_ = nullptr;
  Gtk::Label* facts_ = nullptr;
  Gtk::Label* source_ = nullptr;
  Gtk::Label* badge_ = nullptr;
  Gtk::Button* play_ = nullptr;
  widgets::ArtworkImage* artwork_ = nullptr;
};

// A chat match: its photo (a chat bubble without one), the title and its media count.
Gtk::Widget* buildChatMatchRow(state::ProviderContainer& container, const std::string& userId,
                               const telegram_sources::TelegramChatSummary& chat, const l10n::AppLocalizations& texts);

// A playlist match: its cover, the name and its item count for its kind.
Gtk::Widget* buildPlaylistMatchRow(state::ProviderContainer& container, const std::string& userId,
                                   const playlists::Playlist& playlist, const l10n::AppLocalizations& texts);

// The six mood cards in two rows that scroll sideways, filled column by column. `onSelect` gets the
// card's genre id.
class MoodCardGrid : public Gtk::ScrolledWindow {
 public:
  static constexpr int kHeight = 78;
  static constexpr int kCardWidth = 148;

  explicit MoodCardGrid(std::function<void(const std::string& genreId)> onSelect);

  // Labels in the language; gradients for a dark or light theme.
  void update(const std::string& languageCode, bool dark);
  const std::vector<Gtk::Button*>& cards() const { return cards_; }
  // The column and row a card stands in.
  std::pair<int, int> cellOf(std::size_t card) const;

 private:
  std::vector<Gtk::Button*> cards_;
  std::vector<Gtk::Label*> labels_;
  std::vector<Glib::RefPtr<Gtk::CssProvider>> styles_;
};

// Asks for the name of a saved search: a dialog on the context's overlay host with one field, filled
// with `initialName` and focused. The trimmed text on Save or Enter; none on Cancel, on a dismissal,
// or without a host.
async::Task<std::optional<std::string>> askShelfName(Gtk::Widget& context, std::string initialName);

}  // namespace corvanta::search
