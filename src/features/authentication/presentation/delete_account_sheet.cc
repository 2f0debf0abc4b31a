/*
 * Builds the account deletion sheet, its form and the button that opens it. The button opens the
 * sheet, the form checks the typed confirmation and starts the deletion, and a coroutine in a
 * process-wide scope waits for the answer. Form and coroutine share a Link, whose form pointer is
 * cleared when the form is destroyed, so a late answer goes either to the living form or straight
 * to the page's callback. While a deletion runs, deleting_ locks the controls and the back action,
 * and update() brings the widgets in line with the state after each change.
 */
#include "features/authentication/presentation/delete_account_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/banners.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/typed_text_filter.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/unicode_text.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/domain/auth_api.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

// Counted in characters after trimming: " 123 " has three and is refused on the spot, "1234" has
// four and is sent.
constexpr int kMinimumConfirmationLength = 4;

// Deletions are awaited here rather than by the form: the root view takes the sheet away as soon as
// the account is gone, and the outcome must still reach the page that opened it.
async::TaskScope& deletionScope() {
  static auto* scope = new async::TaskScope();  // lives as long as the process
  return *scope;
}

// Besides ASCII digits this accepts the Persian (U+06F0 to U+06F9) and Arabic (U+0660 to U+0669)
// digits, so a number can be typed with those keyboards. The characters are passed on as typed,
// without conversion to ASCII.
bool isConfirmationCharacter(std::uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669) || c == '+' ||
         c == '-' || c == ' ';
}

}  // namespace

// State that the form and a running deletion own together. The coroutine holds its own reference,
// so the callback and the text stay valid after the form is destroyed.
struct DeleteAccountForm::Link {
  DeleteAccountForm* form = nullptr;  // null once the form is gone
  std::weak_ptr<widgets::ModalRoute> route;
  std::function<void(std::optional<std::string>)> closed;
  std::string sessionKeptText;
};

// The container is captured by reference and must outlive the returned action. The controller is
// looked up at each call, not when the action is made.
DeleteAccountAction controllerDeleteAccount(state::ProviderContainer& container) {
  return [&container](std::string confirmation) {
    return container.controller(authControllerProvider).deleteAccount(std::move(confirmation));
  };
}

