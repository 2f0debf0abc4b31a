/*
 * Checks the gate that puts a terms page in front of the app, by driving a real gate widget with
 * consent answers released by hand. The gate's reads and grants go through the container to a
 * repository double that queues them; a test looks at the queue, answers a call, and then inspects
 * the widgets. The fixture owns the window and rebuilds it with a new gate on start(), which has
 * to come before any helper that looks inside the gate. Because calls stay open until answered,
 * overlapping checks and acceptances can finish in either order.
 */
#include "features/authentication/presentation/terms_gate.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <deque>

#include "core/async/awaiters.h"
#include "core/platform/app_lifecycle.h"
#include "features/consent/data/forward_consent_repository.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::authentication {
namespace {

using consent::ForwardConsent;
using consent::ForwardConsentException;
using consent::ForwardConsentFailure;
using consent::ForwardConsentScope;

// Each call waits until the test answers it, so tests decide the order of answers.
class ConsentsOnCue final : public consent::ForwardConsentRepository {
 public:
  struct Call {
    std::string what;  // "read terms" / "grant terms 1"
    async::Completion<ForwardConsent> answer;
  };
  // Open calls in the order they were made: the front is the oldest, the back the newest.
  std::deque<Call> calls;

  async::Task<ForwardConsent> read(std::string token, ForwardConsentScope scope) override {
    // With the terms scope and the fixed token this records "read ForwardConsentScope.terms tok",
    // the exact text the tests compare with.
    return wait("read " + consent::toString(scope) + " " + token);
  }
  async::Task<ForwardConsent> grant(std::string token, ForwardConsentScope scope, int version) override {
    return wait("grant " + consent::toString(scope) + " " + std::to_string(version) + " " + token);
  }
  async::Task<ForwardConsent> withdraw(std::string, ForwardConsentScope) override { return wait("withdraw"); }

  // Answers the oldest open call.
  void answer(std::optional<ForwardConsent> consent) {
    // A fatal assertion returns from this helper only, so the calling test carries on after the
    // failure is recorded.
    ASSERT_FALSE(calls.empty());
    // The call is copied and removed before it is answered, so code resumed by the answer can
    // queue new calls without disturbing this one.
    auto call = calls.front();
    calls.pop_front();
    if (consent) {
      call.answer.resolve(*consent);
    } else {
      // An empty optional stands for a failed request; reads and grants fail with the same
      // exception.
      call.answer.reject(std::make_exception_ptr(ForwardConsentException("refused", ForwardConsentFailure::textOutdated)));
    }
    // Runs the work the answer left on the main loop, so callers can check the widgets straight
    // away.
    corvanta::test::drainMainLoop();
  }
  // Answers the newest open call.
  void answerLast(ForwardConsent consent) {
    // Needs at least one open call. Taking the back lets a later request finish before an earlier
    // one.
    auto call = calls.back();
    calls.pop_back();
    call.answer.resolve(consent);
    corvanta::test::drainMainLoop();
  }

 private:
  async::Task<ForwardConsent> wait(std::string what) {
    // Runs with the completion that ends the co_await below: the call is queued and the coroutine
    // stays suspended until answer() or answerLast() uses that completion.
    auto start = [this, what](async::Completion<ForwardConsent> c) { calls.push_back({what, c}); };
    co_return co_await async::fromCallback<ForwardConsent>(start);
  }
};

// Gives the same token for current and refreshed access, so the recorded calls end in "tok"
// whichever one was asked for.
class FixedToken final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return std::string("tok"); }
  async::Task<std::string> refresh() override { co_return std::string("tok"); }
};

// The first field tells whether consent is given, the second is the current text version. The gate
// accepts version 1, so the {false, 2} value below leads to a page that cannot be accepted.
const ForwardConsent kGranted{true, 1};
const ForwardConsent kNotGranted{false, 1};
const ForwardConsent kNotGrantedV2{false, 2};

class TermsGateTest : public ::testing::Test {
 protected:
  TermsGateTest()
      : container({consent::forwardConsentRepositoryProvider.overrideWithValue(consents),
                   telegram_sources::accessTokenResolverProvider.overrideWithValue(std::make_shared<FixedToken>())}),
        english(l10n::lookupAppLocalizations("en")) {}
  // Takes the window down while the container and the counters that the gate's callbacks use are
  // still alive.
  ~TermsGateTest() override { window.reset(); }

