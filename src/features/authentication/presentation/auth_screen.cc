#include "features/authentication/presentation/auth_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <regex>

#include "app/domain/theme/corvanta_theme.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/labels.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/text_lookup.h"
#include "app/widgets/typed_text_filter.h"
#include "core/localization/localized_format.h"
#include "core/localization/relative_time.h"
#include "core/localization/unicode_text.h"
#include "core/network/unreachable_message.h"
#include "features/authentication/domain/phone_number_normalizer.h"
#include "features/authentication/presentation/country_picker.h"
#include "features/authentication/presentation/qr_code_view.h"
#include "features/authentication/presentation/sign_in_page_parts.h"
#include "features/authentication/presentation/timed_button.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

constexpr int kQrSize = 220;

bool isAnyDigit(std::uint32_t c) { return (c >= '0' && c <= '9') || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669); }
bool isBackKey(const GdkEventKey* event) {
  return event->keyval == GDK_KEY_Escape || (event->keyval == GDK_KEY_Left && (event->state & GDK_MOD1_MASK));
}
bool isPhoneCharacter(std::uint32_t c) { return isAnyDigit(c) || c == '+' || c == '(' || c == ')' || c == '-' || g_unichar_isspace(c); }

Gtk::Button* iconTextButton(const std::string& iconName, const char* style, const std::string& name) {
  auto parts = widgets::makeIconTextButton(iconName);
  parts.button->set_name(name);
  parts.box->set_halign(Gtk::ALIGN_CENTER);
  parts.button->get_style_context()->add_class(style);
  parts.button->set_size_request(-1, 48);
  return parts.button;
}

void setButtonText(Gtk::Button& button, const std::string& text) {
  // The label is the last child of the button's box (after the icon).
  if (auto* box = dynamic_cast<Gtk::Box*>(button.get_child())) {
    auto children = box->get_children();
    if (!children.empty())
      if (auto* label = dynamic_cast<Gtk::Label*>(children.back())) label->set_text(text);
  }
  widgets::setAccessibleName(button, text);
}

// Shows `child` in `stack` under `name`, cross-fading from what it showed; the old child goes once
// the fade has run.
void pruneHidden(Gtk::Stack& stack) {
  for (Gtk::Widget* old : stack.get_children())
    if (old != stack.get_visible_child()) delete old;  // deleting a widget takes it off its parent
}

// A stack whose replaced children go once their fade has run.
Gtk::Stack* fadingStack(const std::string& name) {
  auto* stack = Gtk::make_managed<Gtk::Stack>();
  stack->set_name(name);
  stack->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack->set_homogeneous(false);
  stack->set_vhomogeneous(false);
  stack->property_transition_running().signal_changed().connect([stack] {
    if (!stack->get_transition_running()) pruneHidden(*stack);
  });
  return stack;
}

void swapInto(Gtk::Stack& stack, Gtk::Widget* child, const std::string& name, int durationMs) {
  const bool animate = theme::animationsEnabled();
  stack.set_transition_duration(animate ? durationMs : 0);
  pruneHidden(stack);
  // The same text again (the QR step entered anew): a stack holds one child of a name.
  if (Gtk::Widget* same = stack.get_child_by_name(name)) delete same;
  stack.add(*child, name);
  child->show_all();
  stack.set_visible_child(*child);
  if (!animate || !stack.get_mapped()) pruneHidden(stack);
}

// The entry takes presses only on its text (and icons): the inside of its outline around them, its
// padding, lies on the window of what holds it. A press there focuses the entry all the same, with
// the caret at the end of the text on that side.
Gtk::Widget* pressableOutline(Gtk::Entry& entry) {
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name(entry.get_name() + "-outline");
  box->set_visible_window(false);
  box->set_above_child(false);
  box->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK);
  box->add(entry);
  box->signal_button_press_event().connect([&entry, box](GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS || !entry.is_sensitive()) return false;
    int x = 0, y = 0;
    if (!box->translate_coordinates(entry, static_cast<int>(event->x), static_cast<int>(event->y), x, y) || x < 0 ||
        y < 0 || x >= entry.get_allocated_width() || y >= entry.get_allocated_height())
      return false;
    const bool leftHalf = x < entry.get_allocated_width() / 2;
    const bool atStart = leftHalf == (entry.get_direction() != Gtk::TEXT_DIR_RTL);
    gtk_entry_grab_focus_without_selecting(entry.gobj());
    entry.set_position(atStart ? 0 : -1);
    return true;
  });
  return box;
}

// The failure banner's name, by the failure's place in AuthFailure: one name for each failure, which
// the compiler checks (a failure added without a name leaves an empty slot and fails the build).
constexpr std::array<const char*, kAuthFailureCount> kFailureNames = {
    "restore",     "sessionInAFile", "unexpected", "invalidInput", "noTelegramAccount", "unsupportedLoginMethod",
    "expired",     "invalidFlow",    "sessionEnded", "telegramSessionEnded", "suspended", "unavailable",
    "throttled",   "connection",     "localDataRemains"};
static_assert(std::find(kFailureNames.begin(), kFailureNames.end(), nullptr) == kFailureNames.end(),
              "every AuthFailure needs a banner name");

// The failure banner: a framed line of text with an error icon.
Gtk::Box* createBanner(const std::string& name, const std::string& text) {
  auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  banner->set_name(name);
  banner->get_style_context()->add_class("card");
  banner->get_style_context()->add_class("bg-surface2");
  banner->set_margin_bottom(8);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_valign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class("fg-error");
  line->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* label = widgets::wrappedLabel(theme::TextRole::bodyMedium, "banner-text");
  label->set_text(text);
  label->get_style_context()->add_class("fg-error");
  line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  line->set_margin_start(12);
  line->set_margin_end(12);
  line->set_margin_top(12);
  line->set_margin_bottom(12);
  banner->pack_start(*line, Gtk::PACK_SHRINK);
  return banner;
}

