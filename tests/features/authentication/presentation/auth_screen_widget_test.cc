#include "features/authentication/presentation/auth_screen.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <gtkmm.h>

#include "app/domain/theme/corvanta_theme.h"
#include "app/presentation/catalogue_texts.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/overlay_host.h"
#include "core/async/fake_clock.h"
#include "core/network/unreachable_message.h"
#include "features/authentication/presentation/qr_code_view.h"
#include "features/authentication/presentation/sign_in_page_parts.h"
#include "features/authentication/presentation/timed_button.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/real_pointer.h"

namespace corvanta::authentication {
namespace {

using namespace std::chrono_literals;

class FakeSignIn final : public SignInPort {
 public:
  std::optional<AuthState> value;
  std::vector<std::string> calls;
  std::optional<AuthState> state() const override { return value; }
  void requestCode(std::string phone, std::string language) override { calls.push_back("requestCode:" + phone + ":" + language); }
  void resendCode() override { calls.push_back("resendCode"); }
  void verifyCode(std::string code) override { calls.push_back("verifyCode:" + code); }
  void verifyPassword(std::string password) override { calls.push_back("verifyPassword:" + password); }
  void editPhoneNumber() override { calls.push_back("editPhoneNumber"); }
  void publish(std::optional<AuthState> next) {
    value = std::move(next);
    signalChanged().emit();
  }
};

class FakeQr final : public QrLoginSource {
 public:
  QrLoginState value;
  std::vector<std::string> calls;
  QrLoginState current() const override { return value; }
  void start() override { calls.push_back("start"); }
  void retry() override { calls.push_back("retry"); }
  void cancel() override { calls.push_back("cancel"); }
  void setActivity(QrPollingActivity a) override {
    calls.push_back(a == QrPollingActivity::active ? "active" : "paused");
  }
  void publish(QrLoginState next) {
    value = std::move(next);
    signalChanged().emit();
  }
};

class CountingGate final : public UpdateGate {
 public:
  int asked = 0;
  void showIfRequired(Gtk::Widget&) override { ++asked; }
};

AuthState codeState(CodeDelivery delivery = CodeDelivery::sms) {
  AuthState s;
  s.step = AuthStep::code;
  s.phoneNumber = "+12025550123";
  s.challengeId = "c1";
  s.delivery = delivery;
  return s;
}

AuthState withFailure(AuthState s, AuthFailure failure) {
  s.failure = failure;
  return s;
}

bool hasLetterSpacing(Gtk::Label& label) {
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  if (!list) return false;
  PangoAttrIterator* it = pango_attr_list_get_iterator(list);
  bool found = false;
  do {
    found = pango_attr_iterator_get(it, PANGO_ATTR_LETTER_SPACING) != nullptr;
  } while (!found && pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  return found;
}

class AuthScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }
  void start(std::optional<AuthState> state = std::nullopt, int width = 800, int height = 900) {
    signIn.value = std::move(state);
    AuthScreenDeps deps{signIn, qr, [this] { return texts.catalogue(); }, texts};
    deps.openLink = [this](const std::string& uri) {
      opened.push_back(uri);
      return linkOpens;
    };
    deps.systemRegion = "US";
    deps.updateGate = &gate;
    if (withAppearance) deps.appearance = &appearance;
    host = Gtk::make_managed<widgets::OverlayHost>();
    screen = Gtk::make_managed<AuthScreen>(std::move(deps));
    host->add(*screen);
    window = test::showInWindow(*host, width, height);
  }
  void TearDown() override {
    window.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  // Opens the QR step from the keyboard in `language` and checks where the keyboard goes: to the
  // step's first control, not to the phone step's, still drawn while it fades out.
  void qrStepStartsOnItsFirstControl(const char* language);
  void publish(std::optional<AuthState> s) {
    signIn.publish(std::move(s));
    test::settle();
  }
  template <typename W = Gtk::Widget>
  W* named(const std::string& name) {
    return dynamic_cast<W*>(test::findByName(*screen, name));
  }
  // Shown on screen: the widget and every ancestor visible.
  bool shown(const std::string& name) {
    for (auto* w : test::descendants(*host))
      if (w->get_name() == name && w->get_is_drawable()) return true;
    return false;
  }
  Gtk::Entry& entry(const std::string& name) { return *named<Gtk::Entry>(name); }
  void type(const std::string& name, const std::string& text) {
    auto& e = entry(name);
    int position = e.get_text_length();
    e.insert_text(text, -1, position);
    test::settle();
  }
  std::string labelOf(const std::string& name) {
    auto* l = named<Gtk::Label>(name);
    return l ? std::string(l->get_text()) : std::string("<none>");
  }
  TimedButton& mainButton() { return *named<TimedButton>("main-action"); }
  const l10n::AppLocalizations& en() { return *texts.catalogue(); }

  app::CatalogueTexts texts{l10n::AppLocalizationsDelegate().load("en")};
  FakeSignIn signIn;
  FakeQr qr;
  CountingGate gate;
  test::FakeAppearance appearance;
  bool withAppearance = false;
  std::vector<std::string> opened;
  bool linkOpens = true;
  widgets::OverlayHost* host = nullptr;
  AuthScreen* screen = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(AuthScreenTest, WithoutAStateItDrawsThePhoneStepReadyToSend) {
  start();
  EXPECT_EQ(screen->step(), AuthStep::phone);
  EXPECT_EQ(labelOf("auth-title"), en().loginTitle());
  EXPECT_EQ(labelOf("auth-description"), en().phoneDescription());
  EXPECT_TRUE(shown("no-error"));
  EXPECT_EQ(mainButton().shownText(), en().requestCode());
  EXPECT_TRUE(mainButton().is_sensitive());
  EXPECT_TRUE(shown("qr-sign-in"));
  EXPECT_TRUE(shown("security-notice"));
  EXPECT_TRUE(shown("unofficial-notice"));
  EXPECT_FALSE(shown("back-to-phone"));
  EXPECT_FALSE(shown("contact-support"));
  EXPECT_EQ(labelOf("country-text"), "US +1");
  EXPECT_EQ(qr.calls.front(), "active");
  EXPECT_EQ(gate.asked, 1);
}

TEST_F(AuthScreenTest, EachStepDrawsItsTextsAndActions) {
  struct Case {
    const char* what;
    AuthState state;
    std::string description;
    std::string main;
    bool resend, help, summary, back;
    std::string backLabel;
  };
  const auto& t = en();
  const std::string number = "\u202A+12025550123\u202C";
  AuthState call = codeState(CodeDelivery::call);
  AuthState app = codeState(CodeDelivery::app);
  AuthState password;
  password.step = AuthStep::password;
  password.phoneNumber = "+12025550123";
  const std::vector<Case> cases = {
      {"code by sms", codeState(), t.codeSentBySms(number), t.verifyCode(), true, true, true, true, t.editPhone()},
      {"code by call", call, t.codeSentByCall(number), t.verifyCode(), true, true, true, true, t.editPhone()},
      {"code in app", app, t.codeSentToApp(), t.verifyCode(), true, true, true, true, t.editPhone()},
      {"password", password, t.passwordDescription(), t.verifyPassword(), false, false, false, true, t.editPhone()},
      {"expired code", withFailure(codeState(), AuthFailure::expired), t.codeSentBySms(number), t.requestCode(), false,
       false, true, true, t.editPhone()},
  };
  start(AuthState{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    publish(c.state);
    EXPECT_EQ(screen->step(), c.state.step);
    EXPECT_EQ(labelOf("auth-description"), c.description);
    EXPECT_EQ(mainButton().shownText(), c.main);
    EXPECT_EQ(shown("resend"), c.resend);
    EXPECT_EQ(shown("code-help"), c.help);
    EXPECT_EQ(shown("code-phone-summary"), c.summary);
    EXPECT_EQ(shown("back-to-phone"), c.back);
    EXPECT_EQ(named<Gtk::Button>("back-to-phone")->get_label(), c.backLabel);
    EXPECT_FALSE(shown("qr-sign-in"));
    EXPECT_FALSE(shown("unofficial-notice"));
  }
  AuthState bySms = codeState();
  bySms.nextDelivery = CodeDelivery::sms;
  publish(bySms);
  EXPECT_EQ(named<TimedButton>("resend")->shownText(), t.resendBySms());
}

TEST_F(AuthScreenTest, LoadingDisablesFieldsAndActionsButNotTheLinks) {
  AuthState s;
  s.isLoading = true;
  start(s);
  EXPECT_FALSE(entry("phone-number").is_sensitive());
  EXPECT_FALSE(named("country-control")->is_sensitive());
  EXPECT_FALSE(mainButton().is_sensitive());
  EXPECT_FALSE(named("qr-sign-in")->is_sensitive());
  EXPECT_TRUE(named("privacy-link")->is_sensitive());
  type("phone-number", "2025550123");
  screen->submit();
  EXPECT_TRUE(signIn.calls.empty());
}

TEST_F(AuthScreenTest, PhoneNumbersAreCheckedAndSentInInternationalForm) {
  struct Case {
    std::string typed;
    std::optional<std::string> sent;  // none: refused with an error under the field
    std::string error;
  };
  const auto& t = en();
  const std::vector<Case> cases = {
      {"", std::nullopt, t.invalidPhone()},
      {"12", std::nullopt, t.invalidPhoneWithNumber("\u202A12\u202C")},
      {"(202) 555-0123", "+12025550123", ""},
      {"۲۰۲۵۵۵۰۱۲۳", "+12025550123", ""},
      {"٢٠٢٥٥٥٠١٢٣", "+12025550123", ""},
      {" +49 30 1234567 ", "+49301234567", ""},
  };
  start(AuthState{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    signIn.calls.clear();
    entry("phone-number").set_text("");
    type("phone-number", c.typed);
    screen->submit();
    test::settle();
    if (c.sent) {
      ASSERT_EQ(signIn.calls, std::vector<std::string>{"requestCode:" + *c.sent + ":en"});
      EXPECT_FALSE(shown("phone-error"));
    } else {
      EXPECT_TRUE(signIn.calls.empty());
      EXPECT_TRUE(shown("phone-error"));
      EXPECT_EQ(labelOf("phone-error"), c.error);
    }
  }
}

TEST_F(AuthScreenTest, FieldsRefuseLettersAndExtraCharacters) {
  start(AuthState{});
  type("phone-number", "12ab3+()- ۱٢");
  EXPECT_EQ(entry("phone-number").get_text(), "123+()- ۱٢");
  entry("phone-number").set_text("");
  type("phone-number", std::string(30, '5'));
  EXPECT_EQ(entry("phone-number").get_text_length(), 24);
  publish(codeState());
  type("code", "12x34567890");
  EXPECT_EQ(entry("code").get_text(), "12345678");
}

TEST_F(AuthScreenTest, CodeAndPasswordAreCheckedBeforeTheyAreSent) {
  const auto& t = en();
  start(codeState());
  type("code", "123");
  screen->submit();
  test::settle();
  EXPECT_TRUE(signIn.calls.empty());
  EXPECT_EQ(labelOf("code-error"), t.invalidCode());
  type("code", "4");  // editing clears the check's error
  EXPECT_FALSE(shown("code-error"));
  entry("code").set_text("۱۲۳۴۵");
  screen->submit();
  EXPECT_EQ(signIn.calls, std::vector<std::string>{"verifyCode:۱۲۳۴۵"});

  AuthState password;
  password.step = AuthStep::password;
  publish(password);
  signIn.calls.clear();
  screen->submit();
  test::settle();
  EXPECT_TRUE(signIn.calls.empty());
  EXPECT_EQ(labelOf("password-error"), t.invalidPassword());
  type("password", "   ");
  entry("password").activate();  // Enter
  EXPECT_EQ(signIn.calls, std::vector<std::string>{"verifyPassword:   "});
}

// What a press of the main button brings (a field's error, the contact-support button, the next
// step) moves nothing under the pointer: the button stays where it was, so a second press lands on
// it again and never on a control that came up in its place.
TEST_F(AuthScreenTest, TheMainButtonStaysUnderThePointerWhateverThePressBrings) {
  AuthState password;
  password.step = AuthStep::password;
  password.phoneNumber = "+12025550123";
  password.challengeId = "c1";
  struct Case {
    const char* name;
    AuthState before;
    std::function<void()> press;
    const char* appears;  // shown after the press, or null
  };
  const std::vector<Case> cases = {
      {"a number checked as its field loses the focus", AuthState{},
       [this] {
         type("phone-number", "12");
         // The field loses the focus, as when the main button takes it with its press.
         GdkEvent* out = gdk_event_new(GDK_FOCUS_CHANGE);
         out->focus_change.in = FALSE;
         gtk_widget_send_focus_change(GTK_WIDGET(entry("phone-number").gobj()), out);
         gdk_event_free(out);
       },
       "phone-error"},
      {"a number refused on submit", AuthState{},
       [this] {
         type("phone-number", "12");
         screen->submit();
       },
       "phone-error"},
      {"a code too short", codeState(),
       [this] {
         type("code", "123");
         screen->submit();
       },
       "code-error"},
      {"a wrong code", codeState(), [this] { publish(withFailure(codeState(), AuthFailure::invalidInput)); },
       "contact-support"},
      {"an empty password", password, [this] { screen->submit(); }, "password-error"},
      {"a wrong password", password, [this, password] { publish(withFailure(password, AuthFailure::invalidInput)); },
       "contact-support"},
      {"the code taken and the password asked for", codeState(), [this, password] { publish(password); }, nullptr},
  };
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{800, 900}, std::pair{480, 800}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width) + "x" + std::to_string(height));
      start(c.before, width, height);
      test::settle();
      auto box = [this](Gtk::Widget& w) {
        int x = 0, y = 0;
        w.translate_coordinates(*screen, 0, 0, x, y);
        return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
      };
      const Gdk::Rectangle before = box(mainButton());
      if (c.appears) {
        EXPECT_FALSE(shown(c.appears));
      }
      c.press();
      test::settle();
      if (c.appears) {
        EXPECT_TRUE(shown(c.appears));
      }
      const Gdk::Rectangle after = box(mainButton());
      EXPECT_EQ(after.get_y(), before.get_y());
      EXPECT_EQ(after.get_x(), before.get_x());
      EXPECT_EQ(after.get_height(), before.get_height());
      // Nothing else that can be pressed lies where the button was.
      for (const char* other : {"back-to-phone", "edit-phone", "contact-support", "resend", "code-help", "qr-sign-in"}) {
        Gtk::Widget* w = named(other);
        if (!w || !shown(other)) continue;
        Gdk::Rectangle overlap;
        bool intersects = false;
        overlap = box(*w);
        overlap.intersect(before, intersects);
        EXPECT_FALSE(intersects) << other;
      }
      window.reset();
    }
  }
}

// "Sign in with a QR code" opens the QR step, whose way back ("Use my phone number instead") stands
// where the button was, and the way back leads to the phone step with that button about where it
// was: the second press of a double click on either stays in the step the first one opened, while a
// press of its own after the double-click time acts.
class AuthScreenRealPointerTest : public AuthScreenTest {};

TEST_F(AuthScreenRealPointerTest, ADoubleClickOnTheQrButtonStaysOnTheQrStep) {
  if (!test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
  auto settings = Gtk::Settings::get_default();
  const int doubleClick = settings->property_gtk_double_click_time().get_value();
  AuthState qrStep;
  qrStep.step = AuthStep::qr;
  start(AuthState{}, 1280, 720);
  test::settle();
  auto* button = named("qr-sign-in");
  ASSERT_NE(button, nullptr);
  // However slow this machine is, the next click is the second of the same double click.
  settings->property_gtk_double_click_time() = 60000;
  ASSERT_TRUE(test::clickWithPointer(*button));
  ASSERT_FALSE(qr.calls.empty());
  ASSERT_EQ(qr.calls.back(), "start");
  publish(qrStep);
  auto* back = named("back-to-phone");
  ASSERT_TRUE(back && shown("back-to-phone"));
  ASSERT_TRUE(test::clickWithPointer(*back));
  EXPECT_EQ(std::count(signIn.calls.begin(), signIn.calls.end(), "editPhoneNumber"), 0);
  // A press of its own goes back.
  settings->property_gtk_double_click_time() = 0;
  ASSERT_TRUE(test::clickWithPointer(*back));
  EXPECT_EQ(std::count(signIn.calls.begin(), signIn.calls.end(), "editPhoneNumber"), 1);
  // And the other way: a double click on the way back does not start a QR sign-in with its second
  // press, which lands on the phone step's QR button.
  settings->property_gtk_double_click_time() = 60000;
  publish(qrStep);
  qr.calls.clear();
  ASSERT_TRUE(test::clickWithPointer(*back));
  publish(AuthState{});
  ASSERT_TRUE(shown("qr-sign-in"));
  ASSERT_TRUE(test::clickWithPointer(*button));
  EXPECT_EQ(std::count(qr.calls.begin(), qr.calls.end(), "start"), 0);
  settings->property_gtk_double_click_time() = doubleClick;
}

// A field's outline holds the field and nothing else: the room kept for its error lies below it,
// the country control is as high as the number beside it, and a press anywhere inside the outline
// focuses the field.
TEST_F(AuthScreenRealPointerTest, EveryPointInsideAFieldsOutlineFocusesIt) {
  if (!test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
  AuthState password;
  password.step = AuthStep::password;
  password.phoneNumber = "+12025550123";
  struct Case {
    const char* field;
    const char* room;
    std::optional<AuthState> state;
  };
  // In the program's own look, whose fields have a padding of their own.
  theme::ThemeApplier themed;
  themed.apply(theme::CorvantaTheme::lightFor("en"));
  start(AuthState{}, 1280, 720);
  host->get_style_context()->add_class("corvanta-root");
  test::settle();
  const int fieldHeight = entry("phone-number").get_allocated_height();
  for (const Case& c : {Case{"phone-number", "phone-error-room", std::nullopt},
                        Case{"code", "code-error-room", codeState()}, Case{"password", "password-error-room", password}}) {
    SCOPED_TRACE(c.field);
    if (c.state) publish(*c.state);
    Gtk::Widget* field = named(c.field);
    Gtk::Widget* room = named(c.room);
    ASSERT_TRUE(field && room && shown(c.field));
    int x = 0, fieldTop = 0, roomTop = 0;
    field->translate_coordinates(*screen, 0, 0, x, fieldTop);
    room->translate_coordinates(*screen, 0, 0, x, roomTop);
    const int w = field->get_allocated_width(), h = field->get_allocated_height();
    EXPECT_EQ(h, fieldHeight) << "as high as every other field";
    EXPECT_GE(h, 48);
    EXPECT_LE(fieldTop + h, roomTop) << "the error's room is inside the outline";
    if (std::string(c.field) == "phone-number") {
      Gtk::Widget* country = named("country-control");
      EXPECT_EQ(country->get_allocated_height(), h);
    }
    for (const auto& [px, py] : std::vector<std::pair<double, double>>{
             {w / 2.0, 2}, {w / 2.0, h / 2.0}, {w / 2.0, h - 3.0}, {4, h - 3.0}, {w - 5.0, h - 3.0}, {w - 5.0, 2}}) {
      SCOPED_TRACE(testing::Message() << "at " << px << ", " << py);
      window->unset_focus();
      test::settle();
      ASSERT_TRUE(test::clickWithPointer(*named(c.field), px, py));
      EXPECT_EQ(window->get_focus(), named(c.field));
    }
  }
}

// A press on a control that the window's edge cuts acts: the page does not scroll it away from under
// the pointer before the release.
TEST_F(AuthScreenRealPointerTest, APressOnAControlCutByTheWindowsEdgeActs) {
  if (!test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
  theme::ThemeApplier themed;
  themed.apply(theme::CorvantaTheme::lightFor("en"));
  start(AuthState{}, 1280, 720);
  host->get_style_context()->add_class("corvanta-root");
  named<Gtk::Button>("qr-sign-in")->clicked();
  qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
  test::settle();
  Gtk::Widget* details = nullptr;
  int y = 0;
  for (const char* name : {"data-use-details", "privacy-link", "terms-link"}) {
    Gtk::Widget* w = named(name);
    int x = 0;
    w->translate_coordinates(*screen, 0, 0, x, y);
    if (y < screen->get_allocated_height() && y + w->get_allocated_height() > screen->get_allocated_height()) {
      details = w;
      break;
    }
  }
  if (!details) GTEST_SKIP() << "no control is cut by the window's edge in this look";
  // Near the bottom of its part in view.
  const double py = screen->get_allocated_height() - y - 3;
  ASSERT_TRUE(test::clickWithPointer(*details, details->get_allocated_width() / 2.0, py));
  if (details->get_name() == "data-use-details") EXPECT_TRUE(shown("data-use-sheet"));
  else EXPECT_FALSE(opened.empty());
}

TEST_F(AuthScreenTest, FailuresShowTheirCatalogueText) {
  const auto& t = en();
  struct Case {
    AuthState state;
    std::string banner;  // empty: no banner
    std::string fieldError;
    bool support, openTelegram;
  };
  AuthState phone;
  AuthState throttled = withFailure(phone, AuthFailure::throttled);
  throttled.rateLimitAfterSeconds = 150;
  AuthState password;
  password.step = AuthStep::password;
  const std::vector<Case> cases = {
      {withFailure(phone, AuthFailure::invalidInput), t.invalidPhoneError(), "", true, false},
      {withFailure(codeState(), AuthFailure::invalidInput), "", t.incorrectCodeError(), true, false},
      {withFailure(password, AuthFailure::invalidInput), "", t.incorrectPasswordError(), true, false},
      {withFailure(phone, AuthFailure::noTelegramAccount), t.noTelegramAccountError(), "", true, true},
      {withFailure(phone, AuthFailure::unsupportedLoginMethod), t.unsupportedLoginMethodError(), "", true, true},
      {withFailure(phone, AuthFailure::sessionInAFile), "", "", false, false},  // a notice of its own
      {withFailure(codeState(), AuthFailure::expired), t.expiredChallengeError(), "", true, false},
      {throttled, "Too many requests. Try again in 3 minutes.", "", true, false},
      {withFailure(phone, AuthFailure::connection), network::unreachableMessage(t, std::nullopt), "", true, false},
      {withFailure(phone, AuthFailure::suspended), t.accountSuspendedError(), "", true, false},
      // Signed out, but not everything of the account could be removed: said in words.
      {withFailure(phone, AuthFailure::localDataRemains), t.signOutDataRemainsError(), "", true, false},
  };
  start(AuthState{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner + c.fieldError);
    publish(c.state);
    EXPECT_EQ(screen->bannerText(), c.banner);
    EXPECT_EQ(shown("no-error"), c.banner.empty());
    if (!c.fieldError.empty()) {
      EXPECT_EQ(labelOf(c.state.step == AuthStep::code ? "code-error" : "password-error"), c.fieldError);
    }
    EXPECT_EQ(shown("contact-support"), c.support);
    EXPECT_EQ(shown("open-telegram"), c.openTelegram);
  }
}

TEST_F(AuthScreenTest, TypingHidesTheFailureOfTheLastRequestUntilTheNextSubmit) {
  start(withFailure(AuthState{}, AuthFailure::invalidInput));
  EXPECT_TRUE(shown("error-invalidInput"));
  type("phone-number", "2");
  EXPECT_TRUE(shown("no-error"));
  EXPECT_FALSE(shown("phone-error"));
  // The field keeps what was typed; the next submit shows its own outcome again.
  type("phone-number", "025550123");
  screen->submit();
  publish(withFailure(AuthState{}, AuthFailure::invalidInput));
  EXPECT_TRUE(shown("error-invalidInput"));
  EXPECT_EQ(entry("phone-number").get_text(), "2025550123");
}

TEST_F(AuthScreenTest, TimedButtonsCountDownOnTheClock) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  AuthState s = codeState();
  s.resendAvailableAt = clock.now() + 29900ms;
  start(s);
  auto& resend = *named<TimedButton>("resend");
  auto accessibleName = [&] {
    return std::string(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(resend.gobj()))));
  };
  EXPECT_EQ(resend.remaining(), 29);
  EXPECT_EQ(resend.shownText(), "Send code again in 29 seconds");
  // Read as it is shown, with the reason it waits.
  EXPECT_EQ(accessibleName(), "Send code again in 29 seconds");
  EXPECT_EQ(atk_object_get_description(gtk_widget_get_accessible(GTK_WIDGET(resend.gobj()))), en().codeHelpWait());
  EXPECT_FALSE(resend.is_sensitive());
  EXPECT_EQ(labelOf("announcer"), en().codeHelpWait());
  clock.advance(28s);
  EXPECT_EQ(resend.shownText(), "Send code again in 1 second");
  clock.advance(1s);
  EXPECT_EQ(resend.shownText(), en().resendCode());
  EXPECT_TRUE(resend.is_sensitive());
  EXPECT_EQ(accessibleName(), en().resendCode());
  EXPECT_EQ(labelOf("announcer"), en().resendCode());
  resend.clicked();
  EXPECT_EQ(signIn.calls, std::vector<std::string>{"resendCode"});

  // An expired challenge: the main button asks for a new one for the same number.
  signIn.calls.clear();
  AuthState expired = withFailure(codeState(), AuthFailure::expired);
  expired.rateLimitedUntil[AuthAction::resendCode] = clock.now() - 1s;
  publish(expired);
  EXPECT_TRUE(mainButton().is_sensitive());
  mainButton().clicked();
  EXPECT_EQ(signIn.calls, std::vector<std::string>{"requestCode:+12025550123:en"});
}

TEST_F(AuthScreenTest, TheQrStepFollowsTheQrSignIn) {
  const auto& t = en();
  start(AuthState{});
  named<Gtk::Button>("qr-sign-in")->clicked();
  EXPECT_EQ(qr.calls.back(), "start");
  qr.publish({QrLoginPhase::loading, "", std::nullopt, std::nullopt});
  test::settle();
  EXPECT_EQ(screen->step(), AuthStep::qr);
  EXPECT_TRUE(shown("qr-blank"));
  EXPECT_FALSE(shown("main-action"));
  EXPECT_EQ(named<Gtk::Button>("back-to-phone")->get_label(), t.qrUsePhone());
  qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
  test::settle();
  ASSERT_TRUE(shown("qr-code"));
  EXPECT_EQ(named<QrCodeView>("qr-code")->data(), "tg://login?token=abc");
  EXPECT_EQ(labelOf("qr-status-text"), t.qrWaiting());
  EXPECT_FALSE(shown("main-action"));
  EXPECT_TRUE(shown("no-error"));  // the status line speaks for the QR step

  qr.publish({QrLoginPhase::error, "", AuthFailure::connection, std::nullopt});
  test::settle();
  EXPECT_TRUE(shown("qr-retry"));
  EXPECT_FALSE(shown("main-action"));
  named<Gtk::Button>("qr-retry")->clicked();
  EXPECT_EQ(qr.calls.back(), "retry");

  qr.publish({QrLoginPhase::expired, "", std::nullopt, std::nullopt});
  test::settle();
  EXPECT_EQ(labelOf("qr-status-text"), t.expiredChallengeError());
  EXPECT_EQ(mainButton().shownText(), t.qrNewCode());
  mainButton().clicked();
  EXPECT_EQ(qr.calls.back(), "start");

  named<Gtk::Button>("back-to-phone")->clicked();
  EXPECT_EQ(qr.calls.back(), "cancel");
  EXPECT_EQ(signIn.calls.back(), "editPhoneNumber");
}

// In a 1280 by 720 or 800 window the QR step's actions are in view without scrolling: a new code
// and the way back to the phone number; an expired code is no longer drawn.
TEST_F(AuthScreenTest, TheQrStepKeepsItsActionsInViewAndDropsAnExpiredCode) {
  for (const int height : {720, 800}) {
    SCOPED_TRACE(height);
    start(AuthState{}, 1280, height);
    named<Gtk::Button>("qr-sign-in")->clicked();
    qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
    test::settle();
    ASSERT_TRUE(shown("qr-code"));
    auto inView = [this](const std::string& name) {
      Gtk::Widget* w = named(name);
      if (!w || !shown(name)) return false;
      int x = 0, y = 0;
      w->translate_coordinates(*screen, 0, 0, x, y);
      return y >= 0 && y + w->get_allocated_height() <= screen->get_allocated_height();
    };
    EXPECT_TRUE(inView("back-to-phone"));
    qr.publish({QrLoginPhase::expired, "tg://login?token=abc", std::nullopt, std::nullopt});
    test::settle();
    EXPECT_FALSE(shown("qr-code")) << "the expired code is still drawn";
    EXPECT_FALSE(shown("qr-blank")) << "nothing is loading";
    EXPECT_EQ(mainButton().shownText(), en().qrNewCode());
    EXPECT_TRUE(inView("main-action"));
    EXPECT_TRUE(inView("back-to-phone"));
    EXPECT_TRUE(inView("qr-status-text"));
    // Back on the phone step the card has its own order again.
    named<Gtk::Button>("back-to-phone")->clicked();
    qr.publish({QrLoginPhase::idle, "", std::nullopt, std::nullopt});
    test::settle();
    int mainY = 0, qrY = 0, x = 0;
    mainButton().translate_coordinates(*screen, 0, 0, x, mainY);
    named("qr-sign-in")->translate_coordinates(*screen, 0, 0, x, qrY);
    EXPECT_LT(mainY, qrY);
    window.reset();
  }
}

// At 1280 by 720 the QR step's card is taller than the window: the page scrolls, and each control
// that takes the focus comes fully into view, its focus ring and some room around it with it.
TEST_F(AuthScreenTest, TheQrStepBringsEachFocusedControlFullyIntoView) {
  theme::ThemeApplier themed;
  themed.apply(theme::CorvantaTheme::lightFor("en"));
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    start(AuthState{}, 1280, 720);
    host->get_style_context()->add_class("corvanta-root");
    named<Gtk::Button>("qr-sign-in")->clicked();
    qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
    test::settle();
    for (const char* name : {"data-use-details", "privacy-link", "terms-link", "back-to-phone", "data-use-details"}) {
      SCOPED_TRACE(name);
      Gtk::Widget* control = named(name);
      ASSERT_TRUE(control && shown(name));
      control->grab_focus();
      test::settle();
      int x = 0, y = 0;
      control->translate_coordinates(*screen, 0, 0, x, y);
      EXPECT_GE(y, 8);
      EXPECT_LE(y + control->get_allocated_height(), screen->get_allocated_height() - 8);
    }
    window.reset();
  }
}

