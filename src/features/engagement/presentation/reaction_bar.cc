/*
 * Shows a row of reaction chips and sends the user's choice, applying it on screen before the
 * answer arrives. A tap changes the bar's own announcement, marks it busy, redraws and starts a
 * task; that task ends in one method that keeps the change or restores the earlier copy with an
 * error. All drawing starts from the stored entry, busy flag and error, so these are set before
 * each redraw. A shared flag tells the task whether the bar still exists.
 */
#include "features/engagement/presentation/reaction_bar.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/sheet_notice.h"
#include "core/localization/localized_format.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::engagement {

namespace {

// Sets the order on screen, which the map of chips cannot do because it sorts by enum value. A
// reaction missing here gets no chip, and chip() then throws.
constexpr AnnouncementReaction kReactionsInOrder[] = {AnnouncementReaction::loved, AnnouncementReaction::good,
                                                      AnnouncementReaction::problem};

std::string reactionLabel(const l10n::AppLocalizations& t, AnnouncementReaction reaction) {
  switch (reaction) {
    case AnnouncementReaction::loved: return t.releaseReactionLoved();
    case AnnouncementReaction::good: return t.releaseReactionGood();
    case AnnouncementReaction::problem: return t.releaseReactionProblem();
  }
  return t.releaseReactionGood();
}

}  // namespace

ReactionBar::ReactionBar(FeedbackSheetHost host, Announcement announcement, std::function<void()> onProblem)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      host_(host),
      entry_(std::move(announcement)),
      onProblem_(std::move(onProblem)) {
  set_name("reaction-bar");
  auto* prompt = widgets::wrappedLabel(theme::TextRole::bodyMedium, "reaction-prompt");
  prompt->get_style_context()->add_class("fg-textSecondary");
  pack_start(*prompt, Gtk::PACK_SHRINK);

  auto* chips = Gtk::make_managed<Gtk::FlowBox>();
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_column_spacing(8);
  chips->set_row_spacing(4);
  chips->set_homogeneous(false);
  chips->set_max_children_per_line(3);
  for (AnnouncementReaction reaction : kReactionsInOrder) {
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
    chip->set_name(std::string("reaction-") + std::string(nameOf(reaction)));
    chip->get_style_context()->add_class("chip");
    // The signal also fires when render() calls set_active(). Without the guard, drawing the state
    // would count as a tap and send a reaction.
    chip->signal_toggled().connect([this, reaction] {
      if (!rendering_) choose(reaction);
    });
    chips_[reaction] = chip;
    chips->add(*chip);
  }
  // FlowBox wraps each chip in a child that takes focus itself; turning that off leaves one
  // keyboard stop per chip.
  for (Gtk::Widget* child : chips->get_children()) child->set_can_focus(false);
  pack_start(*chips, Gtk::PACK_SHRINK);

  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_name("reaction-error");
  // Keeps show_all() from revealing an empty notice; render() alone decides its visibility.
  notice_->set_no_show_all(true);
  pack_start(*notice_, Gtk::PACK_SHRINK);

  widgets::onLocalizationChanged(*this, [this, prompt](const l10n::AppLocalizations& t) {
    prompt->set_text(t.releaseReactionPrompt());
    render();
  });
  show_all();
}

// A task still sending holds the same flag and reads false from it, so it leaves the bar alone.
ReactionBar::~ReactionBar() { *alive_ = false; }

void ReactionBar::render() {
  const auto& t = widgets::localizationsFor(*this);
  rendering_ = true;
  for (auto& [reaction, chip] : chips_) {
    std::string label = reactionLabel(t, reaction);
    // A count of zero leaves the plain label; a count of 12 adds the separator and 12 in the
    // locale's number format.
    if (const std::int64_t count = entry_.countOf(reaction); count != 0)
      label += std::string(localization::factsSeparator(t.localeName())) + localization::formatLocalizedNumber(count, t.localeName());
    chip->set_label(label);
    chip->set_active(entry_.myReaction == reaction);
    chip->set_sensitive(!busy_);
  }
  rendering_ = false;
  notice_->setMessage(error_.value_or(""));
  notice_->set_visible(error_.has_value());
}

void ReactionBar::choose(AnnouncementReaction reaction) {
  // Chips are insensitive while busy, so this handles direct calls; redrawing sets each chip back
  // to the stored entry.
  if (busy_) {
    render();
    return;
  }
  // With "good" chosen, tapping "good" gives nullopt and withdraws it, while tapping "loved"
  // replaces it.
  const std::optional<AnnouncementReaction> next =
      entry_.myReaction == reaction ? std::nullopt : std::optional<AnnouncementReaction>(reaction);
  // The full copy from before the change is what a failed send restores, counts included.
  Announcement previous = entry_;
  entry_ = previous.withReaction(next);
  busy_ = true;
  error_.reset();
  render();
  // The task gets its own share of the flag, which stays readable after the bar is destroyed.
  std::shared_ptr<bool> alive = alive_;
  if (next == AnnouncementReaction::problem && onProblem_) onProblem_();
  async::spawn(host_.tasks, sending(this, alive, &host_.container, previous.id, next, previous));
}

// Success passes no restore value, so the entry already shown stays. Busy is cleared before the
// redraw in both cases, or the chips would remain insensitive.
void ReactionBar::finished(std::optional<Announcement> restore, std::exception_ptr error) {
  if (restore) entry_ = std::move(*restore);
  if (error) error_ = engagementErrorMessage(widgets::localizationsFor(*this), error);
  busy_ = false;
  render();
}

// Static, with its data passed by value or through the host's container, so it can finish without
// the bar; self is used only after the flag has been checked.
async::Task<void> ReactionBar::sending(ReactionBar* self, std::shared_ptr<bool> alive, state::ProviderContainer* container,
                                       std::string announcementId, std::optional<AnnouncementReaction> reaction,
                                       Announcement previous) {
  std::exception_ptr failure;
  try {
    auto repository = container->read(engagementRepositoryProvider);
    std::string token = co_await engagementToken(container);
    co_await repository->setAnnouncementReaction(std::move(token), std::move(announcementId), reaction);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (*alive) self->finished(std::move(previous), failure);
    co_return;
  }
  // Withdrawing a reaction sends nullopt and is counted by the event below just like choosing one.
  if (*alive) self->finished(std::nullopt, nullptr);
  // Reported also when the bar has closed meanwhile.
  countEvent(*container, "release_note_reacted");
}

}  // namespace corvanta::engagement