// A field's error line in room kept for it under the field, shown or not, at most `lines` lines:
// an error that appears (a wrong code, a number checked when its field loses the focus, perhaps
// while the main button is being pressed) then moves nothing under the pointer.
Gtk::Box* roomFor(Gtk::Label& label, int lines) {
  label.set_lines(lines);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_no_show_all(true);
  auto* room = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  room->set_name(label.get_name() + "-room");
  room->pack_start(label, Gtk::PACK_SHRINK);
  auto keep = [room, &label, lines] {
    std::string sample = "Ag";
    for (int i = 1; i < lines; ++i) sample += "\nAg";
    // From the label's style as it is now: a hidden label is not told of a new style.
    PangoContext* context = gtk_widget_create_pango_context(GTK_WIDGET(label.gobj()));
    PangoLayout* layout = pango_layout_new(context);
    g_object_unref(context);
    pango_layout_set_text(layout, sample.c_str(), -1);
    pango_layout_set_attributes(layout, gtk_label_get_attributes(label.gobj()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    room->set_size_request(-1, height);
  };
  room->signal_style_updated().connect(keep);
  keep();
  return room;
}

class CatalogueRetryTexts final : public localization::RetryDelayTexts {
 public:
  explicit CatalogueRetryTexts(const l10n::AppLocalizations& texts) : texts_(texts) {}
  std::string tooManyRequests() const override { return texts_.tooManyRequests(); }
  std::string tooManyRequestsInMinutes(std::int64_t count, std::string_view formatted) const override {
    return texts_.tooManyRequestsInMinutes(count, formatted);
  }
  std::string tooManyRequestsInHours(std::int64_t count, std::string_view formatted) const override {
    return texts_.tooManyRequestsInHours(count, formatted);
  }

 private:
  const l10n::AppLocalizations& texts_;
};

// The failure the QR step shows: that of the QR sign-in, else the controller's own on its QR step.
std::optional<AuthFailure> qrFailure(const QrLoginState& qr, const AuthState& state) {
  if (qr.phase == QrLoginPhase::expired) return AuthFailure::expired;
  if (qr.phase == QrLoginPhase::error) return qr.failure.value_or(AuthFailure::unexpected);
  if (qr.phase == QrLoginPhase::idle && state.step == AuthStep::qr) return state.failure;
  return std::nullopt;
}

std::string initialRegion(const std::string& systemRegion, const std::string& language) {
  if (!systemRegion.empty()) return systemRegion;
  if (language == "tr") return "TR";
  if (language == "ru") return "RU";
  return "US";
}

}  // namespace

// The widgets of one build of the screen (rebuilt when the language changes).
struct AuthScreen::View {
  Gtk::ScrolledWindow* scroller = nullptr;
  TopAnchoredColumn* column = nullptr;
  Gtk::Box* row = nullptr;
  Gtk::Widget* hero = nullptr;
  Gtk::Widget* brand = nullptr;
  WidthColumn* cardBin = nullptr;
  Gtk::Box* cardFrame = nullptr;  // the card surface
  Gtk::Box* card = nullptr;       // its content
  Gtk::Label* title = nullptr;
  Gtk::Label* description = nullptr;
  Gtk::Widget* unofficial = nullptr;
  Gtk::Box* phoneSummary = nullptr;
  Gtk::Label* summaryNumber = nullptr;
  Gtk::Button* summaryEdit = nullptr;
  Gtk::Stack* fields = nullptr;
  // phone
  Gtk::Box* phoneBox = nullptr;
  Gtk::Box* phoneRow = nullptr;
  Gtk::Button* countryButton = nullptr;
  Gtk::Label* countryText = nullptr;
  Gtk::Label* phoneLabel = nullptr;
  Gtk::Entry* phoneEntry = nullptr;
  Gtk::Label* phoneError = nullptr;
  // code
  Gtk::Label* codeLabel = nullptr;
  Gtk::Entry* codeEntry = nullptr;
  Gtk::Label* codePhone = nullptr;
  Gtk::Label* codeError = nullptr;
  // password
  Gtk::Label* passwordLabel = nullptr;
  Gtk::Entry* passwordEntry = nullptr;
  Gtk::Button* eye = nullptr;
  Gtk::Label* passwordError = nullptr;
  // QR
  QrCodeView* qrCode = nullptr;
  Gtk::Box* qrBlank = nullptr;
  Gtk::Stack* qrStatus = nullptr;
  std::string qrStatusText;
  Gtk::Widget* fileNotice = nullptr;
  Gtk::Stack* errors = nullptr;
  Gtk::Box* supportHolder = nullptr;
  ContactSupportButton* support = nullptr;
  Gtk::Label* termsNotice = nullptr;
  TimedButton* main = nullptr;
  Gtk::Button* qrRetry = nullptr;
  Gtk::Widget* security = nullptr;
  Gtk::Widget* deviceNotice = nullptr;
  Gtk::Button* qrSignIn = nullptr;
  TimedButton* resend = nullptr;
  Gtk::Button* help = nullptr;
  Gtk::Button* back = nullptr;
  Gtk::Label* announcer = nullptr;
  std::optional<std::string> codeInvalid, passwordInvalid;
  bool wide = false, bare = false, phoneInRow = true, layoutKnown = false;
  // The card's children in their order for the other steps, and whether the QR step's is in force.
  std::vector<Gtk::Widget*> cardOrder;
  bool qrOrder = false;
};

AuthScreen::AuthScreen(AuthScreenDeps deps) : deps_(std::move(deps)) {
  set_name("auth-screen");
  get_style_context()->add_class("auth-screen");
  if (!deps_.support) {
    static NoSupportUserName none;
    deps_.support = &none;
  }
  if (!deps_.openLink) deps_.openLink = openWithDefaultHandler;
  catalogue_ = deps_.catalogue();
  const std::string region = initialRegion(deps_.systemRegion, language());
  country_ = countryByIsoCode(region, language())
                 .value_or(countryByIsoCode("US", language()).value_or(Country{"US", "1", "United States", "", {}}));
  refreshTexts();
  stateChanged_ = deps_.signIn.signalChanged().connect([this] { onStateChanged(); });
  qrChanged_ = deps_.qr.signalChanged().connect([this] { onStateChanged(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refreshTexts(); });
  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    const int width = a.get_width(), height = a.get_height();
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive, width, height] {
      if (auto a = alive.lock(); a && *a) relayout(width, height);
    });
  });
  signal_map().connect([this] {
    shown_ = true;
    setQrActivity(QrPollingActivity::active);
    // Resumed: every countdown counts from now.
    if (view_->main) view_->main->configure(view_->main->config(), true);
    if (view_->resend) view_->resend->configure(view_->resend->config(), true);
    std::weak_ptr<bool> alive = alive_;
    if (updateGateAsked_) return;
    updateGateAsked_ = true;
    // Only a required update is shown here, once, after the first frame.
    Glib::signal_idle().connect_once([this, alive] {
      if (auto a = alive.lock(); a && *a && deps_.updateGate) deps_.updateGate->showIfRequired(*this);
    });
  });
  signal_unmap().connect([this] {
    shown_ = false;
    setQrActivity(QrPollingActivity::paused);
    // Signed in, the screen goes: the keyboard the user signed in with goes on to what takes its
    // place. Its last step's control went insensitive or away with it, so nothing hands it on.
    const std::optional<AuthState> state = authState();
    if (state && state->step == AuthStep::authenticated) widgets::handKeyboardOn(*this);
  });
  signal_key_press_event().connect([this](GdkEventKey* event) { return isBackKey(event) && backAction(); }, false);
  // A key that nothing in the window took (no widget has the focus once the focused button went with
  // its step) still goes back.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchWindowKeys(); });
}

void AuthScreen::watchWindowKeys() {
  windowKeys_.disconnect();
  windowFocus_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // The page scrolls where the window is lower than the card (the QR step at 720 pixels): a control
  // that takes the focus comes fully into view with its focus ring and some room around it, where
  // the scrolled window alone stops with the control at the very edge.
  windowFocus_ = window->signal_set_focus().connect([this](Gtk::Widget* focus) {
    if (!focus || !view_ || !focus->is_ancestor(*view_->column)) return;
    // Not for a press: the control would move away from under the pointer before its release.
    if (GdkEvent* event = gtk_get_current_event()) {
      const GdkEventType type = event->type;
      gdk_event_free(event);
      if (type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS ||
          type == GDK_TOUCH_BEGIN)
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (auto a = alive.lock(); !a || !*a) return;
      if (Gtk::Widget* focus = widgets::keyboardFocusIn(*view_->column)) keepInView(*focus);
    });
  });
  windowKeys_ = window->signal_key_press_event().connect(
      [this, window](GdkEventKey* event) {
        // Not while a sheet covers the screen (it makes the screen insensitive), and not for a
        // widget of the window outside the screen, which had the key and left it.
        if (!isBackKey(event) || !get_mapped() || !is_sensitive()) return false;
        if (widgets::keyboardFocus(*window) && !widgets::keyboardFocusIn(*this)) return false;
        return backAction();
      },
      true);
}

AuthScreen::~AuthScreen() {
  *alive_ = false;
  windowKeys_.disconnect();
  windowFocus_.disconnect();
  stateChanged_.disconnect();
  qrChanged_.disconnect();
  textsChanged_.disconnect();
  // Only while shown: a screen put away earlier (the one before a sign-in, which goes only when the
  // next sign-in screen has come) must not pause the QR sign-in of the screen shown now.
  if (shown_) deps_.qr.setActivity(QrPollingActivity::paused);
}

