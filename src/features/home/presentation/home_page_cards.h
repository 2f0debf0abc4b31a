#pragma once

// The header line and the cards above and below Home's shelves: the greeting with the downloads
// action, the lead cards (what plays, the loading placeholder, the first run, shuffle, the first
// result), the invitation to pick chats, the Saved Messages tip and last month's recap card. Each is
// drawn from the values and callbacks it is given.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace Gtk {
class Label;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::home {

// Compact below 360 wide or when the text scale makes 16 larger than 21.
bool homeCardIsCompact(int width);

// The greeting ("Hi" and the first name, else the app's name) and the downloads action.
class HomeGreetingRow : public Gtk::Box {
 public:
  HomeGreetingRow(std::string firstName, std::function<void()> onDownloads);
  void setFirstName(std::string firstName);
  bool compact() const { return compact_; }
  Gtk::Label& title() { return *title_; }
  Gtk::Button& downloads() { return *downloads_; }

 private:
  void layOut(bool compact);
  void applyTexts();

  std::string firstName_;
  bool compact_ = false;
  Gtk::Label* title_ = nullptr;
  Gtk::Button* downloads_ = nullptr;
};

// What plays, on the deeper dark colour of its seal whatever the theme; opens the player.
class HomeHeroCard : public Gtk::Button {
 public:
  HomeHeroCard(state::ProviderContainer& container, const std::string& userId, const library::MediaItem& item,
               std::function<void()> onOpenPlayer);
  const std::string& mediaId() const { return mediaId_; }

 private:
  std::string mediaId_;
};

class HomeHeroSkeleton : public Gtk::Box {
 public:
  HomeHeroSkeleton();
};

// The empty library's card: the failed first scan, the scan running, or the choice of chats.
class HomeFirstRunCard : public Gtk::Box {
 public:
  enum class Form { scanFailed, scanning, pick };
  struct Actions {
    std::function<void()> pick{};
    std::function<void()> findChannels{};
    std::function<void()> retry{};
  };
  // `texts` are the page's: the card is made before it is placed and learns no language itself.
  HomeFirstRunCard(const l10n::AppLocalizations& texts, bool syncing,
                   std::optional<telegram_sources::LibrarySyncSummary> summary, Actions actions);
  Form form() const { return form_; }

 private:
  Form form_;
};

class HomeShuffleCard : public Gtk::Button {
 public:
  explicit HomeShuffleCard(std::function<void()> onShuffle);
};

// A short card with an icon, a title, a body and one action.
class HomeSummaryCard : public Gtk::Box {
 public:
  HomeSummaryCard(const std::string& key, const std::string& icon, const std::string& title, const std::string& body,
                  const std::string& actionLabel, std::function<void()> action);
  bool compact() const { return compact_; }
  Gtk::Button& action() { return *action_; }

 private:
  void layOut(bool compact);

  bool compact_ = false;
  Gtk::Box* content_ = nullptr;
  Gtk::Box* texts_ = nullptr;
  Gtk::Box* line_ = nullptr;
  Gtk::Label* body_ = nullptr;
  Gtk::Button* action_ = nullptr;
};

// The invitation to pick the chats to start with; once dismissed, only its "Choose chats" button.
class HomePickerInvite : public Gtk::Box {
 public:
  HomePickerInvite(bool alreadyShown, std::function<void()> onOpen, std::function<void()> onDismiss);
  Gtk::Button& open() { return *open_; }
  // Null once dismissed.
  Gtk::Button* notNow() { return notNow_; }

 private:
  Gtk::Button* open_ = nullptr;
  Gtk::Button* notNow_ = nullptr;
};

class HomeSavedMessagesTip : public Gtk::Box {
 public:
  HomeSavedMessagesTip();
};

// Last month's recap during the first seven days of a month, asked once when the card is made;
// draws nothing without plays, on failure, or after the 7th.
class HomeLastMonthCard : public Gtk::Box {
 public:
  HomeLastMonthCard(state::ProviderContainer& container, std::string userId,
                    std::function<void(std::string month)> onOpen, time::DateTime now);
  ~HomeLastMonthCard() override;
  const std::optional<std::string>& month() const { return month_; }
  // Null while the card draws nothing.
  Gtk::Button* tile() { return tile_; }

 private:
  void show(std::int64_t plays);

  std::function<void(std::string)> onOpen_;
  std::optional<std::string> month_;
  Gtk::Button* tile_ = nullptr;
  async::TaskScope tasks_;
};

}  // namespace corvanta::home
