#pragma once

// "My requests": the feedback requests the user sent, each with its status, the team's note and its
// place on the roadmap, under a line that counts how far they reached.

#include <gtkmm/overlay.h>

#include <memory>

#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class Box;
class Button;
}  // namespace Gtk

namespace corvanta::engagement {

// Whether the impact line shows: any of its five counters is not zero.
bool impactShown(const FeedbackImpact& impact);

class MyRequestsScreen : public Gtk::Box {
 public:
  explicit MyRequestsScreen(FeedbackSheetHost host);
  ~MyRequestsScreen() override;

  // Opens the feedback sheet for a new request.
  void compose();
  Gtk::Button& newRequestButton() { return *newRequest_; }
  // The list's area: the loading, error or empty block, or the rows.
  Gtk::Box& body() { return *body_; }

 private:
  void render();
  Gtk::Widget* requestCard(const FeedbackItem& item);
  void openBoardItem(Gtk::Widget& card, const std::string& roadmapId);

  FeedbackSheetHost host_;
  Gtk::Box* body_ = nullptr;
  Gtk::Button* newRequest_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::engagement