std::string AuthScreen::isolated(const std::string& text) {
  if (text.empty()) return text;
  return "\u202A" + text + "\u202C";
}

std::string AuthScreen::language() const { return catalogue_ ? catalogue_->localeName() : std::string("en"); }

std::optional<AuthState> AuthScreen::authState() const { return deps_.signIn.state(); }

AuthState AuthScreen::effectiveState() const { return authState().value_or(AuthState{}); }

AuthStep AuthScreen::effectiveStep(const AuthState& state) const {
  if (deps_.qr.current().phase != QrLoginPhase::idle) return AuthStep::qr;
  if (state.step == AuthStep::authenticated) return AuthStep::phone;
  return state.step;
}

void AuthScreen::setQrActivity(QrPollingActivity activity) { deps_.qr.setActivity(activity); }

void AuthScreen::refreshTexts() {
  // A new language: build the page again, keeping what was typed and the chosen country.
  std::string phone, code, password;
  if (view_) {
    phone = view_->phoneEntry->get_text();
    code = view_->codeEntry->get_text();
    password = view_->passwordEntry->get_text();
  }
  catalogue_ = deps_.catalogue();
  const l10n::AppLocalizations& t = *catalogue_;
  if (auto localized = localizedCountryName(country_.isoCode, language())) country_.localizedName = *localized;
  if (view_) {
    for (Gtk::Widget* child : get_children()) delete child;
  }
  view_ = std::make_unique<View>();
  View& v = *view_;
  bannerKey_.clear();
  bannerText_.clear();

  v.scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  v.scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* page = Gtk::make_managed<widgets::MaxWidthBin>(1180);
  v.row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  v.row->set_border_width(24);
  // Centred by the column around it when the window gets its size; afterwards a card that changes
  // height grows downwards from where its top is.
  v.row->set_valign(Gtk::ALIGN_START);
  v.row->set_halign(Gtk::ALIGN_CENTER);
  v.hero = createHeroCopy(t);
  v.hero->set_no_show_all(true);
  v.hero->set_hexpand(true);
  v.brand = createCompactBrand();
  v.row->pack_start(*v.hero, Gtk::PACK_EXPAND_WIDGET);
  v.row->pack_start(*v.brand, Gtk::PACK_SHRINK);
  v.cardBin = Gtk::make_managed<WidthColumn>(460, false, true);
  v.cardFrame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  v.cardFrame->set_name("auth-card");
  v.cardFrame->get_style_context()->add_class("card");
  v.card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  v.cardFrame->pack_start(*v.card, Gtk::PACK_EXPAND_WIDGET);
  v.cardBin->add(*v.cardFrame);
  v.row->pack_start(*v.cardBin, Gtk::PACK_SHRINK);
  page->add(*v.row);
  v.column = Gtk::make_managed<TopAnchoredColumn>();
  v.column->set_name("auth-column");
  v.column->add(*page);
  v.scroller->add(*v.column);
  add(*v.scroller);

  // Header.
  v.title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "auth-title");
  v.title->set_text(t.loginTitle());
  widgets::setAccessibleRole(*v.title, ATK_ROLE_HEADING);
  v.card->pack_start(*v.title, Gtk::PACK_SHRINK);
  v.description = widgets::wrappedLabel(theme::TextRole::bodyMedium, "auth-description");
  v.description->get_style_context()->add_class("fg-textMuted");
  widgets::setAccessibleRole(*v.description, ATK_ROLE_STATUSBAR);
  v.card->pack_start(*v.description, Gtk::PACK_SHRINK);
  v.unofficial = createNotice("corvanta-info-symbolic", t.unofficialNotice(), false, "unofficial-notice");
  v.card->pack_start(*v.unofficial, Gtk::PACK_SHRINK);

  // Phone summary of the code step.
  v.phoneSummary = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  v.phoneSummary->set_name("code-phone-summary");
  v.summaryNumber = widgets::wrappedLabel(theme::TextRole::titleMedium);
  v.summaryNumber->set_direction(Gtk::TEXT_DIR_LTR);
  v.phoneSummary->pack_start(*v.summaryNumber, Gtk::PACK_EXPAND_WIDGET);
  v.summaryEdit = Gtk::make_managed<Gtk::Button>(t.editPhone());
  v.summaryEdit->set_name("edit-phone");
  v.summaryEdit->get_style_context()->add_class("text");
  v.summaryEdit->signal_clicked().connect([this] { returnToPhone(); });
  v.phoneSummary->pack_end(*v.summaryEdit, Gtk::PACK_SHRINK);

  // Fields.
  v.fields = Gtk::make_managed<Gtk::Stack>();
  v.fields->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  v.fields->set_homogeneous(false);
  v.fields->set_vhomogeneous(false);
  v.fields->set_interpolate_size(false);

  v.phoneBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  v.phoneBox->set_name("phone");
  v.phoneRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  v.phoneRow->set_homogeneous(false);
  v.countryButton = Gtk::make_managed<Gtk::Button>();
  v.countryButton->set_name("country-control");
  v.countryButton->get_style_context()->add_class("text-field");
  v.countryButton->get_style_context()->add_class("outlined");
  v.countryButton->set_size_request(128, 48);
  {
    // Drawn as a text field, sized as one: a button's own least height inside a field's padding
    // made it, and the number field beside it, about twice as high as every other field.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("button.text-field { min-height: 0; padding-top: 0; padding-bottom: 0; }");
    v.countryButton->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  auto* countryInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  v.countryText = Gtk::make_managed<Gtk::Label>();
  v.countryText->set_name("country-text");
  v.countryText->set_direction(Gtk::TEXT_DIR_LTR);
  countryInner->pack_start(*v.countryText, Gtk::PACK_EXPAND_WIDGET);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  countryInner->pack_end(*arrow, Gtk::PACK_SHRINK);
  v.countryButton->add(*countryInner);
  v.countryButton->signal_clicked().connect([this] { openCountryPicker(); });
  v.phoneRow->pack_start(*v.countryButton, Gtk::PACK_SHRINK);
  auto* numberColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  v.phoneLabel = widgets::wrappedLabel(theme::TextRole::labelMedium);
  v.phoneLabel->set_text(t.phoneLabel());
  v.phoneBox->pack_start(*v.phoneLabel, Gtk::PACK_SHRINK);
  v.phoneEntry = Gtk::make_managed<Gtk::Entry>();
  v.phoneEntry->set_name("phone-number");
  v.phoneEntry->set_direction(Gtk::TEXT_DIR_LTR);
  v.phoneEntry->set_max_length(24);
  v.phoneEntry->set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  v.phoneEntry->set_hexpand(true);
  v.phoneEntry->set_size_request(-1, 48);
  widgets::setAccessibleName(*v.phoneEntry, t.phoneLabel());
  widgets::keepOnlyTypedCharacters(*v.phoneEntry, isPhoneCharacter);
  v.phoneEntry->set_text(phone);
  v.phoneEntry->signal_changed().connect([this] { onPhoneChanged(); });
  v.phoneEntry->signal_activate().connect([this] { submit(); });
  v.phoneEntry->signal_focus_out_event().connect([this](GdkEventFocus*) {
    // A bad number is reported when the user leaves the field, not while typing.
    if (phoneEdited_ && get_mapped()) {
      showPhoneError_ = true;
      updatePhoneError();
    }
    return false;
  });
  numberColumn->pack_start(*pressableOutline(*v.phoneEntry), Gtk::PACK_EXPAND_WIDGET);
  v.phoneRow->pack_start(*numberColumn, Gtk::PACK_EXPAND_WIDGET);
  v.phoneBox->pack_start(*v.phoneRow, Gtk::PACK_SHRINK);
  v.phoneError = widgets::wrappedLabel(theme::TextRole::bodySmall, "phone-error");
  v.phoneError->get_style_context()->add_class("fg-error");
  widgets::setAccessibleRole(*v.phoneError, ATK_ROLE_STATUSBAR);
  v.phoneBox->pack_start(*roomFor(*v.phoneError, 2), Gtk::PACK_SHRINK);
  v.fields->add(*v.phoneBox, "phone");

  auto* codeBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  v.codeLabel = widgets::wrappedLabel(theme::TextRole::labelMedium);
  v.codeLabel->set_text(t.codeLabel());
  codeBox->pack_start(*v.codeLabel, Gtk::PACK_SHRINK);
  v.codeEntry = Gtk::make_managed<Gtk::Entry>();
  v.codeEntry->set_name("code");
  v.codeEntry->set_direction(Gtk::TEXT_DIR_LTR);
  v.codeEntry->set_max_length(8);
  v.codeEntry->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  v.codeEntry->set_icon_from_icon_name("input-dialpad-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  v.codeEntry->set_size_request(-1, 48);
  widgets::setAccessibleName(*v.codeEntry, t.codeLabel());
  widgets::keepOnlyTypedCharacters(*v.codeEntry, isAnyDigit);
  v.codeEntry->set_text(code);
  v.codeEntry->signal_changed().connect([this] {
    if (view_->codeInvalid) {
      view_->codeInvalid.reset();
      refresh();
    }
  });
  v.codeEntry->signal_activate().connect([this] { submit(); });
  codeBox->pack_start(*pressableOutline(*v.codeEntry), Gtk::PACK_SHRINK);
  v.codePhone = widgets::wrappedLabel(theme::TextRole::bodySmall, "code-phone");
  v.codePhone->get_style_context()->add_class("fg-textMuted");
  codeBox->pack_start(*v.codePhone, Gtk::PACK_SHRINK);
  v.codeError = widgets::wrappedLabel(theme::TextRole::bodySmall, "code-error");
  v.codeError->get_style_context()->add_class("fg-error");
  widgets::setAccessibleRole(*v.codeError, ATK_ROLE_STATUSBAR);
  codeBox->pack_start(*roomFor(*v.codeError, 2), Gtk::PACK_SHRINK);
  // The summary goes with the code field, and the code step's part is as high as the password
  // step's: a main button pressed twice stays under the pointer when the code is taken and the
  // password is asked for, rather than "Use another phone number" coming up where it was.
  auto* codeStep = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  codeStep->pack_start(*v.phoneSummary, Gtk::PACK_SHRINK);
  codeStep->pack_start(*codeBox, Gtk::PACK_SHRINK);
  v.fields->add(*codeStep, "code");

  auto* passwordBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  v.passwordLabel = widgets::wrappedLabel(theme::TextRole::labelMedium);
  v.passwordLabel->set_text(t.passwordLabel());
  passwordBox->pack_start(*v.passwordLabel, Gtk::PACK_SHRINK);
  auto* passwordRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  v.passwordEntry = Gtk::make_managed<Gtk::Entry>();
  v.passwordEntry->set_name("password");
  v.passwordEntry->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  v.passwordEntry->set_icon_from_icon_name("changes-prevent-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  v.passwordEntry->set_visibility(!obscurePassword_);
  v.passwordEntry->set_size_request(-1, 48);
  v.passwordEntry->set_hexpand(true);
  widgets::setAccessibleName(*v.passwordEntry, t.passwordLabel());
  v.passwordEntry->set_text(password);
  v.passwordEntry->signal_changed().connect([this] {
    if (view_->passwordInvalid) {
      view_->passwordInvalid.reset();
      refresh();
    }
  });
  v.passwordEntry->signal_activate().connect([this] { submit(); });
  passwordRow->pack_start(*pressableOutline(*v.passwordEntry), Gtk::PACK_EXPAND_WIDGET);
  v.eye = Gtk::make_managed<Gtk::Button>();
  v.eye->set_name("password-visibility");
  v.eye->get_style_context()->add_class("icon");
  v.eye->signal_clicked().connect([this] {
    obscurePassword_ = !obscurePassword_;
    refresh();
  });
  passwordRow->pack_start(*v.eye, Gtk::PACK_SHRINK);
  passwordBox->pack_start(*passwordRow, Gtk::PACK_SHRINK);
  v.passwordError = widgets::wrappedLabel(theme::TextRole::bodySmall, "password-error");
  v.passwordError->get_style_context()->add_class("fg-error");
  widgets::setAccessibleRole(*v.passwordError, ATK_ROLE_STATUSBAR);
  passwordBox->pack_start(*roomFor(*v.passwordError, 2), Gtk::PACK_SHRINK);
  auto* passwordHelp = widgets::wrappedLabel(theme::TextRole::bodySmall, "password-help");
  passwordHelp->set_text(t.passwordHelp());
  passwordBox->pack_start(*passwordHelp, Gtk::PACK_SHRINK);
  v.fields->add(*passwordBox, "password");
  auto sameHeight = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_VERTICAL);  // kept by its widgets
  sameHeight->add_widget(*codeStep);
  sameHeight->add_widget(*passwordBox);

  auto* qrBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  qrBox->set_name("qr");
  qrBox->set_size_request(-1, 236);
  v.qrCode = Gtk::make_managed<QrCodeView>("", kQrSize, t.qrImageLabel());
  v.qrCode->set_valign(Gtk::ALIGN_CENTER);
  v.qrCode->set_vexpand(true);
  v.qrCode->set_no_show_all(true);
  qrBox->pack_start(*v.qrCode, Gtk::PACK_EXPAND_WIDGET);
  v.qrBlank = Gtk::make_managed<Gtk::Box>();
  v.qrBlank->set_name("qr-blank");
  v.qrBlank->set_size_request(kQrSize, kQrSize);
  v.qrBlank->set_halign(Gtk::ALIGN_CENTER);
  v.qrBlank->set_valign(Gtk::ALIGN_CENTER);
  v.qrBlank->set_vexpand(true);
  v.qrBlank->set_no_show_all(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_hexpand(true);
  v.qrBlank->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
  spinner->show();
  qrBox->pack_start(*v.qrBlank, Gtk::PACK_EXPAND_WIDGET);
  v.fields->add(*qrBox, "qr");
  v.card->pack_start(*v.fields, Gtk::PACK_SHRINK);

  v.qrStatus = fadingStack("qr-status");
  v.qrStatus->set_size_request(-1, 72);
  v.qrStatus->set_no_show_all(true);
  v.card->pack_start(*v.qrStatus, Gtk::PACK_SHRINK);

  // The banner takes no room while there is nothing to show.
  auto* statusArea = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  v.errors = fadingStack("error-area");
  statusArea->pack_start(*v.errors, Gtk::PACK_SHRINK);
  v.card->pack_start(*statusArea, Gtk::PACK_SHRINK);

  v.termsNotice = widgets::wrappedLabel(theme::TextRole::bodySmall, "terms-notice");
  v.termsNotice->set_text(t.termsAcceptNotice());
  v.termsNotice->get_style_context()->add_class("fg-textMuted");
  v.card->pack_start(*v.termsNotice, Gtk::PACK_SHRINK);

  TimedButton::Texts timedTexts{[this](int seconds) { return countdownText(seconds); },
                                [this] { return catalogue_->codeHelpWait(); },
                                [this](const std::string& text) { announce(text); }};
  v.main = Gtk::make_managed<TimedButton>(timedTexts);
  v.main->set_name("main-action");
  v.main->signal_clicked().connect([this] {
    notePressOfAStep();
    const AuthState state = effectiveState();
    const AuthStep step = effectiveStep(state);
    if (step == AuthStep::qr) {
      deps_.qr.start();
      return;
    }
    const bool expired = state.phoneNumber && step != AuthStep::phone && state.failure &&
                         (*state.failure == AuthFailure::expired || *state.failure == AuthFailure::invalidFlow);
    if (expired) resend();
    else submit();
  });
  v.card->pack_start(*v.main, Gtk::PACK_SHRINK);
  v.qrRetry = iconTextButton("view-refresh-symbolic", "tonal", "qr-retry");
  setButtonText(*v.qrRetry, t.qrRetry());
  v.qrRetry->signal_clicked().connect([this] { deps_.qr.retry(); });
  v.card->pack_start(*v.qrRetry, Gtk::PACK_SHRINK);

  v.security = createSecurityNotice(t, deps_.openLink);
  v.card->pack_start(*v.security, Gtk::PACK_SHRINK);
  v.deviceNotice = createNotice("computer-symbolic", t.telegramDeviceNotice(), true, "telegram-device-notice");
  v.card->pack_start(*v.deviceNotice, Gtk::PACK_SHRINK);

  v.qrSignIn = iconTextButton("camera-photo-symbolic", "text", "qr-sign-in");
  setButtonText(*v.qrSignIn, t.qrSignInDesktop());
  v.qrSignIn->signal_clicked().connect([this] {
    // The way back of the code and QR steps stands about where this button comes: the second press
    // of a double click on it is not a QR sign-in.
    if (completesADoubleClick()) return;
    notePressOfAStep();
    deps_.qr.start();
  });
  v.card->pack_start(*v.qrSignIn, Gtk::PACK_SHRINK);

  v.resend = Gtk::make_managed<TimedButton>(timedTexts);
  v.resend->set_name("resend");
  v.resend->signal_clicked().connect([this] { resend(); });
  v.card->pack_start(*v.resend, Gtk::PACK_SHRINK);
  v.help = iconTextButton("help-about-symbolic", "text", "code-help");
  setButtonText(*v.help, t.codeHelpAction());
  v.help->signal_clicked().connect([this] { openCodeHelp(); });
  v.card->pack_start(*v.help, Gtk::PACK_SHRINK);

  v.back = Gtk::make_managed<Gtk::Button>();
  v.back->set_name("back-to-phone");
  v.back->get_style_context()->add_class("text");
  v.back->signal_clicked().connect([this] {
    // The QR step's way back stands where "Sign in with a QR code" was: a double click on that
    // button would take the user straight back out of the step it opened.
    if (completesADoubleClick()) return;
    notePressOfAStep();
    returnToPhone();
  });
  v.card->pack_start(*v.back, Gtk::PACK_SHRINK);
  // The contact-support button comes with a failure, often one the main button's press brought: at
  // the card's end, below every other control, so that it comes where nothing pressable was and
  // moves nothing (the card grows downwards from its top).
  v.supportHolder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  v.supportHolder->set_name("support-holder");
  v.card->pack_start(*v.supportHolder, Gtk::PACK_SHRINK);

  // The notice that the session is kept in a file: information, not a failure. It has one place on
  // every step, the card's end, away from the error banner and below every control, and the quiet
  // look of the other notices; whether it shows is decided once (refresh), so nothing moves.
  v.fileNotice = createNotice("corvanta-info-symbolic", t.sessionInAFileNotice(), true, "session-file-notice");
  v.fileNotice->set_margin_top(4);
  widgets::setAccessibleRole(*v.fileNotice, ATK_ROLE_STATUSBAR);
  widgets::setAccessibleName(*v.fileNotice, t.sessionInAFileNotice());
  v.card->pack_start(*v.fileNotice, Gtk::PACK_SHRINK);

  // Announcements for assistive technology: a status line nobody sees.
  v.announcer = Gtk::make_managed<Gtk::Label>();
  v.announcer->set_name("announcer");
  v.announcer->set_opacity(0);
  v.announcer->set_size_request(1, 1);
  widgets::setAccessibleRole(*v.announcer, ATK_ROLE_NOTIFICATION);
  v.card->pack_end(*v.announcer, Gtk::PACK_SHRINK);

  if (deps_.appearance) {
    auto* appearanceButton =
        Gtk::make_managed<widgets::AppearanceMenuButton>(widgets::AppearanceDeps{*deps_.appearance, deps_.texts});
    // An overlay's child is drawn inside its own area: the holder leaves room around the button
    // for its focus ring (2 wide, 3 out), at the same place as before. The holder has no margins:
    // the overlay keeps a child's end margin on the right whatever the direction, and right to left
    // its area then stopped at the button's edge.
    auto* holder = Gtk::make_managed<Gtk::Box>();
    holder->set_name("appearance-menu-holder");
    holder->set_border_width(6);
    appearanceButton->set_margin_top(2);
    appearanceButton->set_margin_end(6);
    holder->add(*appearanceButton);
    holder->set_halign(Gtk::ALIGN_END);
    holder->set_valign(Gtk::ALIGN_START);
    add_overlay(*holder);
  }

  for (Gtk::Widget* child : v.card->get_children())
    if (child != v.announcer) v.cardOrder.push_back(child);
  show_all();
  // Their visibility follows the state; showing the whole window must not show them all.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
           v.brand, v.unofficial, v.fileNotice, v.phoneSummary, v.qrStatus, v.termsNotice, v.main, v.qrRetry,
           v.security, v.deviceNotice, v.qrSignIn, v.resend, v.help, v.back})
    w->set_no_show_all(true);
  if (get_allocated_width() > 1) relayout(get_allocated_width(), get_allocated_height());
  refresh();
}