  // Can be called repeatedly in one test: the gate is new each time, while the container and both
  // counters carry over.
  void start() {
    window.reset();
    // Cleared before the new gate exists, because that gate asks at once and its first call must
    // stay in the queue.
    consents->calls.clear();
    gate = Gtk::make_managed<TermsGate>(
        container, [this] { return shell(); }, [this] { ++signOuts; });
    window = corvanta::test::showInWindow(*gate, 600, 800);
  }
  // Builds a fresh label on each call, so the counter shows how often the gate asked for the app.
  Gtk::Widget* shell() {
    ++shellsBuilt;
    auto* label = Gtk::make_managed<Gtk::Label>("the app");
    label->set_name("app-shell");
    return label;
  }
  // Null when no widget has the name or it is not a button; the tests dereference the result
  // directly, so they ask only for buttons they expect.
  Gtk::Button* button(const std::string& name) {
    return dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*gate, name));
  }
  bool visible(const std::string& name) {
    Gtk::Widget* w = corvanta::test::findByName(*gate, name);
    // Reads the widget's own visible flag, not that of its parents; a missing widget counts as not
    // visible.
    return w && w->get_visible();
  }
  // Both halves matter: the gate must report no terms page, and the app's label must really be in
  // its widget tree.
  bool showsShell() { return !gate->showsTermsPage() && corvanta::test::findByName(*gate, "app-shell"); }
  // Shows the page for a consent that is not granted on version 1.
  void startOnPage() {
    start();
    consents->answer(kNotGranted);
    ASSERT_TRUE(gate->showsTermsPage());
  }

  // Declared before the container because the constructor hands it to the container's overrides,
  // and members are initialised in declaration order.
  std::shared_ptr<ConsentsOnCue> consents = std::make_shared<ConsentsOnCue>();
  state::ProviderContainer container;
  std::unique_ptr<l10n::AppLocalizations> english;
  // Not owned here: the pointer is good until the window is reset, and start() then replaces it.
  TermsGate* gate = nullptr;
  std::unique_ptr<Gtk::Window> window;
  int shellsBuilt = 0;
  int signOuts = 0;
};

