#pragma once

// Stands between the root view and the signed-in application: asks the service whether the account
// accepted the terms of service and, only when the service says they are not accepted, shows a page
// that asks to accept the current terms, to check again or to sign out. Until then, and whenever a
// check fails without an answer, the application stays open (the gate fails open on purpose: a
// sign-in already records the terms).

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/consent/domain/forward_consent.h"

namespace Gtk {
class Button;
class Label;
class Widget;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::authentication {

class TermsGate : public Gtk::Box {
 public:
  // The one version of the terms text this program can accept.
  static constexpr int kAcceptedTextVersion = 1;

  // `buildGuarded` makes the guarded view (the app shell, a managed widget) whenever it is shown;
  // `signOut` is the sign-out action.
  TermsGate(state::ProviderContainer& container, std::function<Gtk::Widget*()> buildGuarded,
            std::function<void()> signOut);
  ~TermsGate() override;

  // The application came back to the front (the lifecycle source resumed): checks again unless an
  // acceptance is being sent.
  void applicationResumed();

  bool showsTermsPage() const { return page_ != nullptr; }
  Gtk::Widget* guarded() const { return guarded_; }
  const std::optional<consent::ForwardConsent>& consent() const { return consent_; }
  bool accepting() const { return accepting_; }
  bool failed() const { return failed_; }

 private:
  void check();
  void accept();
  void openTerms();
  async::Task<void> checkWork(std::uint64_t generation);
  async::Task<void> acceptWork();
  void redraw();
  Gtk::Widget* buildPage();
  void updatePage();

  state::ProviderContainer& container_;
  std::function<Gtk::Widget*()> buildGuarded_;
  std::function<void()> signOut_;
  std::optional<consent::ForwardConsent> consent_;
  bool accepting_ = false;
  bool failed_ = false;
  std::uint64_t generation_ = 0;

  Gtk::Widget* guarded_ = nullptr;
  Gtk::Widget* page_ = nullptr;
  Gtk::Label* failedNotice_ = nullptr;
  Gtk::Label* updateNotice_ = nullptr;
  Gtk::Button* acceptButton_ = nullptr;
  Gtk::Widget* acceptLabel_ = nullptr;
  Gtk::Widget* acceptSpinner_ = nullptr;
  Gtk::Button* retryButton_ = nullptr;
  Gtk::Button* signOutButton_ = nullptr;

  state::Subscription lifecycle_;
  async::TaskScope scope_;  // last: checks and acceptances still running are dropped first
};

}  // namespace corvanta::authentication
