#pragma once

// What the sign-in screen asks of the subsystems around it. Each is a small interface so the
// screen can be built and tested alone; the program wires the real ones.

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/authentication/application/auth_state.h"

namespace Gtk {
class Widget;
}

namespace corvanta::authentication {

// The sign-in controller as the screen sees it: its state (none while it has no value, for
// instance after it failed without one) and its commands, which return at once.
class SignInPort {
 public:
  virtual ~SignInPort() = default;
  virtual std::optional<AuthState> state() const = 0;
  virtual void requestCode(std::string phoneNumber, std::string language) = 0;
  virtual void resendCode() = 0;
  virtual void verifyCode(std::string code) = 0;
  virtual void verifyPassword(std::string password) = 0;
  virtual void editPhoneNumber() = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// A QR sign-in: `idle` until started; `loading` while a login token is fetched; `showing` with the
// URL to encode while the service waits for the phone; `expired` when the token ran out; `error`
// with the failure; `done` once the phone confirmed (the sign-in controller then takes over).
enum class QrLoginPhase { idle, loading, showing, expired, error, done };

struct QrLoginState {
  QrLoginPhase phase = QrLoginPhase::idle;
  std::string payload;                         // the login URL while showing
  std::optional<AuthFailure> failure;          // while in error (expired counts as `expired`)
  std::optional<AuthTime> refreshAvailableAt;  // when a new code may be asked for
  bool operator==(const QrLoginState&) const = default;
};

class QrLoginSource {
 public:
  virtual ~QrLoginSource() = default;
  virtual QrLoginState current() const = 0;
  // Asks for a (new) code.
  virtual void start() = 0;
  // Polls again after a connection or availability failure.
  virtual void retry() = 0;
  // Leaves the QR sign-in (back to idle).
  virtual void cancel() = 0;
  virtual void setActivity(QrPollingActivity activity) = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// Shows the forced-update gate over `context` when the running version is no longer supported.
class UpdateGate {
 public:
  virtual ~UpdateGate() = default;
  virtual void showIfRequired(Gtk::Widget& context) = 0;
};

// The Telegram user name of the support account (asked with the stored session), or none.
class SupportUserNameSource {
 public:
  virtual ~SupportUserNameSource() = default;
  virtual async::Task<std::optional<std::string>> telegramUserName() = 0;
};

// Opens an address in an external application; false when it could not be opened.
using LinkOpener = std::function<bool(const std::string& uri)>;

// Stand-ins until those subsystems exist: no QR sign-in (it fails as unavailable), no update gate,
// no support user name.
class UnavailableQrLogin final : public QrLoginSource {
 public:
  QrLoginState current() const override { return state_; }
  void start() override;
  void retry() override { start(); }
  void cancel() override;
  void setActivity(QrPollingActivity) override {}

 private:
  QrLoginState state_;
};

class NoUpdateGate final : public UpdateGate {
 public:
  void showIfRequired(Gtk::Widget&) override {}
};

class NoSupportUserName final : public SupportUserNameSource {
 public:
  async::Task<std::optional<std::string>> telegramUserName() override { co_return std::nullopt; }
};

// Launches the desktop's default handler for the address.
bool openWithDefaultHandler(const std::string& uri);

}  // namespace corvanta::authentication
