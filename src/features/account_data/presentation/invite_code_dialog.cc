/*
 * Asks for a code in a modal dialog and redeems it in a coroutine. `submit()` trims the text, sets
 * `submitting_` and spawns `redeem()`, which hands the answer to `finished()`: that closes the
 * route with a final result, or stores the result so the user can try again. `update()` derives
 * the state of the controls from `submitting_` and `result_`, so it has to follow a change to
 * either while the dialog is open. `showInviteCodeDialog` ties dialog and route together and turns
 * the closing value into the caller's optional result.
 */
#include "features/account_data/presentation/invite_code_dialog.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/character_counter.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/localization/unicode_text.h"
#include "features/account_data/application/account_data_providers.h"
#include "l10n/app_localizations.h"

namespace corvanta::account_data {
namespace {

// Enforced by the entry as text goes in. Surrounding spaces count towards it, since trimming comes
// later, in `submit()`.
constexpr int kCodeMaxLength = 16;

// An empty result equals none of the three, so a fresh dialog gets the save label. An unknown or
// own code is left out too, since there the code itself has to change.
bool asksToTryAgain(const std::optional<ReferralRedemptionResult>& result) {
  return result == ReferralRedemptionResult::rateLimited || result == ReferralRedemptionResult::networkError ||
         result == ReferralRedemptionResult::unexpectedResponse;
}

}  // namespace

std::optional<std::string> feedbackText(const l10n::AppLocalizations& texts, ReferralRedemptionResult result) {
  switch (result) {
    case ReferralRedemptionResult::unknownCode:
      return texts.inviteCodeUnknown();
    case ReferralRedemptionResult::ownCode:
      return texts.inviteCodeOwn();
    case ReferralRedemptionResult::rateLimited:
      return texts.inviteCodeRateLimited();
    case ReferralRedemptionResult::networkError:
      return texts.inviteCodeNetworkError();
    case ReferralRedemptionResult::unexpectedResponse:
      return texts.inviteCodeUnexpectedResponse();
    // Listed instead of caught by a default, so a compiler that checks enum switches can point out
    // a newly added result.
    case ReferralRedemptionResult::accepted:
    case ReferralRedemptionResult::alreadyRedeemed:
    case ReferralRedemptionResult::windowClosed:
      break;
  }
  return std::nullopt;
}

InviteCodeDialog::InviteCodeDialog(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("invite-code-dialog");
  get_style_context()->add_class("app-dialog");
  set_size_request(340, -1);
  widgets::setAccessibleRole(*this, ATK_ROLE_DIALOG);

  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "invite-code-title");
  title->set_max_width_chars(36);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* fieldLabel = widgets::wrappedLabel(theme::TextRole::labelLarge, "invite-code-label");
  fieldLabel->set_margin_start(24);
  fieldLabel->set_margin_end(24);
  fieldLabel->set_margin_top(16);
  fieldLabel->set_margin_bottom(6);
  pack_start(*fieldLabel, Gtk::PACK_SHRINK);

  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_name("invite-code-field");
  field_->set_direction(Gtk::TEXT_DIR_LTR);  // a code reads left to right in every language
  field_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS | Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  field_->set_max_length(kCodeMaxLength);
  field_->set_margin_start(24);
  field_->set_margin_end(24);
  fieldLabel->set_mnemonic_widget(*field_);
  field_->signal_activate().connect([this] { submit(); });
  field_->signal_changed().connect([this] {
    // An edit takes back what the last answer said about the code.
    if (!result_) return;
    result_.reset();
    update();
  });
  pack_start(*field_, Gtk::PACK_SHRINK);

