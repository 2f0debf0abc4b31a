#pragma once

// The feedback form in a bottom sheet: the kind, the text, roadmap requests that resemble its first
// line (with a vote instead of a duplicate request), what is sent with it, and the send button.

#include <gtkmm/box.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/engagement/application/feedback_form.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/domain/feedback_diagnostics.h"
#include "features/engagement/presentation/send_button.h"

namespace Gtk {
class Button;
class Image;
class Spinner;
class ToggleButton;
}  // namespace Gtk

namespace corvanta::async {
class TaskScope;
}

namespace corvanta::widgets {
class DraftPopScope;
class ModalRoute;
class MultilineTextField;
class SheetNotice;
}  // namespace corvanta::widgets

namespace corvanta::engagement {

// What outlives one sheet: the provider container and the task scope on which a send finishes and
// its confirmation shows after the sheet has closed (the shell's; tests pass their own).
struct FeedbackSheetHost {
  state::ProviderContainer& container;
  async::TaskScope& tasks;
};

// Opens the sheet at once; the task yields true only when a request was sent and the sheet closed
// for it. `source` travels with the request; `hint` replaces the kind's hint of the text field.
async::Task<bool> showFeedbackSheet(Gtk::Widget& context, FeedbackSheetHost host, std::string source,
                                    std::optional<std::string> hint = std::nullopt,
                                    FeedbackKind initialKind = FeedbackKind::feedback);

class FeedbackForm : public Gtk::Box {
 public:
  FeedbackForm(FeedbackSheetHost host, std::weak_ptr<widgets::ModalRoute> route, std::string source,
               std::optional<std::string> hint, FeedbackKind initialKind);
  ~FeedbackForm() override;

  // The close button and Escape: closes at once without a draft, asks to discard one, and does
  // nothing while sending.
  void requestClose();
  void send();

  struct SentConfirmation;

  const FeedbackFormModel& model() const { return model_; }
  widgets::MultilineTextField& body() { return *body_; }
  Gtk::ToggleButton& kindChip(FeedbackKind kind) { return *chips_.at(kind); }
  Gtk::Button& sendButton() { return *send_; }
  Gtk::Button& closeButton() { return *close_; }
  widgets::SheetNotice& notice() { return *notice_; }
  // The resemblance list (hidden when there is nothing to show).
  Gtk::Box& suggestions() { return *suggestions_; }

 private:
  struct Link;
  void update();
  void watchQuery();
  void showSuggestions();
  void voteFor(const RoadmapItem& item);
  static async::Task<void> voting(std::shared_ptr<Link> link, state::ProviderContainer* container, std::string itemId,
                                  std::string query);
  static async::Task<void> sending(std::shared_ptr<Link> link, FeedbackSheetHost host, SentConfirmation confirmation,
                                   std::string body, std::string source, FeedbackKind kind,
                                   std::optional<FeedbackDiagnostics> diagnostics);

  FeedbackSheetHost host_;
  std::shared_ptr<Link> link_;
  std::string source_;
  std::optional<std::string> hint_;
  FeedbackFormModel model_;
  widgets::DraftPopScope* guard_ = nullptr;
  widgets::MultilineTextField* body_ = nullptr;
  std::map<FeedbackKind, Gtk::ToggleButton*> chips_;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* send_ = nullptr;
  SendButton sendButton_;
  Gtk::Box* suggestions_ = nullptr;
  widgets::SheetNotice* notice_ = nullptr;
  std::string watchedQuery_;
  state::Subscription suggestionsWatch_;
  bool choosing_ = false;
};

}  // namespace corvanta::engagement