void AuthScreen::keepInView(Gtk::Widget& widget) {
  constexpr int kRoom = 24;
  auto adjustment = view_->scroller->get_vadjustment();
  int x = 0, y = 0;
  if (!adjustment || !widget.translate_coordinates(*view_->column, 0, 0, x, y)) return;
  const double top = y - kRoom, bottom = y + widget.get_allocated_height() + kRoom;
  const double page = adjustment->get_page_size();
  double value = adjustment->get_value();
  if (bottom > value + page) value = bottom - page;
  if (top < value) value = top;
  value = std::clamp(value, adjustment->get_lower(), std::max(adjustment->get_lower(), adjustment->get_upper() - page));
  if (value != adjustment->get_value()) adjustment->set_value(value);
}

void AuthScreen::relayout(int width, int height) {
  View& v = *view_;
  const double scale = theme::textScaleFactor();
  const bool wide = width >= 960 && height >= 600 && scale <= 1.35;
  const bool bare = !wide && width < 600;
  const int cardWidth = wide ? 440 : std::min(460, width - 48);
  const bool phoneInRow = cardWidth - 48 >= 320 && scale <= 1.2;
  if (v.layoutKnown && wide == v.wide && bare == v.bare && phoneInRow == v.phoneInRow) return;
  v.layoutKnown = true;
  v.wide = wide;
  v.bare = bare;
  v.phoneInRow = phoneInRow;
  v.row->set_orientation(wide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  v.row->set_spacing(wide ? 48 : 24);
  v.row->set_halign(wide ? Gtk::ALIGN_FILL : Gtk::ALIGN_CENTER);
  if (wide) {
    v.hero->set_no_show_all(false);
    v.hero->show_all();
    v.hero->set_no_show_all(true);
  } else {
    v.hero->hide();
  }
  v.brand->set_visible(!wide);
  // Wide, the card is 440 pixels at the end side whatever the step shows; the hero takes the rest.
  v.cardBin->setWidth(wide ? 440 : 460, wide, !wide);
  v.cardBin->set_hexpand(!wide);
  auto style = v.cardFrame->get_style_context();
  if (bare) style->remove_class("card");
  else style->add_class("card");
  const int padding = bare ? 0 : 24;
  v.card->set_margin_start(padding);
  v.card->set_margin_end(padding);
  v.card->set_margin_top(padding);
  v.card->set_margin_bottom(padding);
  v.phoneRow->set_orientation(phoneInRow ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  v.countryButton->set_size_request(phoneInRow ? 128 : -1, 48);
  v.column->recentre();
}

void AuthScreen::onStateChanged() {
  const AuthStep before = drawnStep_;
  refresh();
  const AuthStep after = drawnStep_;
  if (after != AuthStep::qr) qrFocusWaits_ = false;
  if (qrFocusWaits_ && before == after) {
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (auto a = alive.lock(); a && *a && drawnStep_ == AuthStep::qr && qrFocusWaits_) focusStep(AuthStep::qr);
    });
  }
  if (haveDrawn_ && before != after) {
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive, after] {
      if (auto a = alive.lock(); a && *a && drawnStep_ == after) focusStep(after);
    });
  }
}