TEST_F(AuthScreenTest, OneEscapeFromTheCodeOrPasswordFieldReturnsToThePhoneStep) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  start(AuthState{});
  ASSERT_TRUE(test::holdKeyboard(*window));
  type("phone-number", "2025550123");
  AuthState password = codeState();
  password.step = AuthStep::password;
  for (const auto& [state, field] : {std::pair{codeState(), "code"}, std::pair{password, "password"}}) {
    SCOPED_TRACE(field);
    signIn.calls.clear();
    publish(state);
    // Focus follows the step.
    ASSERT_TRUE(entry(field).has_focus());
    type(field, "1234");
    test::sendKey(*window, GDK_KEY_Escape);
    EXPECT_EQ(signIn.calls, std::vector<std::string>{"editPhoneNumber"});
    publish(AuthState{});
    EXPECT_EQ(entry("phone-number").get_text(), "2025550123");
    EXPECT_EQ(entry(field).get_text(), "");
    EXPECT_TRUE(entry("phone-number").has_focus());
  }
  EXPECT_FALSE(screen->backAction());
}

TEST_F(AuthScreenTest, TheQrStepStartsTheKeyboardOnItsFirstControl) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  qrStepStartsOnItsFirstControl("en");
}

TEST_F(AuthScreenTest, TheQrStepStartsTheKeyboardOnItsFirstControlInPersian) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  qrStepStartsOnItsFirstControl("fa");
}