DeleteAccountForm::DeleteAccountForm(DeleteAccountAction deleteAccount, std::weak_ptr<widgets::ModalRoute> route,
                                     std::function<void(std::optional<std::string>)> closed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), deleteAccount_(std::move(deleteAccount)), link_(std::make_shared<Link>()) {
  link_->form = this;
  // Held weakly: the form sits inside the route's sheet and must not keep the route alive. Users
  // lock it and do nothing when it is gone.
  link_->route = std::move(route);
  link_->closed = std::move(closed);
  set_name("delete-account-form");
  set_margin_start(24);
  set_margin_end(24);
  set_margin_top(24);
  set_margin_bottom(24);

  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_xalign(0);
  title->set_line_wrap(true);
  theme::applyTextStyle(*title, theme::TextRole::titleLarge);
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* body = Gtk::make_managed<Gtk::Label>();
  body->set_name("delete-account-body");
  body->set_xalign(0);
  body->set_line_wrap(true);
  // Lets a word longer than the line break inside, so it cannot force the sheet wider.
  body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body->set_margin_top(12);
  theme::applyTextStyle(*body, theme::TextRole::bodyMedium);
  pack_start(*body, Gtk::PACK_SHRINK);

  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_margin_top(20);
  label->set_margin_bottom(6);
  theme::applyTextStyle(*label, theme::TextRole::labelLarge);
  pack_start(*label, Gtk::PACK_SHRINK);

  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_name("delete-account-confirmation");
  // A phone number reads left to right in every language.
  field_->set_direction(Gtk::TEXT_DIR_LTR);
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  field_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  field_->set_activates_default(false);
  // Filters what is typed by character alone; the length is checked in startDelete.
  widgets::keepOnlyTypedCharacters(*field_, isConfirmationCharacter);
  // Enter in the entry takes the same path as the delete button.
  field_->signal_activate().connect([this] {
    if (!deleting_) startDelete();
  });
  label->set_mnemonic_widget(*field_);
  // The toolkit's own placeholder hides while the entry has the focus, and the sheet gives the
  // focus to this entry as it opens: the hint is drawn over the entry while it is empty instead.
  hint_ = Gtk::make_managed<Gtk::Label>();
  hint_->set_name("delete-account-confirmation-hint");
  hint_->set_halign(Gtk::ALIGN_START);
  hint_->set_valign(Gtk::ALIGN_CENTER);
  hint_->set_margin_start(17);  // the entry's border and padding
  hint_->set_margin_end(17);
  hint_->set_ellipsize(Pango::ELLIPSIZE_END);
  hint_->set_direction(Gtk::TEXT_DIR_LTR);
  hint_->get_style_context()->add_class("fg-textMuted");
  auto* fieldBox = Gtk::make_managed<Gtk::Overlay>();
  fieldBox->add(*field_);
  fieldBox->add_overlay(*hint_);
  // Lets clicks on the hint reach the entry beneath it, so the text can still be clicked into.
  fieldBox->set_overlay_pass_through(*hint_, true);
  field_->signal_changed().connect([this] { hint_->set_visible(field_->get_text().empty()); });
  pack_start(*fieldBox, Gtk::PACK_SHRINK);

  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_name("delete-account-error");
  // Keeps the show_all() below, or one on a parent, from revealing an empty notice; update() shows
  // it when there is an error.
  notice_->set_no_show_all(true);
  pack_start(*notice_, Gtk::PACK_SHRINK);

  delete_ = Gtk::make_managed<Gtk::Button>();
  delete_->set_name("delete-account-action");
  widgets::applyDangerStyle(*delete_, widgets::DangerStyle::filled);
  delete_->set_margin_top(24);
  delete_->signal_clicked().connect([this] { startDelete(); });
  pack_start(*delete_, Gtk::PACK_SHRINK);

  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("delete-account-close");
  close_->get_style_context()->add_class("text");
  close_->set_margin_top(8);
  close_->signal_clicked().connect([this] {
    if (auto route = link_->route.lock()) route->close();
  });
  pack_start(*close_, Gtk::PACK_SHRINK);

  // Connected ahead of the default handler. Escape is consumed even while a deletion runs, because
  // backAction() returns true in that case too; other keys pass through.
  signal_key_press_event().connect(
      [this](GdkEventKey* event) { return event->keyval == GDK_KEY_Escape && backAction(); }, false);

  // Registered after the child widgets exist, because the callback and the update() it calls
  // dereference them. The delete button's label depends on deleting_, so it is set in update() and
  // not here.
  widgets::onLocalizationChanged(*this, [this, title, body, label](const l10n::AppLocalizations& texts) {
    title->set_text(texts.deleteAccount());
    body->set_text(texts.deleteAccountBody());
    label->set_text(texts.deleteAccountConfirmLabel());
    hint_->set_text(texts.deleteAccountConfirmHint());
    widgets::setAccessibleName(*field_, texts.deleteAccountConfirmLabel());
    field_->get_accessible()->set_description(texts.deleteAccountConfirmHint());
    close_->set_label(texts.close());
    update();
  });
  show_all();
  // show_all() also shows the hint, so its visibility is derived from the entry's text again.
  hint_->set_visible(field_->get_text().empty());
  update();
}

// Tells a deletion still in flight that it must not touch the form any more.
DeleteAccountForm::~DeleteAccountForm() { link_->form = nullptr; }

bool DeleteAccountForm::backAction() {
  if (deleting_) return true;
  if (auto route = link_->route.lock()) route->close();
  return true;
}

// Derives labels, sensitivity and the error display from deleting_ and error_. Whoever changes
// either field has to call this afterwards.
void DeleteAccountForm::update() {
  const auto& texts = widgets::localizationsFor(*this);
  delete_->set_label(deleting_ ? texts.deletingAccount() : texts.deleteAccountAction());
  delete_->set_sensitive(!deleting_);
  close_->set_sensitive(!deleting_);
  field_->set_sensitive(!deleting_);
  if (error_) {
    notice_->setMessage(*error_);
    notice_->show();
    field_->get_style_context()->add_class("error");
  } else {
    notice_->setMessage("");
    notice_->hide();
    field_->get_style_context()->remove_class("error");
  }
}

// Validates, locks the form and hands the deletion to deletionScope(). An input that is too short
// never reaches the action and leaves the form editable.
void DeleteAccountForm::startDelete() {
  if (deleting_) return;
  const auto& texts = widgets::localizationsFor(*this);
  // Stored now because the answer may arrive when the form, and with it the widget used to look up
  // the language, no longer exists.
  link_->sessionKeptText = texts.deleteAccountSessionKept();
  const std::string confirmation(localization::trimWhiteSpace(field_->get_text().raw()));
  if (g_utf8_strlen(confirmation.c_str(), -1) < kMinimumConfirmationLength) {
    error_ = texts.deleteAccountMismatch();
    update();
    return;
  }
  // Set before the action is called, so a second click or Enter meanwhile returns at the top of
  // this method.
  deleting_ = true;
  error_.reset();
  update();
  async::spawn(deletionScope(), awaitDeletion(deleteAccount_(confirmation), link_));
}

