/*
 * Draws a feedback status as a rounded, filled chip with a localized label. The status is fixed at
 * construction; feedbackStatusTone reduces it to a tone, and the tone decides the label's style
 * class and start margin, whether the dot shows, and the fill. Colours are read from the theme
 * tokens at each draw, while the label's text comes through the localization callback.
 */
#include "features/engagement/presentation/feedback_status_chip.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "features/engagement/presentation/engagement_shared.h"

namespace corvanta::engagement {

FeedbackStatusTone feedbackStatusTone(FeedbackStatus status) {
  switch (status) {
    case FeedbackStatus::released: return FeedbackStatusTone::done;
    case FeedbackStatus::declined:
    case FeedbackStatus::duplicate: return FeedbackStatusTone::closed;
    // A status not named above counts as in progress, so a newly added one lands here until it
    // gets its own case.
    default: return FeedbackStatusTone::inProgress;
  }
}

namespace {

constexpr int kDotSize = 6;

const char* textClassOf(FeedbackStatusTone tone) {
  switch (tone) {
    case FeedbackStatusTone::inProgress: return "fg-onAccentContainer";
    case FeedbackStatusTone::done: return "fg-textPrimary";
    case FeedbackStatusTone::closed: return "fg-textSecondary";
  }
  return "fg-textSecondary";
}

}  // namespace

FeedbackStatusChip::FeedbackStatusChip(FeedbackStatus status)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), status_(status) {
  set_name("feedback-status-chip");
  set_app_paintable(true);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);

  dot_ = Gtk::make_managed<Gtk::DrawingArea>();
  dot_->set_size_request(kDotSize, kDotSize);
  dot_->set_valign(Gtk::ALIGN_CENTER);
  dot_->set_margin_start(8);
  dot_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    widgets::setSourceArgb(cr, theme::tokensFor(*this).success);
    cr->arc(kDotSize / 2.0, kDotSize / 2.0, kDotSize / 2.0, 0, 2 * G_PI);
    cr->fill();
    return true;
  });
  pack_start(*dot_, Gtk::PACK_SHRINK);

  label_ = Gtk::make_managed<Gtk::Label>();
  theme::applyTextStyle(*label_, theme::TextRole::labelSmall);
  label_->get_style_context()->add_class(textClassOf(tone()));
  label_->set_margin_top(4);
  label_->set_margin_bottom(4);
  label_->set_margin_end(8);
  // With the dot, the text starts at 8 + 6 (dot) + 6 (box spacing) = 20 pixels, so the label adds
  // no margin. A hidden child takes no spacing in a Gtk::Box, so without the dot the label brings
  // the 8 itself.
  label_->set_margin_start(tone() == FeedbackStatusTone::done ? 0 : 8);
  pack_start(*label_, Gtk::PACK_SHRINK);

  show_all();
  // Set after show_all(), so that a later show_all() from a parent cannot bring the hidden dot
  // back.
  dot_->set_no_show_all(true);
  if (tone() != FeedbackStatusTone::done) dot_->hide();

  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    label_->set_text(feedbackStatusLabel(t, status_));
  });
}

bool FeedbackStatusChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& tokens = theme::tokensFor(*this);
  widgets::setSourceArgb(cr, tone() == FeedbackStatusTone::inProgress ? tokens.accentContainer : tokens.surface4);
  widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), kRadius);
  cr->fill();
  // The children are drawn after the fill; the other order would paint over the label and the dot.
  return Gtk::Box::on_draw(cr);
}

}  // namespace corvanta::engagement