// The QR step comes while its code is still asked for, its way back not yet pressable: the keyboard
// waits for the code and goes to the way back then, not to a control further down the card.
TEST_F(AuthScreenTest, TheQrStepGivesTheKeyboardToItsFirstControlOnceItsCodeHasCome) {
  for (const char* language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    const bool rtl = std::string(language) == "fa";
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    texts.setLanguage(language);
    qr.value = {};
    start(AuthState{});
    auto* opener = named<Gtk::Button>("qr-sign-in");
    opener->grab_focus();
    opener->clicked();
    ASSERT_EQ(qr.calls.back(), "start");
    qr.publish({QrLoginPhase::loading, "", std::nullopt, std::nullopt});
    test::settle();
    ASSERT_EQ(screen->step(), AuthStep::qr);
    Gtk::Widget* back = named("back-to-phone");
    ASSERT_NE(back, nullptr);
    Gtk::Widget* early = window->get_focus();
    EXPECT_TRUE(!early || early == back) << "the keyboard went to " << early->get_name();
    qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
    test::settle();
    Gtk::Widget* focus = window->get_focus();
    EXPECT_EQ(focus, back) << "the keyboard is on " << (focus ? focus->get_name().raw() : "nothing");
    window.reset();
  }
  texts.setLanguage("en");
}