// Static, with the link passed by value: the coroutine's frame owns all it needs after the wait
// and reaches the form only through link->form. An empty revoked means the deletion failed, while
// true or false means that the account is gone.
async::Task<void> DeleteAccountForm::awaitDeletion(async::Task<bool> deletion, std::shared_ptr<Link> link) {
  std::optional<bool> revoked;
  std::optional<int> refusalStatus;
  try {
    revoked = co_await std::move(deletion);
  } catch (const AuthApiException& e) {
    // A refusal without a status becomes 0, which finished() reports with the general failure
    // text.
    refusalStatus = e.statusCode().value_or(0);
  } catch (...) {
  }
  if (link->form) {
    link->form->finished(revoked, refusalStatus);
  } else if (revoked && !*revoked && link->closed) {
    link->closed(link->sessionKeptText);
  }
}

// A value in telegramSessionRevoked closes the sheet; without one the form is unlocked again with
// an error, so the user can correct the number or retry.
void DeleteAccountForm::finished(std::optional<bool> telegramSessionRevoked, std::optional<int> refusalStatus) {
  if (telegramSessionRevoked) {
    std::optional<std::string> message;
    if (!*telegramSessionRevoked) message = link_->sessionKeptText;
    auto link = link_;  // closing destroys this form
    // Closing an open route delivers the text through the onClosed handler set in
    // showDeleteAccountSheet. The callback is called directly only when the route is gone or
    // already closed, so one outcome is not reported along both paths.
    if (auto route = link->route.lock(); route && route->isOpen()) {
      route->close(message ? std::any(*message) : std::any());
    } else if (message && link->closed) {
      link->closed(message);
    }
    // No member may be used after the close. deleting_ stays true on purpose, since there is no
    // account left to delete.
    return;
  }
  const auto& texts = widgets::localizationsFor(*this);
  deleting_ = false;
  // Status 400 gets the same text as an input that is too short: the confirmation does not match.
  // For example 500, 0 or no status give the general text.
  error_ = refusalStatus == 400 ? texts.deleteAccountMismatch() : texts.deleteAccountFailed();
  update();
}

std::shared_ptr<widgets::ModalRoute> showDeleteAccountSheet(Gtk::Widget& context, DeleteAccountAction deleteAccount,
                                                            std::function<void(std::optional<std::string>)> closed) {
  widgets::AppSheetOptions options;
  options.isDismissible = false;
  options.enableDrag = false;
  options.maxWidth = 560;
  // Captures the parameters by reference and moves the action out, so it has to run once at most
  // and before this function returns. closed is copied, because the onClosed handler below needs
  // it too.
  auto build = [&deleteAccount, &closed](widgets::ModalRoute& route) -> Gtk::Widget* {
    return Gtk::make_managed<DeleteAccountForm>(std::move(deleteAccount), route.weak_from_this(), closed);
  };
  auto route = widgets::showAppSheet(context, build, options);
  if (route) {
    route->onClosed([closed](const std::any& result) {
      if (!closed) return;
      // The pointer form of any_cast gives null for an empty result, as after the close button or
      // Escape, and the page then gets no text. finished() must therefore put exactly a
      // std::string into the result.
      if (const auto* text = std::any_cast<std::string>(&result)) {
        closed(*text);
      } else {
        closed(std::nullopt);
      }
    });
  }
  return route;
}

DeleteAccountButton::DeleteAccountButton(state::ProviderContainer& container, DeleteAccountAction deleteAccount)
    : container_(container), deleteAccount_(std::move(deleteAccount)) {
  // An empty action, the default argument, stands for the container's own controller.
  if (!deleteAccount_) deleteAccount_ = controllerDeleteAccount(container_);
  set_name("delete-account-button");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>();
  box->pack_start(*text, Gtk::PACK_SHRINK);
  add(*box);
  widgets::applyDangerStyle(*this, widgets::DangerStyle::text);
  widgets::onLocalizationChanged(*this, [this, text](const l10n::AppLocalizations& texts) {
    text->set_text(texts.deleteAccount());
    widgets::setAccessibleName(*this, texts.deleteAccount());
  });
  widgets::bindOnlineOnly(container_, *this);
  signal_clicked().connect([this] { open(); });
  show_all();
}

void DeleteAccountButton::open() {
  // Called with an empty callback, just for its answer: offline, no sheet opens.
  if (!widgets::whenOnline(container_, [] {})) return;
  // Taken while the button still exists. The callback captures this reference and not the button,
  // which may be gone by the time a deletion ends.
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  showDeleteAccountSheet(*this, deleteAccount_, [messenger](std::optional<std::string> text) {
    if (text) messenger.show(*text);
  });
}

}  // namespace corvanta::authentication