void AuthScreen::focusStep(AuthStep step) {
  switch (step) {
    case AuthStep::code:
      view_->codeEntry->grab_focus();
      break;
    case AuthStep::password:
      view_->passwordEntry->grab_focus();
      break;
    case AuthStep::phone:
      view_->phoneEntry->grab_focus();
      break;
    case AuthStep::qr: {
      // The QR step has no field to take the focus; the control that opened it went with the
      // phone step, leaving the keyboard nowhere: it starts on the step's first control. Not on the
      // phone step's, still drawn while it fades out.
      Gtk::Widget* focus = widgets::keyboardFocusIn(*view_->column);
      const bool onPhoneStep = focus && (focus == view_->phoneBox || focus->is_ancestor(*view_->phoneBox));
      if (focus && focus->get_is_drawable() && !onPhoneStep) {
        qrFocusWaits_ = false;
        break;
      }
      // While the code loads its first control, the way back, takes no focus: the keyboard waits for
      // it rather than going to a control further down.
      const bool loading = effectiveState().isLoading || deps_.qr.current().phase == QrLoginPhase::loading;
      qrFocusWaits_ = loading;
      if (loading) {
        if (onPhoneStep)
          if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
        break;
      }
      if (Gtk::Widget* first = widgets::firstControlIn(*view_->column)) first->grab_focus();
      break;
    }
    default:
      break;
  }
}