void AuthScreenTest::qrStepStartsOnItsFirstControl(const char* language) {
  {
    SCOPED_TRACE(language);
    const bool rtl = std::string(language) == "fa";
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    texts.setLanguage(language);
    start(AuthState{});
    ASSERT_TRUE(test::holdKeyboard(*window));
    // The steps cross-fade as they do for a user: the phone step is still drawn for a while.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    auto* opener = named<Gtk::Button>("qr-sign-in");
    opener->grab_focus();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      test::sendKeyEvent(*window, type, GDK_KEY_Return, test::keycodeOf(GDK_KEY_Return));
    test::settle();
    ASSERT_EQ(qr.calls.back(), "start");
    qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
    test::settle();
    ASSERT_EQ(screen->step(), AuthStep::qr);
    Gtk::Widget* phone = named("phone");
    auto* fields = dynamic_cast<Gtk::Stack*>(phone->get_parent());
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(test::runUntil([&] { return !fields->get_transition_running(); }));
    test::settle();
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    Gtk::Widget* focus = window->get_focus();
    ASSERT_NE(focus, nullptr);
    SCOPED_TRACE(focus->get_name());
    EXPECT_TRUE(focus->get_is_drawable());
    EXPECT_FALSE(focus->is_ancestor(*phone));
    EXPECT_TRUE(focus->is_ancestor(*named("auth-card")));
    EXPECT_TRUE(focus->has_visible_focus());
    // Its first control: the first of the card that Tab reaches from nowhere.
    window->unset_focus();
    Gtk::Widget* first = nullptr;
    for (int i = 0; i < 20 && !first; ++i) {
      for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
        test::sendKeyEvent(*window, type, GDK_KEY_Tab, test::keycodeOf(GDK_KEY_Tab), 0);
      test::settle();
      if (Gtk::Widget* stop = window->get_focus(); stop && stop->is_ancestor(*named("auth-card"))) first = stop;
    }
    EXPECT_EQ(first, focus) << (first ? std::string(first->get_name()) : std::string("none"));
  }
  texts.setLanguage("en");
}