TEST_F(TermsGateTest, TheFirstCheckDecidesWhatShows) {
  struct Case {
    const char* name;
    std::optional<ForwardConsent> answer;
    bool page;
    bool acceptEnabled;
    bool updateNotice;
  };
  // On the page rows the last two columns are opposites: version 1 enables accepting without a
  // notice, version 2 disables it and shows the notice.
  const Case cases[] = {
      {"no answer: the gate fails open", std::nullopt, false, false, false},
      {"granted", kGranted, false, false, false},
      {"not granted on version 1", kNotGranted, true, true, false},
      {"not granted on version 2", kNotGrantedV2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    // Asked for at once with the access token; the app shows while the answer is awaited.
    ASSERT_EQ(consents->calls.size(), 1u);
    EXPECT_EQ(consents->calls.front().what, "read ForwardConsentScope.terms tok");
    EXPECT_TRUE(showsShell());
    consents->answer(c.answer);
    corvanta::test::settle();
    EXPECT_EQ(gate->showsTermsPage(), c.page);
    if (!c.page) {
      EXPECT_TRUE(showsShell());
      // The remaining checks look up page widgets, which these cases do not expect.
      continue;
    }
    EXPECT_EQ(corvanta::test::findByName(*gate, "app-shell"), nullptr);  // nothing of the app behind it
    EXPECT_TRUE(visible("terms-title"));
    EXPECT_TRUE(visible("terms-body"));
    EXPECT_TRUE(button("terms-open")->get_sensitive());
    EXPECT_FALSE(visible("terms-failed"));
    EXPECT_EQ(visible("terms-update-required"), c.updateNotice);
    EXPECT_EQ(button("terms-accept")->get_sensitive(), c.acceptEnabled);
    EXPECT_TRUE(button("terms-retry")->get_sensitive());
    EXPECT_TRUE(button("terms-sign-out")->get_sensitive());
    EXPECT_EQ(button("terms-retry")->get_label(), english->retry());
    EXPECT_EQ(button("terms-sign-out")->get_label(), english->signOut());
  }
}

TEST_F(TermsGateTest, AnOutdatedTextCannotBeAcceptedButRetryAndSignOutWork) {
  start();
  // The text is at version 2, so the press that follows must leave the queue empty.
  consents->answer(kNotGrantedV2);
  button("terms-accept")->clicked();
  EXPECT_TRUE(consents->calls.empty());  // nothing granted
  button("terms-sign-out")->clicked();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(signOuts, 1);
  button("terms-retry")->clicked();
  ASSERT_EQ(consents->calls.size(), 1u);
  // The retry now reports version 1, which must lift the notice and enable accepting on the page
  // already shown.
  consents->answer(kNotGranted);
  EXPECT_FALSE(visible("terms-update-required"));
  EXPECT_TRUE(button("terms-accept")->get_sensitive());
}

TEST_F(TermsGateTest, AFailedCheckKeepsWhatWasShown) {
  start();
  // With no earlier answer to fall back on, the app stays and only failed() tells of the error.
  consents->answer(std::nullopt);
  EXPECT_TRUE(showsShell());
  EXPECT_TRUE(gate->failed());
  // The next resume checks again.
  gate->applicationResumed();
  consents->answer(kNotGranted);
  ASSERT_TRUE(gate->showsTermsPage());
  // With a page shown, a failed retry keeps it and says so.
  button("terms-retry")->clicked();
  consents->answer(std::nullopt);
  EXPECT_TRUE(gate->showsTermsPage());
  EXPECT_TRUE(visible("terms-failed"));
  // The failed retry does not erase the version 1 answer, so accepting stays possible.
  EXPECT_TRUE(button("terms-accept")->get_sensitive());
}

TEST_F(TermsGateTest, AcceptingGrantsVersionOneAndShowsTheAppAgain) {
  startOnPage();
  // Taken once the page is up, so the later comparison counts only the shell built after the
  // acceptance.
  const int shells = shellsBuilt;
  button("terms-accept")->clicked();
  ASSERT_EQ(consents->calls.size(), 1u);
  EXPECT_EQ(consents->calls.front().what, "grant ForwardConsentScope.terms 1 tok");
  // The grant is still unanswered here, which is what holds the three buttons disabled.
  EXPECT_TRUE(gate->accepting());
  EXPECT_FALSE(button("terms-accept")->get_sensitive());
  EXPECT_FALSE(button("terms-retry")->get_sensitive());
  EXPECT_FALSE(button("terms-sign-out")->get_sensitive());
  // A second press and a resume while sending start nothing.
  button("terms-accept")->clicked();
  gate->applicationResumed();
  EXPECT_EQ(consents->calls.size(), 1u);
  consents->answer(kGranted);
  EXPECT_FALSE(gate->accepting());
  EXPECT_TRUE(showsShell());
  EXPECT_EQ(shellsBuilt, shells + 1);
  EXPECT_TRUE(consents->calls.empty());  // no new check
}

TEST_F(TermsGateTest, AFailedAcceptanceLeavesThePageUsable) {
  startOnPage();
  button("terms-accept")->clicked();
  // The rejection must end the accepting state as well, otherwise the buttons would stay disabled.
  consents->answer(std::nullopt);  // refused with 409
  EXPECT_TRUE(gate->showsTermsPage());
  EXPECT_FALSE(gate->accepting());
  EXPECT_TRUE(visible("terms-failed"));
  EXPECT_TRUE(button("terms-accept")->get_sensitive());
  EXPECT_TRUE(button("terms-retry")->get_sensitive());
  EXPECT_TRUE(button("terms-sign-out")->get_sensitive());
}

TEST_F(TermsGateTest, ACheckThatAnswersAfterAnAcceptanceBeganIsDropped) {
  startOnPage();
  button("terms-retry")->clicked();   // check running
  button("terms-accept")->clicked();  // acceptance begins meanwhile
  // The queue now holds the check, then the grant; answerLast() takes the grant and answer() is
  // left with the check.
  ASSERT_EQ(consents->calls.size(), 2u);
  consents->answerLast(kGranted);     // the acceptance answers first
  EXPECT_TRUE(showsShell());
  consents->answer(kNotGranted);      // the stale check changes nothing
  EXPECT_TRUE(showsShell());
  EXPECT_EQ(gate->consent(), kGranted);
}

TEST_F(TermsGateTest, EachReturnToTheFrontChecksAgainOnce) {
  start();
  consents->answer(std::nullopt);  // offline at first: the app shows
  // Goes through the lifecycle provider instead of calling applicationResumed(), so the gate's
  // reaction to state changes is tested too.
  auto& lifecycle = container.controller(platform::appLifecycleProvider);
  lifecycle.moveTo(platform::AppLifecycleState::resumed);
  EXPECT_TRUE(consents->calls.empty());  // being in front already is no return
  lifecycle.moveTo(platform::AppLifecycleState::paused);
  EXPECT_TRUE(consents->calls.empty());
  lifecycle.moveTo(platform::AppLifecycleState::resumed);
  ASSERT_EQ(consents->calls.size(), 1u);
  consents->answer(kNotGranted);
  EXPECT_TRUE(gate->showsTermsPage());
}

TEST_F(TermsGateTest, AnOlderCheckDoesNotOverwriteANewerOne) {
  start();
  consents->answer(kNotGranted);
  gate->applicationResumed();
  gate->applicationResumed();
  // The second resume neither waits for the first nor replaces it, so both reads are open.
  ASSERT_EQ(consents->calls.size(), 2u);
  consents->answerLast(kGranted);
  // This is the older read. Its "not granted" would bring the page back if answers were applied in
  // order of arrival.
  consents->answer(kNotGranted);
  EXPECT_TRUE(showsShell());
}

}  // namespace
}  // namespace corvanta::authentication
