#pragma once

// The product team's public roadmap: five status columns with sort and area filters, votes and
// follows, and the request detail behind every row.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/togglebutton.h>

#include <optional>
#include <string>

#include "core/async/task_scope.h"
#include "features/engagement/application/roadmap_controller.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class Image;
class Label;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::engagement {

// The width from which the five columns stand side by side.
inline constexpr int kRoadmapSideBySideWidth = 1100;

// Whether the client configuration offers the trending sort and shows comments.
extern const state::Provider<bool> roadmapTrendingShownProvider;
extern const state::Provider<bool> roadmapCommentsShownProvider;

std::string feedbackCategoryLabel(const l10n::AppLocalizations& t, FeedbackCategory category);

// The sort the board shows: the chosen one, except trending while it is not offered.
RoadmapSort effectiveRoadmapSort(RoadmapSort chosen, bool trendingShown);

// Vote and follow toggles of one roadmap item, acting through the list's controller; a refusal shows
// its text in a snack bar while `screen` exists (the controller has already restored the item). The
// list's new value rebuilds the toggle at once, so the work runs in the host's scope.
// Assistive technology sees one toggle whose pressed state is the vote.
class RoadmapVoteButton : public Gtk::ToggleButton {
 public:
  RoadmapVoteButton(FeedbackSheetHost host, Gtk::Widget& screen, RoadmapItem item, RoadmapKey list);
  ~RoadmapVoteButton() override;

 protected:
  void on_toggled() override;

 private:
  bool showing_ = false;
  FeedbackSheetHost host_;
  Gtk::Widget& screen_;
  RoadmapItem item_;
  RoadmapKey list_;
};

class RoadmapFollowButton : public Gtk::Button {
 public:
  RoadmapFollowButton(FeedbackSheetHost host, Gtk::Widget& screen, RoadmapItem item, RoadmapKey list);
  ~RoadmapFollowButton() override;

 private:
  FeedbackSheetHost host_;
  Gtk::Widget& screen_;
  RoadmapItem item_;
  RoadmapKey list_;
};

class RoadmapScreen : public Gtk::Box {
 public:
  RoadmapScreen(FeedbackSheetHost host, std::optional<std::string> focusItemId = std::nullopt);
  ~RoadmapScreen() override;

  void chooseSort(RoadmapSort sort);
  void chooseCategory(std::optional<FeedbackCategory> category);
  RoadmapKey currentKey() const;
  bool focusOpened() const { return focusOpened_; }
  // The board's area (loading, error, or the list).
  Gtk::Box& body() { return *body_; }
  // Whether the columns stand side by side (false while stacked or not yet laid out).
  bool sideBySide() const { return sideBySide_; }

 private:
  void watchList();
  void render();
  void openFocusItem();
  Gtk::Widget* filters();
  Gtk::Widget* board(const std::vector<RoadmapItem>& items, int width);
  Gtk::Widget* column(FeedbackStatus status, const std::vector<RoadmapItem>& items);
  void openItem(const RoadmapItem& item, bool named);

  FeedbackSheetHost host_;
  std::optional<std::string> focusItemId_;
  RoadmapSort sort_ = RoadmapSort::updated;
  std::optional<FeedbackCategory> category_;
  bool focusOpened_ = false;
  bool sideBySide_ = false;
  std::optional<RoadmapKey> watched_;
  Gtk::Box* body_ = nullptr;
  state::Subscription listWatch_;
  state::Subscription configWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::engagement