// The toolkit's own warnings while it lives. The toolkit logs them through the structured log,
// which handlers of a log domain do not see; the writer is installed once for the whole run.
class ToolkitWarnings {
 public:
  ToolkitWarnings() {
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(write, nullptr, nullptr); });
    current = this;
  }
  ~ToolkitWarnings() { current = nullptr; }
  std::string text() const { return text_; }

 private:
  static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (current && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
      for (gsize i = 0; i < count; ++i)
        if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].length < 0)
          current->text_ += std::string(static_cast<const char*>(fields[i].value)) + "\n";
    return g_log_writer_default(level, fields, count, data);
  }
  static inline ToolkitWarnings* current = nullptr;
  std::string text_;
};

// Escape and Alt+Left go back on every step whatever holds the focus: also when the button that
// had it went with the step it opened, or the code field gave it up at the first Escape, and no
// widget holds it. A sheet over the screen takes the key for itself; the phone step keeps it.
TEST_F(AuthScreenTest, BackKeysReachTheScreenWhateverHoldsTheFocus) {
  AuthState password;
  password.step = AuthStep::password;
  password.phoneNumber = "+12025550123";
  struct Key {
    guint keyval, state;
  };
  for (const Key key : {Key{GDK_KEY_Escape, 0}, Key{GDK_KEY_Left, GDK_MOD1_MASK}}) {
    SCOPED_TRACE(key.keyval == GDK_KEY_Escape ? "Escape" : "Alt+Left");
    ToolkitWarnings watch;
    start(AuthState{});
    const auto press = [&] { test::sendKey(*window, key.keyval, key.state); };
    const auto backs = [&] { return std::count(signIn.calls.begin(), signIn.calls.end(), "editPhoneNumber"); };
    // The QR step, twice: its button had the focus and is gone.
    for (int round = 0; round < 2; ++round) {
      auto* qrButton = named<Gtk::Button>("qr-sign-in");
      qrButton->grab_focus();
      qrButton->clicked();
      qr.publish({QrLoginPhase::showing, "tg://login?token=abc", std::nullopt, std::nullopt});
      test::settle();
      ASSERT_EQ(screen->step(), AuthStep::qr);
      press();
      EXPECT_EQ(qr.calls.back(), "cancel");
      EXPECT_EQ(backs(), round + 1);
      qr.publish({QrLoginPhase::idle, "", std::nullopt, std::nullopt});
      test::settle();
    }
    EXPECT_EQ(watch.text(), "") << "entering the QR step again";
    // The code step: one key goes back, from its field too.
    publish(codeState());
    entry("code").grab_focus();
    press();
    EXPECT_EQ(backs(), 3);
    // The password step with the focus on its eye button.
    publish(password);
    named<Gtk::Button>("password-visibility")->grab_focus();
    press();
    EXPECT_EQ(backs(), 4);
    // A sheet over the code step closes and the step stays.
    publish(codeState());
    named<Gtk::Button>("code-help")->clicked();
    test::settle();
    ASSERT_TRUE(shown("code-help-sheet"));
    test::sendKey(*window, GDK_KEY_Escape);
    EXPECT_FALSE(shown("code-help-sheet"));
    EXPECT_EQ(backs(), 4);
    // The phone step has nothing to go back to.
    publish(AuthState{});
    window->unset_focus();
    press();
    EXPECT_EQ(backs(), 4);
    window.reset();
    signIn.calls.clear();
    qr.calls.clear();
  }
}