std::string AuthScreen::countdownText(int seconds) const {
  return catalogue_->resendCodeIn(seconds, localization::formatLocalizedNumber(seconds, language()));
}

std::string AuthScreen::failureText(AuthFailure failure, AuthStep step, const AuthState& state) const {
  const l10n::AppLocalizations& t = *catalogue_;
  switch (failure) {
    case AuthFailure::restore:
      return t.restoreError();
    case AuthFailure::sessionInAFile:
      return t.sessionInAFileNotice();
    case AuthFailure::unexpected:
      return t.unexpectedError();
    case AuthFailure::invalidInput:
      if (step == AuthStep::code) return t.incorrectCodeError();
      if (step == AuthStep::password) return t.incorrectPasswordError();
      if (step == AuthStep::phone) return t.invalidPhoneError();
      return t.invalidInputError();
    case AuthFailure::noTelegramAccount:
      return t.noTelegramAccountError();
    case AuthFailure::unsupportedLoginMethod:
      return t.unsupportedLoginMethodError();
    case AuthFailure::expired:
      return t.expiredChallengeError();
    case AuthFailure::invalidFlow:
      return t.invalidFlowError();
    case AuthFailure::sessionEnded:
      return t.sessionEndedError();
    case AuthFailure::telegramSessionEnded:
      return t.telegramSessionEndedError();
    case AuthFailure::suspended:
      return t.accountSuspendedError();
    case AuthFailure::unavailable:
      return t.telegramUnavailableError();
    case AuthFailure::throttled: {
      CatalogueRetryTexts retry(t);
      return localization::throttledMessage(retry, language(), state.rateLimitAfterSeconds);
    }
    case AuthFailure::connection:
      return network::unreachableMessage(t, deps_.deviceHasLink ? deps_.deviceHasLink() : std::nullopt);
    case AuthFailure::localDataRemains:
      return t.signOutDataRemainsError();
  }
  return t.unexpectedError();
}

std::optional<std::string> AuthScreen::phoneError() const {
  if (!showPhoneError_) return std::nullopt;
  const std::string text = view_->phoneEntry->get_text();
  if (PhoneNumberNormalizer::normalize(country_.isoCode, text)) return std::nullopt;
  const std::string trimmed(localization::trimWhiteSpace(text));
  if (!trimmed.empty()) return catalogue_->invalidPhoneWithNumber(isolated(trimmed));
  return catalogue_->invalidPhone();
}

void AuthScreen::updatePhoneError() {
  const auto error = phoneError();
  view_->phoneError->set_text(error.value_or(""));
  view_->phoneError->set_visible(error.has_value());
  auto style = view_->phoneEntry->get_style_context();
  if (error) style->add_class("error");
  else style->remove_class("error");
}

void AuthScreen::onPhoneChanged() {
  phoneEdited_ = true;
  const auto state = authState();
  const bool hasFailure = state && state->failure;
  if (showPhoneError_ || (!phoneFailureHidden_ && hasFailure)) {
    showPhoneError_ = false;
    phoneFailureHidden_ = hasFailure;
    refresh();
  }
}

void AuthScreen::selectCountry(const Country& country) {
  country_ = country;
  showPhoneError_ = false;
  const auto state = authState();
  phoneFailureHidden_ = state && state->failure;
  refresh();
}

void AuthScreen::openCountryPicker() {
  if (effectiveState().isLoading) return;
  std::weak_ptr<bool> alive = alive_;
  showAuthCountryPicker(*view_->countryButton, view_->countryButton, country_, *catalogue_,
                        [this, alive](std::optional<Country> picked) {
                          if (auto a = alive.lock(); !a || !*a || !picked) return;
                          selectCountry(*picked);
                        });
}

void AuthScreen::openCodeHelp() {
  const AuthState state = effectiveState();
  const l10n::AppLocalizations& t = *catalogue_;
  std::string paragraph;
  switch (state.delivery) {
    case CodeDelivery::app:
      paragraph = t.codeHelpApp();
      break;
    case CodeDelivery::sms:
      paragraph = t.codeHelpSms();
      break;
    case CodeDelivery::call:
    case CodeDelivery::flashCall:
      paragraph = t.codeHelpCall();
      break;
    default:
      paragraph = t.codeHelpOther();
      break;
  }
  const std::string heading = t.codeHelpAction();
  const std::string wait = t.codeHelpWait();
  widgets::AppSheetOptions options;
  options.maxWidth = 560;
  options.showDragHandle = true;
  widgets::showAppSheet(
      *view_->help,
      [&](widgets::ModalRoute&) -> Gtk::Widget* {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_propagate_natural_height(true);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        column->set_name("code-help-sheet");
        column->set_border_width(24);
        auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge);
        title->set_text(heading);
        widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
        column->pack_start(*title, Gtk::PACK_SHRINK);
        auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "code-help-body");
        body->set_text(paragraph);
        column->pack_start(*body, Gtk::PACK_SHRINK);
        auto* small = widgets::wrappedLabel(theme::TextRole::bodySmall);
        small->set_text(wait);
        small->get_style_context()->add_class("fg-textMuted");
        column->pack_start(*small, Gtk::PACK_SHRINK);
        scroller->add(*column);
        scroller->show_all();
        return scroller;
      },
      options);
}

void AuthScreen::announce(const std::string& text) {
  if (!view_ || text.empty()) return;
  // Setting the same text again would not be reported; clear it first.
  view_->announcer->set_text("");
  view_->announcer->set_text(text);
}

