#pragma once

// One calendar month of listening as the service counted it: the plays, the tracks and chats played
// most, a card about the whole library, stepping to earlier and later months, and a share link for
// Telegram. Each month switch or retry replaces the pending load; only the first load shows the
// skeleton, later ones keep what is shown until their answer arrives.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/application/play_callbacks.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/application/library_controller.h"

namespace Gtk {
class Button;
class Stack;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

struct MonthRecapScreenArgs {
  // "YYYY-MM", or none for the service's default month.
  std::optional<std::string> month{};
  std::function<async::Task<library::MonthRecapWithMedia>(std::optional<std::string> month)> load{};
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> items,
                                  playback::ShelfPlayOptions options)>
      playQueue{};
  std::function<async::Task<void>()> playUnplayed{};
};

// Telegram's share page for the product's site with the recap's share text.
std::string recapShareLink(const l10n::AppLocalizations& texts, std::string_view label,
                           const telegram_sources::MonthRecap& recap, const std::vector<library::MediaItem>& tracks);

class MonthRecapScreen : public Gtk::Box {
 public:
  MonthRecapScreen(state::ProviderContainer& container, MonthRecapScreenArgs args);
  ~MonthRecapScreen() override;

  // Replaces the pending load by one for `month`.
  void open(std::optional<std::string> month);
  // Replaces the pending load by one for the service's default month.
  void retry();

  // "loading", "error", "empty" or "recap".
  std::string shownBlock() const;
  const std::optional<library::MonthRecapWithMedia>& shown() const { return shown_; }
  // Null when the shown recap has no month row, share button or library card.
  Gtk::Button* earlierButton() const { return earlier_; }
  Gtk::Button* laterButton() const { return later_; }
  Gtk::Button* shareButton() const { return share_; }
  Gtk::Widget* libraryCard() const { return libraryCard_; }
  Gtk::Button* playSomethingNew() const { return playNew_; }
  // The track rows, in the recap's order.
  const std::vector<Gtk::Button*>& trackRows() const { return trackRows_; }
  // Plays the track at `index` within the recap's tracks of its kind.
  void playTrack(std::size_t index);
  void shareRecap();

 private:
  void start(std::optional<std::string> month);
  void render();
  Gtk::Widget* buildRecap(const l10n::AppLocalizations& texts);
  Gtk::Widget* buildLibraryCard(const l10n::AppLocalizations& texts, const telegram_sources::MonthRecap& recap);

  state::ProviderContainer& container_;
  MonthRecapScreenArgs args_;
  Gtk::Stack* body_ = nullptr;
  std::string block_ = "loading";
  std::optional<library::MonthRecapWithMedia> shown_;
  std::exception_ptr error_;
  int generation_ = 0;
  Gtk::Button* earlier_ = nullptr;
  Gtk::Button* later_ = nullptr;
  Gtk::Button* share_ = nullptr;
  Gtk::Widget* libraryCard_ = nullptr;
  Gtk::Button* playNew_ = nullptr;
  std::vector<Gtk::Button*> trackRows_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::home