// Tab and Shift+Tab, pressed on the window as a keyboard does, go round the phone step's controls
// in mirrored order, one stop each: the Privacy and Terms links among them, and no bare box.
TEST_F(AuthScreenTest, TabAndShiftTabVisitEachControlOnceInMirroredOrder) {
  // Moves the keyboard's focus, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  start(AuthState{});
  ASSERT_TRUE(test::holdKeyboard(*window));
  named("phone-number")->grab_focus();
  test::settle();
  auto press = [&](bool backward) {
    const guint16 code = test::keycodeOf(GDK_KEY_Tab);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      test::sendKeyEvent(*window, type, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, code, backward ? GDK_SHIFT_MASK : 0);
    test::settle();
    return window->get_focus();
  };
  std::vector<Gtk::Widget*> forward{window->get_focus()};
  for (int i = 0; i < 30; ++i) {
    Gtk::Widget* next = press(false);
    if (next == forward.front()) break;
    forward.push_back(next);
  }
  std::vector<std::string> names;
  for (Gtk::Widget* w : forward) {
    ASSERT_NE(w, nullptr);
    names.push_back(w->get_name());
    EXPECT_TRUE(GTK_IS_BUTTON(w->gobj()) || GTK_IS_ENTRY(w->gobj())) << w->get_name() << " is no control";
  }
  for (const char* link : {"privacy-link", "terms-link"})
    EXPECT_EQ(std::count(names.begin(), names.end(), link), 1) << link;
  std::vector<Gtk::Widget*> backward{window->get_focus()};
  for (std::size_t i = 1; i < forward.size(); ++i) backward.push_back(press(true));
  std::vector<Gtk::Widget*> mirrored{forward.front()};
  mirrored.insert(mirrored.end(), forward.rbegin(), forward.rend() - 1);
  EXPECT_EQ(backward, mirrored);
}