void AuthScreen::submit() {
  const auto state = authState();
  if (state && state->isLoading) return;
  const AuthStep step = state ? effectiveStep(*state) : AuthStep::phone;
  if (step == AuthStep::phone) {
    showPhoneError_ = true;
    phoneFailureHidden_ = false;
    refresh();
  }
  switch (step) {
    case AuthStep::phone: {
      auto number = PhoneNumberNormalizer::normalize(country_.isoCode, view_->phoneEntry->get_text().raw());
      if (!number) return;  // the field shows why
      deps_.signIn.requestCode(*number, language());
      break;
    }
    case AuthStep::code: {
      const std::string code(localization::trimWhiteSpace(view_->codeEntry->get_text().raw()));
      static const std::regex kCode("^[0-9]{4,8}$");
      if (!std::regex_match(PhoneNumberNormalizer::toLatinDigits(code), kCode)) {
        view_->codeInvalid = catalogue_->invalidCode();
        refresh();
        return;
      }
      deps_.signIn.verifyCode(code);
      break;
    }
    case AuthStep::password: {
      const std::string password = view_->passwordEntry->get_text();
      if (password.empty()) {
        view_->passwordInvalid = catalogue_->invalidPassword();
        refresh();
        return;
      }
      deps_.signIn.verifyPassword(password);
      break;
    }
    default:
      break;
  }
}

void AuthScreen::resend() {
  view_->codeEntry->set_text("");
  const AuthState state = effectiveState();
  const bool unusable =
      state.failure && (*state.failure == AuthFailure::expired || *state.failure == AuthFailure::invalidFlow);
  if (state.challengeId && !unusable) {
    deps_.signIn.resendCode();
  } else if (state.phoneNumber) {
    deps_.signIn.requestCode(*state.phoneNumber, language());
  }
}

void AuthScreen::notePressOfAStep() { stepPressTime_ = gtk_get_current_event_time(); }

bool AuthScreen::completesADoubleClick() const {
  const guint32 now = gtk_get_current_event_time();
  if (stepPressTime_ == 0 || now == 0 || now < stepPressTime_) return false;
  int doubleClickMs = 400;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(gobj())), "gtk-double-click-time", &doubleClickMs, nullptr);
  return now - stepPressTime_ <= static_cast<guint32>(std::max(doubleClickMs, 0));
}

void AuthScreen::returnToPhone() {
  view_->codeEntry->set_text("");
  view_->passwordEntry->set_text("");
  view_->codeInvalid.reset();
  view_->passwordInvalid.reset();
  if (deps_.qr.current().phase != QrLoginPhase::idle) deps_.qr.cancel();
  deps_.signIn.editPhoneNumber();
}

bool AuthScreen::backAction() {
  // With a keyboard there is no on-screen keyboard to put away first: one back goes back.
  if (drawnStep_ == AuthStep::phone) return false;
  returnToPhone();
  return true;
}

void AuthScreen::refresh() {
  View& v = *view_;
  const l10n::AppLocalizations& t = *catalogue_;
  const AuthState state = effectiveState();
  const AuthStep step = effectiveStep(state);
  const QrLoginState qr = deps_.qr.current();
  drawnStep_ = step;
  haveDrawn_ = true;
  // Decided once, from the first state the screen gets (before its first frame: the root view shows
  // its splash until there is one), so that the card does not change under the pointer later.
  if (!fileNotice_ && authState())
    fileNotice_ = authState()->sessionGoesToFile || authState()->failure == AuthFailure::sessionInAFile;
  v.fileNotice->set_visible(fileNotice_.value_or(false));
  const bool onQr = step == AuthStep::qr;
  const bool loading = state.isLoading || (onQr && qr.phase == QrLoginPhase::loading);
  const std::optional<AuthFailure> failure = onQr ? qrFailure(qr, state) : state.failure;
  const bool expired = state.phoneNumber && step != AuthStep::phone && failure &&
                       (*failure == AuthFailure::expired || *failure == AuthFailure::invalidFlow);
  const std::string number = isolated(state.phoneNumber.value_or(""));

  // Header.
  switch (step) {
    case AuthStep::code:
      switch (state.delivery) {
        case CodeDelivery::app:
          v.description->set_text(t.codeSentToApp());
          break;
        case CodeDelivery::sms:
          v.description->set_text(t.codeSentBySms(number));
          break;
        case CodeDelivery::call:
        case CodeDelivery::flashCall:
          v.description->set_text(t.codeSentByCall(number));
          break;
        case CodeDelivery::fragment:
          v.description->set_text(t.codeSentByFragment());
          break;
        case CodeDelivery::email:
          v.description->set_text(t.codeSentByEmail());
          break;
        case CodeDelivery::unknown:
          v.description->set_text(t.codeDescription());
          break;
      }
      break;
    case AuthStep::qr:
      v.description->set_text(t.qrDescriptionDesktop());
      break;
    case AuthStep::password:
      v.description->set_text(t.passwordDescription());
      break;
    default:
      v.description->set_text(t.phoneDescription());
      break;
  }
  const bool phoneOrQr = step == AuthStep::phone || onQr;
  v.unofficial->set_visible(phoneOrQr);

  // Phone summary.
  // Drawn only with the code field it stands with; kept on the password step, where its room keeps
  // the main button in its place.
  v.phoneSummary->set_visible(state.phoneNumber.has_value());
  v.summaryNumber->set_text(number);
  v.summaryEdit->set_sensitive(!loading);

  // Fields.
  const char* fieldName = step == AuthStep::code       ? "code"
                          : step == AuthStep::password ? "password"
                          : onQr                       ? "qr"
                                                       : "phone";
  v.fields->set_transition_duration(theme::animationsEnabled() ? 220 : 0);
  v.fields->set_visible_child(fieldName);

  v.countryText->set_text(country_.isoCode + " +" + country_.dialCode);
  v.countryButton->set_sensitive(!loading);
  v.countryButton->set_can_focus(!loading);
  widgets::setAccessibleName(*v.countryButton, t.chooseCountry() + ": " + country_.displayName());
  // A hint has no strong letter to set its direction: the mark keeps "(201) 555-0123" in order.
  v.phoneEntry->set_placeholder_text("\u200E" + (country_.example.empty() ? t.phoneHint() : country_.example));
  v.phoneEntry->set_sensitive(!loading);
  updatePhoneError();

  v.codeEntry->set_sensitive(!loading);
  v.codePhone->set_text(number);
  std::optional<std::string> codeError = v.codeInvalid;
  if (!codeError && step == AuthStep::code && failure == AuthFailure::invalidInput) codeError = t.incorrectCodeError();
  v.codeError->set_text(codeError.value_or(""));
  v.codeError->set_visible(codeError.has_value());

  v.passwordEntry->set_sensitive(!loading);
  v.passwordEntry->set_visibility(!obscurePassword_);
  v.eye->set_sensitive(!loading);
  v.eye->set_image_from_icon_name(obscurePassword_ ? "view-reveal-symbolic" : "view-conceal-symbolic");
  const std::string eyeText = obscurePassword_ ? t.showPassword() : t.hidePassword();
  v.eye->set_tooltip_text(eyeText);
  widgets::setAccessibleName(*v.eye, eyeText);
  std::optional<std::string> passwordError = v.passwordInvalid;
  if (!passwordError && step == AuthStep::password && failure == AuthFailure::invalidInput)
    passwordError = t.incorrectPasswordError();
  v.passwordError->set_text(passwordError.value_or(""));
  v.passwordError->set_visible(passwordError.has_value());

  const std::string qrUrl = qr.phase == QrLoginPhase::showing ? qr.payload : state.qrUrl.value_or("");
  // An expired code is not drawn: it can no longer be scanned, and "Show a new code" stands below.
  const bool qrExpired = onQr && failure == AuthFailure::expired;
  v.qrCode->setData(qrExpired ? std::string() : qrUrl);
  v.qrCode->set_visible(!qrUrl.empty() && !qrExpired);
  v.qrBlank->set_visible(qrUrl.empty() && !qrExpired);
  placeQrActions(onQr);

  // QR status line.
  v.qrStatus->set_visible(onQr);
  if (onQr) {
    const std::string text = failure ? failureText(*failure, step, state) : t.qrWaiting();
    if (text != v.qrStatusText) {
      v.qrStatusText = text;
      auto* label = widgets::wrappedLabel(theme::TextRole::bodyMedium, "qr-status-text");
      label->set_text(text);
      label->set_valign(Gtk::ALIGN_START);
      label->get_style_context()->add_class(failure ? "fg-error" : "fg-textMuted");
      widgets::setAccessibleRole(*label, ATK_ROLE_STATUSBAR);
      swapInto(*v.qrStatus, label, text, 160);
    }
  } else {
    v.qrStatusText.clear();
  }

  updateBanner(state, step);
  // The banner and the QR status decide on their own failure; the rest follows `failure`.
  const bool supportDue = failure && *failure != AuthFailure::sessionInAFile;
  if (supportDue && !v.support) {
    v.support = Gtk::make_managed<ContactSupportButton>(t, *deps_.support, deps_.openLink);
    v.supportHolder->pack_start(*v.support, Gtk::PACK_SHRINK);
    v.support->show_all();
  } else if (!supportDue && v.support) {
    delete v.support;  // takes it off its holder
    v.support = nullptr;
  }
  v.termsNotice->set_visible(phoneOrQr);
  updateActions(state, step, expired);
  v.security->set_visible(phoneOrQr);
  v.deviceNotice->set_visible(step == AuthStep::code || onQr);
  v.qrSignIn->set_visible(step == AuthStep::phone);
  v.qrSignIn->set_sensitive(!loading);
  v.back->set_visible(step != AuthStep::phone);
  v.back->set_label(state.phoneNumber ? t.editPhone() : t.qrUsePhone());
  v.back->set_sensitive(!loading);
}

