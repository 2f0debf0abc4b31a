#pragma once

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/authentication/application/auth_state.h"
#include "features/authentication/domain/country_list.h"
#include "features/authentication/presentation/sign_in_ports.h"

namespace Gtk {
class Box;
class Button;
class Entry;
class Label;
class Stack;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::widgets {
class AppearanceSource;
class MaxWidthBin;
class TextLookup;
}  // namespace corvanta::widgets

namespace corvanta::authentication {

class ContactSupportButton;
class QrCodeView;
class TimedButton;

struct AuthScreenDeps {
  SignInPort& signIn;
  QrLoginSource& qr;
  // The catalogue of the language in effect; `texts` tells when it changes.
  std::function<std::shared_ptr<const l10n::AppLocalizations>()> catalogue;
  const widgets::TextLookup& texts;
  widgets::AppearanceSource* appearance = nullptr;  // the appearance button when set
  UpdateGate* updateGate = nullptr;
  SupportUserNameSource* support = nullptr;         // none: no user name
  LinkOpener openLink{};                            // empty: the desktop's default handler
  // The region of the system's first preferred locale ("IR"), or empty.
  std::string systemRegion{};
  // Whether the device has a network link (none before the first report); may be empty.
  std::function<std::optional<bool>()> deviceHasLink{};
};

// The one screen a signed-out user sees: a view over the sign-in controller that draws the step
// the state names (phone, code, password, QR), keeps what the user typed, checks it before it is
// sent and calls the controller's commands. Everything else happens in the controller.
class AuthScreen : public Gtk::Overlay {
 public:
  explicit AuthScreen(AuthScreenDeps deps);
  ~AuthScreen() override;

  // What the screen draws now.
  AuthStep step() const { return drawnStep_; }
  const Country& selectedCountry() const { return country_; }
  void selectCountry(const Country& country);
  // The text the error banner shows, or empty.
  std::string bannerText() const { return bannerText_; }
  // Runs the back action; true when it was used (the page is not to be popped).
  bool backAction();
  // Submits the current step as the main button or Enter would.
  void submit();

  // Wraps a non-empty text in a left-to-right embedding (U+202A ... U+202C), so a "+" number reads
  // "+1…" in any script. An embedding rather than an isolate: the labels' text layout lays out
  // embeddings in every font the theme uses, where an isolate left "1…+" on a right-to-left page.
  static std::string isolated(const std::string& text);

 private:
  struct View;
  std::optional<AuthState> authState() const;
  AuthState effectiveState() const;
  AuthStep effectiveStep(const AuthState& state) const;
  void onStateChanged();
  void refresh();
  void refreshTexts();
  void relayout(int width, int height);
  void placeQrActions(bool onQr);
  void updateBanner(const AuthState& state, AuthStep step);
  void updateActions(const AuthState& state, AuthStep step, bool expired);
  void updatePhoneError();
  std::optional<std::string> phoneError() const;
  std::optional<std::string> codeError(const AuthState& state) const;
  std::string failureText(AuthFailure failure, AuthStep step, const AuthState& state) const;
  std::string countdownText(int seconds) const;
  void onPhoneChanged();
  void resend();
  void returnToPhone();
  // The press of a control that takes the screen to another step, and whether the press now is the
  // second one of a double click on it: the way back of the new step may stand where it was.
  void notePressOfAStep();
  bool completesADoubleClick() const;
  void openCountryPicker();
  void openCodeHelp();
  void focusStep(AuthStep step);
  void announce(const std::string& text);
  void setQrActivity(QrPollingActivity activity);
  void watchWindowKeys();
  // Scrolls the page so that `widget` and some room around it are in view.
  void keepInView(Gtk::Widget& widget);
  std::string language() const;
  static Gtk::Widget* findChildLabel(Gtk::Widget* root);

  AuthScreenDeps deps_;
  std::shared_ptr<const l10n::AppLocalizations> catalogue_;
  std::unique_ptr<View> view_;
  Country country_;
  bool phoneEdited_ = false;
  bool showPhoneError_ = false;
  bool phoneFailureHidden_ = false;
  // Whether the notice that the session is kept in a file shows; decided with the first state.
  std::optional<bool> fileNotice_;
  bool obscurePassword_ = true;
  bool haveDrawn_ = false;
  bool updateGateAsked_ = false;
  bool shown_ = false;  // mapped: its QR polling activity is the one in force
  AuthStep drawnStep_ = AuthStep::phone;
  // The QR step came while its code loaded: its first control (the way back) takes the keyboard
  // once the code is there and it can.
  bool qrFocusWaits_ = false;
  guint32 stepPressTime_ = 0;  // the event time of that press; 0: none
  std::string bannerKey_;
  std::string bannerText_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::connection stateChanged_, qrChanged_, textsChanged_, windowKeys_, windowFocus_;
};

}  // namespace corvanta::authentication