TEST_F(AuthScreenTest, TheCountryPickerSearchesAndPicks) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  start(AuthState{});
  ASSERT_TRUE(test::holdKeyboard(*window));
  named<Gtk::Button>("country-control")->clicked();
  test::settle();
  auto* search = dynamic_cast<Gtk::Entry*>(test::findByName(*host, "country-search"));
  ASSERT_NE(search, nullptr);
  search->set_text(" 49 ");
  test::settle();
  auto* germany = dynamic_cast<Gtk::ListBoxRow*>(test::findByName(*host, "country-DE"));
  ASSERT_NE(germany, nullptr);
  EXPECT_TRUE(germany->get_visible());
  EXPECT_FALSE(test::findByName(*host, "country-FR")->get_visible());
  search->set_text("zzzz");
  test::settle();
  EXPECT_TRUE(test::findByName(*host, "country-search-empty")->get_is_drawable());
  search->set_text("+49");
  test::settle();
  germany->activate();
  corvanta::test::runUntil([&] { return screen->selectedCountry().isoCode == "DE"; }, std::chrono::seconds(5));
  test::settle();
  EXPECT_EQ(screen->selectedCountry().isoCode, "DE");
  EXPECT_EQ(labelOf("country-text"), "DE +49");
  EXPECT_TRUE(named("country-control")->has_focus());
  // A national number is now read as German.
  type("phone-number", "030 1234567");
  screen->submit();
  EXPECT_EQ(signIn.calls, std::vector<std::string>{"requestCode:+49301234567:en"});

  named<Gtk::Button>("country-control")->clicked();
  test::settle();
  dynamic_cast<Gtk::Button*>(test::findByName(*host, "country-picker-close"))->clicked();
  corvanta::test::runUntil([&] { return host->modalCount() == 0; }, std::chrono::seconds(5));
  test::settle();
  EXPECT_EQ(screen->selectedCountry().isoCode, "DE");
  EXPECT_TRUE(named("country-control")->has_focus());
}

TEST_F(AuthScreenTest, PersianLaysOutRightToLeftWithNumbersLeftToRight) {
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_RTL);
  texts.setLanguage("fa");
  start(codeState(), 1100, 800);
  const auto& fa = *texts.catalogue();
  EXPECT_EQ(labelOf("auth-title"), fa.loginTitle());
  EXPECT_EQ(labelOf("auth-description"), fa.codeSentBySms("\u202A+12025550123\u202C"));
  EXPECT_EQ(named("auth-description")->get_direction(), Gtk::TEXT_DIR_RTL);
  EXPECT_EQ(entry("code").get_direction(), Gtk::TEXT_DIR_LTR);
  publish(AuthState{});
  EXPECT_EQ(entry("phone-number").get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_EQ(named("country-text")->get_direction(), Gtk::TEXT_DIR_LTR);
  // The country control stands at the start side: the right in Persian.
  int controlX = 0, entryX = 0, y = 0;
  named("country-control")->translate_coordinates(*screen, 0, 0, controlX, y);
  entry("phone-number").translate_coordinates(*screen, 0, 0, entryX, y);
  EXPECT_GT(controlX, entryX);
  // The wide layout puts the hero copy at the start (right) and the card at the end (left).
  ASSERT_TRUE(shown("hero-copy"));
  int heroX = 0, cardX = 0;
  named("hero-copy")->translate_coordinates(*screen, 0, 0, heroX, y);
  named("auth-card")->translate_coordinates(*screen, 0, 0, cardX, y);
  EXPECT_GT(heroX, cardX);
  // Arabic script is not letter-spaced.
  auto* eyebrow = named<Gtk::Label>("hero-eyebrow");
  EXPECT_FALSE(hasLetterSpacing(*eyebrow));
  // The language changes in place, keeping what was typed.
  type("phone-number", "۲۰۲");
  texts.setLanguage("en");
  test::settle();
  EXPECT_EQ(labelOf("auth-title"), en().loginTitle());
  EXPECT_EQ(entry("phone-number").get_text(), "۲۰۲");
}

// The appearance button at the window's top end corner keeps room for its focus ring (2 wide, 3 out)
// inside the area its overlay draws it in, in either direction: right to left the ring was cut at
// the button's edge.
TEST_F(AuthScreenTest, TheAppearanceButtonsFocusRingHasRoomInEitherDirection) {
  withAppearance = true;
  for (const Gtk::TextDirection direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    SCOPED_TRACE(direction == Gtk::TEXT_DIR_RTL ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(direction);
    start(std::nullopt, 1100, 800);
    test::settle();
    auto* button = named("appearance-menu-button");
    ASSERT_NE(button, nullptr);
    // The overlay's own window for its child: what is drawn outside it is cut.
    const Glib::RefPtr<Gdk::Window> area = button->get_window();
    ASSERT_TRUE(area);
    const Gtk::Allocation b = button->get_allocation();
    constexpr int kRing = 5;
    EXPECT_GE(b.get_x() - kRing, 0);
    EXPECT_GE(b.get_y() - kRing, 0);
    EXPECT_LE(b.get_x() + b.get_width() + kRing, area->get_width());
    EXPECT_LE(b.get_y() + b.get_height() + kRing, area->get_height());
    // At the top end corner, 8 from the top and 12 from the end, as before.
    int x = 0, y = 0;
    button->translate_coordinates(*screen, 0, 0, x, y);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(direction == Gtk::TEXT_DIR_RTL ? x : screen->get_allocated_width() - x - b.get_width(), 12);
    window.reset();
  }
}

TEST_F(AuthScreenTest, TheLayoutFollowsTheSpace) {
  start(AuthState{}, 1000, 700);
  EXPECT_TRUE(shown("hero-copy"));
  EXPECT_FALSE(shown("compact-brand"));
  EXPECT_TRUE(hasLetterSpacing(*named<Gtk::Label>("hero-eyebrow")));
  EXPECT_TRUE(named("auth-card")->get_style_context()->has_class("card"));
  // The wide row needs a little over 600 (the hero beside the 440 card), so the window narrows
  // through the middle layout, as a user's drag does.
  window->resize(700, 700);
  test::runUntil([&] { return screen->get_allocated_width() == 700; }, std::chrono::seconds(5));
  test::settle();
  window->resize(500, 700);
  corvanta::test::runUntil([&] { return screen->get_allocated_width() < 600; }, std::chrono::seconds(5));
  EXPECT_LT(screen->get_allocated_width(), 600);
  test::settle();
  test::settle();
  EXPECT_FALSE(shown("hero-copy"));
  EXPECT_TRUE(shown("compact-brand"));
  EXPECT_FALSE(named("auth-card")->get_style_context()->has_class("card"));
}

// At 1280 by 720 the card keeps its place and width through the steps, and the hero's body its
// measure; in Persian the card sits at the other (end) side.
TEST_F(AuthScreenTest, TheWideCardKeepsItsPlaceWhateverTheStep) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    start(AuthState{}, 1280, 720);
    AuthState password;
    password.step = AuthStep::password;
    password.phoneNumber = "+12025550123";
    int cardX = -1;
    for (const AuthState& state : {AuthState{}, codeState(), password, AuthState{}}) {
      publish(state);
      test::settle();
      Gtk::Widget* card = named("auth-card");
      Gtk::Widget* body = named("hero-body");
      ASSERT_NE(card, nullptr);
      ASSERT_NE(body, nullptr);
      int x = 0, y = 0;
      ASSERT_TRUE(card->translate_coordinates(*screen, 0, 0, x, y));
      EXPECT_EQ(card->get_allocated_width(), 440);
      EXPECT_LE(body->get_allocated_width(), 540);
      if (rtl) {
        EXPECT_LT(x, screen->get_allocated_width() / 2) << "the card stands at the end side";
      } else {
        EXPECT_GT(x, screen->get_allocated_width() / 2) << "the card stands at the end side";
      }
      if (cardX >= 0) {
        EXPECT_EQ(x, cardX) << "step " << static_cast<int>(state.step);
      }
      cardX = x;
    }
    window.reset();
  }
}

