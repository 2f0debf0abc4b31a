#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace corvanta::app {

// The sign-in state as the root view routes on it. The sign-in controller implements
// `AuthStateSource`: `loading` while the stored session is read, `error` for an error of the
// sign-in state, `signingIn` for the steps phone, code, qr and password, `authenticated` with a
// session. `userId` is the user id of the state's session, none when it has no session.
enum class AuthPhase { loading, error, signingIn, authenticated };

struct RootAuthState {
  AuthPhase phase = AuthPhase::loading;
  std::optional<std::string> userId;
  bool operator==(const RootAuthState&) const = default;
};

class AuthStateSource {
 public:
  virtual ~AuthStateSource() = default;
  virtual RootAuthState current() const = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// What the root view asks of the subsystems around it.
class RootDelegate {
 public:
  virtual ~RootDelegate() = default;
  // The sign-in screen (shown for the sign-in steps and on an error). A managed widget.
  virtual Gtk::Widget* buildAuthScreen() = 0;
  // The terms gate around the app shell for this user, with the sign-out and fresh-session
  // actions wired by the caller. A managed widget; a new one is asked for on each change of user.
  virtual Gtk::Widget* buildSignedIn(const std::string& userId) = 0;
  // Drops the pending link (the incoming-link controller's `clear`).
  virtual void clearPendingLink() = 0;
  // Called whenever the language in effect is applied, to hand the localized playback control
  // labels to the media session.
  virtual void languageApplied(const std::string& languageCode) { (void)languageCode; }
};

// The platform's appearance requests: a dark preference (for the system theme mode) and high
// contrast. `gtkPlatformAppearance` reads them from the GTK theme name.
class PlatformAppearance {
 public:
  virtual ~PlatformAppearance() = default;
  virtual bool prefersDark() const = 0;
  virtual bool highContrast() const = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

PlatformAppearance& gtkPlatformAppearance();

}  // namespace corvanta::app
