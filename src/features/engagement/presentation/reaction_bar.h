#pragma once

// The reaction chips of one announcement ("Loved it", "Good", "Something's wrong"): a tap shows the
// change at once and sends it; a refusal puts the chips back and shows why. The bar keeps its own
// copy of the announcement: the change is not written back into the announcement list.

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class FlowBox;
class ToggleButton;
}  // namespace Gtk

namespace corvanta::widgets {
class SheetNotice;
}

namespace corvanta::engagement {

class ReactionBar : public Gtk::Box {
 public:
  // The reaction is sent on `host.tasks`, which outlives the bar: one sent just before the bar
  // closed (choosing "Something's wrong" closes the what's-new sheet) is still stored and reported.
  ReactionBar(FeedbackSheetHost host, Announcement announcement, std::function<void()> onProblem);
  ~ReactionBar() override;

  // A tap on the chip of `reaction`: the chosen chip again withdraws it. Ignored while one is sent.
  void choose(AnnouncementReaction reaction);

  const Announcement& entry() const { return entry_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  Gtk::ToggleButton& chip(AnnouncementReaction reaction) { return *chips_.at(reaction); }
  widgets::SheetNotice& notice() { return *notice_; }

 private:
  void render();
  void finished(std::optional<Announcement> restore, std::exception_ptr error);
  static async::Task<void> sending(ReactionBar* self, std::shared_ptr<bool> alive, state::ProviderContainer* container,
                                   std::string announcementId, std::optional<AnnouncementReaction> reaction,
                                   Announcement previous);

  FeedbackSheetHost host_;
  Announcement entry_;
  std::function<void()> onProblem_;
  bool busy_ = false;
  std::optional<std::string> error_;
  bool rendering_ = false;
  std::map<AnnouncementReaction, Gtk::ToggleButton*> chips_;
  widgets::SheetNotice* notice_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::engagement