// The notice that the session is kept in a file is decided with the first state and then stays
// through typing, sending and the next step, so nothing moves under the pointer: a click meant for
// the main button still lands on it.
TEST_F(AuthScreenTest, TheSessionFileNoticeIsDecidedOnceAndNothingMovesUnderThePointer) {
  start(withFailure(AuthState{}, AuthFailure::sessionInAFile), 1280, 720);
  EXPECT_TRUE(shown("session-file-notice"));
  auto mainTop = [this] {
    int x = 0, y = 0;
    mainButton().translate_coordinates(*screen, 0, 0, x, y);
    return y;
  };
  const int before = mainTop();
  type("phone-number", "2015550123");
  EXPECT_TRUE(shown("session-file-notice"));
  EXPECT_EQ(mainTop(), before) << "typing moved the button";
  AuthState sending;
  sending.isLoading = true;
  publish(sending);  // the action clears the failure while it runs
  EXPECT_TRUE(shown("session-file-notice"));
  EXPECT_EQ(mainTop(), before) << "sending moved the button";
  publish(codeState());
  EXPECT_TRUE(shown("session-file-notice"));

  // Without the notice at first, a later state does not bring it in.
  window.reset();
  start(AuthState{}, 1280, 720);
  EXPECT_FALSE(shown("session-file-notice"));
  publish(withFailure(AuthState{}, AuthFailure::sessionInAFile));
  EXPECT_FALSE(shown("session-file-notice"));
}

// The notice is information, not a failure: on every step it stands in one place, the card's end,
// below every control and apart from the error banner, with the look of the other notices (no
// banner of its own), so beside a failure it never reads as a second error.
TEST_F(AuthScreenTest, TheSessionFileNoticeHasOnePlaceAndOneLookOnEveryStep) {
  start(withFailure(AuthState{}, AuthFailure::sessionInAFile), 1280, 720);
  AuthState password;
  password.step = AuthStep::password;
  password.phoneNumber = "+12025550123";
  Gtk::Widget* card = named("auth-card");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(shown("error-sessionInAFile")) << "the notice is no banner";
  int gap = -1;
  for (const AuthState& state : {AuthState{}, withFailure(codeState(), AuthFailure::connection),
                                 withFailure(password, AuthFailure::unexpected), withFailure(AuthState{}, AuthFailure::throttled)}) {
    SCOPED_TRACE(static_cast<int>(state.step));
    publish(state);
    test::settle();
    Gtk::Widget* notice = named("session-file-notice");
    ASSERT_TRUE(notice && notice->get_mapped());
    int x = 0, noticeTop = 0;
    ASSERT_TRUE(notice->translate_coordinates(*card, 0, 0, x, noticeTop));
    const int noticeBottom = noticeTop + notice->get_allocated_height();
    // The same distance from the card's end on every step; every control and banner above it.
    const int fromEnd = card->get_allocated_height() - noticeBottom;
    if (gap < 0) gap = fromEnd;
    EXPECT_EQ(fromEnd, gap);
    for (Gtk::Widget* w : test::descendants(*card)) {
      const bool control = dynamic_cast<Gtk::Button*>(w) || w->get_name().raw().rfind("error-", 0) == 0;
      if (!control || !w->get_mapped() || w->is_ancestor(*notice)) continue;
      int wx = 0, wy = 0;
      ASSERT_TRUE(w->translate_coordinates(*card, 0, 0, wx, wy));
      EXPECT_LE(wy + w->get_allocated_height(), noticeTop) << w->get_name() << " is below the notice";
    }
    if (state.failure) EXPECT_TRUE(shown(std::string("error-") + (state.failure == AuthFailure::connection ? "connection"
                                                                   : state.failure == AuthFailure::unexpected ? "unexpected"
                                                                                                              : "throttled")));
  }
}

// In a 1280 by 720 window, with the notice, the whole card can be reached; a card that changes
// height between the steps keeps its top and grows downwards.
TEST_F(AuthScreenTest, TheCardFitsOrScrollsAndGrowsDownwardsFromItsTop) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    start(withFailure(AuthState{}, AuthFailure::sessionInAFile), 1280, 720);
    Gtk::Widget* card = named("auth-card");
    ASSERT_NE(card, nullptr);
    // What the scrolled window scrolls: the card's end must lie within it.
    Gtk::Widget* column = nullptr;
    for (Gtk::Widget* w : test::descendants(*screen))
      if (auto* viewport = dynamic_cast<Gtk::Viewport*>(w); viewport && !column) column = viewport->get_child();
    ASSERT_NE(column, nullptr);
    auto cardTop = [&] {
      int x = 0, y = 0;
      card->translate_coordinates(*column, 0, 0, x, y);
      return y;
    };
    const int top = cardTop();
    const int height = card->get_allocated_height();
    EXPECT_LE(top + height, column->get_allocated_height()) << "the card's end is cut";
    publish(codeState());
    test::settle();
    EXPECT_NE(card->get_allocated_height(), height) << "the code step has a card of another height";
    EXPECT_EQ(cardTop(), top);
    EXPECT_LE(cardTop() + card->get_allocated_height(), column->get_allocated_height());
    publish(AuthState{});
    test::settle();
    EXPECT_EQ(cardTop(), top);
    window.reset();
  }
}

TEST_F(AuthScreenTest, TheDataUseSheetOpensWithNoTextSelected) {
  start(AuthState{}, 1280, 720);
  auto* details = named<Gtk::Button>("data-use-details");
  ASSERT_NE(details, nullptr);
  details->clicked();
  test::settle();
  Gtk::Widget* sheet = test::findByName(*host, "data-use-sheet");
  ASSERT_NE(sheet, nullptr);
  int selectable = 0;
  for (Gtk::Widget* w : test::descendants(*sheet)) {
    auto* label = dynamic_cast<Gtk::Label*>(w);
    if (!label || !label->get_selectable()) continue;
    ++selectable;
    int start = 0, end = 0;
    EXPECT_FALSE(label->get_selection_bounds(start, end)) << "selected " << start << ".." << end;
  }
  EXPECT_GT(selectable, 0);
}

TEST_F(AuthScreenTest, ContactSupportKeepsAnAddressThatCouldNotBeOpened) {
  linkOpens = false;
  start(withFailure(AuthState{}, AuthFailure::suspended));
  named<Gtk::Button>("contact-support-button")->clicked();
  corvanta::test::runUntil([&] { return !opened.empty() && shown("contact-address"); }, std::chrono::seconds(5));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].find("/contact") != std::string::npos, true) << opened[0];
  EXPECT_EQ(labelOf("contact-address"), opened[0]);
  EXPECT_TRUE(named<Gtk::Label>("contact-address")->get_selectable());
}

}  // namespace
}  // namespace corvanta::authentication
