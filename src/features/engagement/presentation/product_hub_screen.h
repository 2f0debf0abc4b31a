#pragma once

// The product hub: feedback, the user's requests, the roadmap and the release history in one card,
// and the community's official places when there are any. IdeasDoorCard, on Home, leads to it.

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace corvanta::widgets {
class SettingsRow;
}

namespace corvanta::engagement {

enum class ProductTarget;

class ProductHubScreen : public Gtk::Box {
 public:
  explicit ProductHubScreen(FeedbackSheetHost host);
  ~ProductHubScreen() override;

  widgets::SettingsRow& feedbackRow() { return *feedback_; }
  widgets::SettingsRow& requestsRow() { return *requests_; }
  widgets::SettingsRow& roadmapRow() { return *roadmap_; }
  widgets::SettingsRow& historyRow() { return *history_; }
  // Null while no official place is known.
  Gtk::Widget* community() const { return community_; }

 private:
  void open(ProductTarget target);
  void renderCommunity();

  FeedbackSheetHost host_;
  Gtk::Box* column_ = nullptr;
  widgets::SettingsRow* feedback_ = nullptr;
  widgets::SettingsRow* requests_ = nullptr;
  widgets::SettingsRow* roadmap_ = nullptr;
  widgets::SettingsRow* history_ = nullptr;
  Gtk::Widget* community_ = nullptr;
  Gtk::Label* communityHeading_ = nullptr;
  std::optional<std::string> placesLocale_;
  state::Subscription places_;
  async::TaskScope tasks_;
};

// Home's card that opens the product hub above the whole shell.
class IdeasDoorCard : public Gtk::Box {
 public:
  explicit IdeasDoorCard(FeedbackSheetHost host);

  Gtk::Button& row() { return *row_; }

 private:
  FeedbackSheetHost host_;
  Gtk::Button* row_ = nullptr;
};

}  // namespace corvanta::engagement