  auto* under = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  under->set_margin_start(24);
  under->set_margin_end(24);
  under->set_margin_top(4);
  error_ = widgets::wrappedLabel(theme::TextRole::bodySmall, "invite-code-error");
  error_->get_style_context()->add_class("fg-error");
  error_->set_lines(3);
  error_->set_ellipsize(Pango::ELLIPSIZE_END);
  error_->set_max_width_chars(36);
  under->pack_start(*error_, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Label* counter = widgets::makeCharacterCounter(*field_);
  counter->set_valign(Gtk::ALIGN_START);
  under->pack_end(*counter, Gtk::PACK_SHRINK);
  pack_start(*under, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_top(16);
  actions->set_margin_bottom(24);
  cancel_ = Gtk::make_managed<Gtk::Button>();
  cancel_->set_name("invite-code-cancel");
  cancel_->get_style_context()->add_class("text");
  cancel_->signal_clicked().connect([this] {
    if (auto route = route_.lock()) route->close();
  });
  submit_ = Gtk::make_managed<Gtk::Button>();
  submit_->set_name("invite-code-submit");
  submit_->get_style_context()->add_class("filled");
  auto* submitBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  submitBox->set_halign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_name("invite-code-progress");
  spinner_->set_size_request(18, 18);
  // Exempt from the `show_all()` at the end of the constructor; `update()` shows it while
  // submitting.
  spinner_->set_no_show_all(true);
  submitLabel_ = Gtk::make_managed<Gtk::Label>();
  submitBox->pack_start(*spinner_, Gtk::PACK_SHRINK);
  submitBox->pack_start(*submitLabel_, Gtk::PACK_SHRINK);
  submit_->add(*submitBox);
  submit_->signal_clicked().connect([this] { submit(); });
  actions->pack_start(*cancel_, Gtk::PACK_SHRINK);
  actions->pack_start(*submit_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);

  widgets::onLocalizationChanged(*this, [this, title, fieldLabel](const l10n::AppLocalizations& texts) {
    title->set_text(texts.inviteCodeCardTitle());
    widgets::setAccessibleName(*this, texts.inviteCodeCardTitle());
    fieldLabel->set_text(texts.inviteCodeLabel());
    cancel_->set_label(texts.cancel());
    update();
  });
  show_all();
  // Must follow `show_all()`, which also makes the empty error label visible; this hides it again.
  update();
}

std::string InviteCodeDialog::errorText() const { return error_->get_visible() ? error_->get_text().raw() : ""; }

void InviteCodeDialog::update() {
  const auto& texts = widgets::localizationsFor(*this);
  // Locked while submitting, so the text on screen remains the code that was sent.
  field_->set_sensitive(!submitting_);
  submit_->set_sensitive(!submitting_);
  spinner_->set_visible(submitting_);
  submitLabel_->set_visible(!submitting_);
  if (submitting_) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
  // After `rateLimited` the button reads as retry, after `ownCode` as save. The accessible name
  // follows the same text, because the button holds a box and not a plain label.
  const std::string label = asksToTryAgain(result_) ? texts.retry() : texts.save();
  submitLabel_->set_text(label);
  widgets::setAccessibleName(*submit_, label);
  std::optional<std::string> feedback = result_ ? feedbackText(texts, *result_) : std::nullopt;
  error_->set_text(feedback.value_or(""));
  error_->set_visible(feedback.has_value());
  if (feedback) {
    field_->get_style_context()->add_class("error");
  } else {
    field_->get_style_context()->remove_class("error");
  }
}

// Cancels the task so that no answer goes on to `finished()`. The controls are not refreshed, as
// the dialog is closing.
void InviteCodeDialog::stop() {
  scope_.cancelAll();
  submitting_ = false;
}

void InviteCodeDialog::submit() {
  // " AB12 " is sent as "AB12", and a field of spaces alone counts as empty. Enter in the field
  // and the button both come here, so the `submitting_` check keeps it to one redemption at a
  // time.
  const std::string code(localization::trimWhiteSpace(field_->get_text().raw()));
  if (code.empty() || submitting_) return;
  submitting_ = true;
  result_.reset();
  update();
  async::spawn(scope_, redeem(this, &container_, code));
}

async::Task<void> InviteCodeDialog::redeem(InviteCodeDialog* self, state::ProviderContainer* container,
                                           std::string code) {
  // The scope goes with the dialog, so a cancelled dialog never hears the answer.
  const ReferralRedemptionResult result = co_await redeemReferralCode(*container, std::move(code));
  // The last use of `self`: a final result can destroy the dialog inside this call.
  self->finished(result);
}

void InviteCodeDialog::finished(ReferralRedemptionResult result) {
  auto route = route_.lock();
  // A route that is no longer open already has its outcome, so a late answer must neither close it
  // again nor touch the controls.
  if (route && !route->isOpen()) return;
  if (isFinal(result)) {
    if (route) route->close(result);  // destroys this dialog
    return;
  }
  // Cleared before focus is asked for: `update()` then makes the field sensitive again, and an
  // insensitive entry cannot take focus.
  submitting_ = false;
  result_ = result;
  update();
  field_->grab_focus_without_selecting();  // the user edits the code they typed
  // A position of -1 puts the cursor after the last character.
  field_->set_position(-1);
}

std::shared_ptr<widgets::ModalRoute> showInviteCodeDialog(
    Gtk::Widget& context, state::ProviderContainer& container,
    std::function<void(std::optional<ReferralRedemptionResult>)> closed) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  // Without a host nothing opens, and `closed` is not called.
  if (!host) return nullptr;
  auto* dialog = Gtk::make_managed<InviteCodeDialog>(container);
  auto route = host->pushModal(*dialog, {});
  // The cancel button and a final result both close through this route, so it is set before the
  // user can act.
  dialog->setRoute(route);
  // Closing ends a redemption under way at once, whether or not the view outlives its route.
  route->onClosed([dialog, life = widgets::lifeOf(*dialog)](const std::any&) {
    if (!life.expired()) dialog->stop();
  });
  route->onClosed([closed = std::move(closed)](const std::any& result) {
    if (!closed) return;
    // The pointer form of `any_cast` gives null instead of throwing for an empty or differently
    // typed value, which is how a cancel becomes `nullopt`.
    const auto* outcome = std::any_cast<ReferralRedemptionResult>(&result);
    closed(outcome ? std::optional<ReferralRedemptionResult>(*outcome) : std::nullopt);
  });
  dialog->field().grab_focus();
  return route;
}

}  // namespace corvanta::account_data