// On the QR step the card is taller than a 720 or 800 pixel high window can show: its actions, a
// new code and the way back to the phone number, come right under the code and its status line, so
// that they are in view with it; the notices follow them.
void AuthScreen::placeQrActions(bool onQr) {
  View& v = *view_;
  if (v.qrOrder == onQr) return;
  v.qrOrder = onQr;
  std::vector<Gtk::Widget*> order;
  for (Gtk::Widget* child : v.cardOrder) {
    if (onQr && (child == v.main || child == v.qrRetry || child == v.back)) continue;
    order.push_back(child);
    if (onQr && child == v.qrStatus) order.insert(order.end(), {v.main, v.qrRetry, v.back});
  }
  for (std::size_t i = 0; i < order.size(); ++i) v.card->reorder_child(*order[i], static_cast<int>(i));
}

void AuthScreen::updateBanner(const AuthState& state, AuthStep step) {
  View& v = *view_;
  const l10n::AppLocalizations& t = *catalogue_;
  std::optional<AuthFailure> failure = state.failure;
  bool due = failure.has_value();
  if (step == AuthStep::qr) due = false;
  if (step == AuthStep::phone && phoneFailureHidden_) due = false;
  if (failure == AuthFailure::invalidInput && (step == AuthStep::code || step == AuthStep::password)) due = false;
  // The notice of the session file has a place of its own, decided with the first state.
  if (failure == AuthFailure::sessionInAFile) due = false;
  const std::string text = due ? failureText(*failure, step, state) : std::string();
  const std::string key = due ? std::string("error-") + kFailureNames[static_cast<std::size_t>(*failure)] : "no-error";
  if (key == bannerKey_ && text == bannerText_) return;
  const bool sameKey = key == bannerKey_;
  bannerKey_ = key;
  bannerText_ = text;
  if (sameKey && due) {
    // The same failure with a new text (a new wait): change the text in place.
    if (auto* label = dynamic_cast<Gtk::Label*>(findChildLabel(v.errors->get_visible_child()))) label->set_text(text);
    return;
  }
  Gtk::Widget* child = nullptr;
  if (!due) {
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->set_name("no-error");
    child = empty;
  } else {
    auto* banner = createBanner(key, text);
    // A live region: screen readers read the new failure when it appears.
    widgets::setAccessibleRole(*banner, ATK_ROLE_ALERT);
    widgets::setAccessibleName(*banner, text);
    if (*failure == AuthFailure::noTelegramAccount || *failure == AuthFailure::unsupportedLoginMethod)
    {
      Gtk::Widget* open = createOpenTelegramButton(t, deps_.openLink);
      open->set_margin_start(12);
      open->set_margin_end(12);
      open->set_margin_bottom(12);
      banner->pack_start(*open, Gtk::PACK_SHRINK);
    }
    child = banner;
  }
  swapInto(*v.errors, child, key, 200);
}

Gtk::Widget* AuthScreen::findChildLabel(Gtk::Widget* root) {
  if (!root) return nullptr;
  if (root->get_name() == "banner-text") return root;
  if (auto* container = dynamic_cast<Gtk::Container*>(root))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Widget* found = findChildLabel(child)) return found;
  return nullptr;
}

void AuthScreen::updateActions(const AuthState& state, AuthStep step, bool expired) {
  View& v = *view_;
  const l10n::AppLocalizations& t = *catalogue_;
  const QrLoginState qr = deps_.qr.current();
  const bool onQr = step == AuthStep::qr;
  const bool loading = state.isLoading || (onQr && qr.phase == QrLoginPhase::loading);
  const std::optional<AuthFailure> failure = onQr ? qrFailure(qr, state) : state.failure;

  v.qrRetry->set_visible(false);
  v.main->set_visible(true);
  TimedButtonConfig main;
  main.primary = true;
  main.busy = loading;
  if (onQr) {
    if (!failure || qr.phase == QrLoginPhase::done) {
      v.main->set_visible(false);
    } else if (*failure == AuthFailure::connection || *failure == AuthFailure::unavailable) {
      v.main->set_visible(false);
      v.qrRetry->set_visible(true);
      v.qrRetry->set_sensitive(!loading);
    } else {
      main.label = t.qrNewCode();
      main.availableAt = qr.refreshAvailableAt ? qr.refreshAvailableAt : state.qrRefreshAvailableAt();
    }
  } else if (expired) {
    main.label = t.requestCode();
    main.availableAt = state.resendActionAvailableAt();
    main.showCountdown = true;
  } else if (step == AuthStep::code) {
    main.label = t.verifyCode();
    main.availableAt = state.availableAtFor(AuthAction::verifyCode);
  } else if (step == AuthStep::password) {
    main.label = t.verifyPassword();
    main.availableAt = state.availableAtFor(AuthAction::verifyPassword);
  } else {
    main.label = t.requestCode();
    main.availableAt = state.requestCodeAvailableAt();
  }
  if (v.main->get_visible()) v.main->configure(main);

  const bool resendShown = step == AuthStep::code && !expired;
  v.resend->set_visible(resendShown);
  v.help->set_visible(resendShown);
  if (resendShown) {
    TimedButtonConfig resend;
    resend.label = state.nextDelivery == CodeDelivery::sms ? t.resendBySms() : t.resendCode();
    resend.availableAt = state.resendActionAvailableAt();
    resend.busy = loading;
    resend.showCountdown = true;
    v.resend->configure(resend);
    v.help->set_sensitive(!loading);
  }
}

}  // namespace corvanta::authentication
