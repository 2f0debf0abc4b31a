#pragma once

// The compact chip that shows a request's status wherever a request is listed: its label, and one of
// three tones (in progress, done with a success dot, closed), as wide as its content.

#include <gtkmm/box.h>

#include "features/engagement/domain/engagement.h"

namespace Gtk {
class DrawingArea;
class Label;
}  // namespace Gtk

namespace corvanta::engagement {

enum class FeedbackStatusTone { inProgress, done, closed };

FeedbackStatusTone feedbackStatusTone(FeedbackStatus status);

class FeedbackStatusChip : public Gtk::Box {
 public:
  static constexpr double kRadius = 8;

  explicit FeedbackStatusChip(FeedbackStatus status);

  FeedbackStatus status() const { return status_; }
  FeedbackStatusTone tone() const { return feedbackStatusTone(status_); }
  const Gtk::Label& label() const { return *label_; }
  // The success dot, shown for the done tone only.
  const Gtk::DrawingArea& dot() const { return *dot_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  FeedbackStatus status_;
  Gtk::Label* label_;
  Gtk::DrawingArea* dot_;
};

}  // namespace corvanta::engagement
