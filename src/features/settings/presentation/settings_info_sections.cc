// The privacy, notifications, help and about pages.

#include <gtkmm.h>

#include <any>
#include <stdexcept>

#include "app/theme/theme_applier.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "features/settings/presentation/async_settings_row.h"
#include "core/config/build_constants.h"
#include "core/config/legal_uri.h"
#include "core/localization/localized_format.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/provider.h"
#include "core/telegram/telegram_share.h"
#include "features/account_data/presentation/account_data_screen.h"
#include "features/account_data/presentation/invite_friends_sheet.h"
#include "features/account_settings/application/discoverable_by_contacts_controller.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/engagement/presentation/platform_interest_tile.h"
#include "features/engagement/presentation/product_target.h"
#include "features/settings/presentation/settings_info_sections.h"
#include "features/settings/presentation/settings_rows.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/support/application/support_controller.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::settings {

// Builds the privacy, notifications, help and about pages as cards of rows, each filled by one
// section function from a SectionContext. Row handlers keep plain pointers to the context's host,
// provider container and task scope, so those three must outlive the rows. Switches never hold
// state of their own: a flip becomes a request to a controller, and the new value comes back
// through a provider watch that draws the row again. Turning a consent on goes through a dialog
// first, and the notification switches live in a box that redraws itself for each state. Sheets,
// links and saves run as tasks in the context's scope.
ConsentCopy consentCopy(const l10n::AppLocalizations& t, consent::ForwardConsentScope scope) {
  using consent::ForwardConsentScope;
  // Each case fills ConsentCopy by position: title, on, off, dialog title, dialog body, confirm,
  // icon. All seven are strings, so two swapped entries would still compile and simply show the
  // wrong text. There is no default case, so a scope added later without a case of its own ends at
  // the throw below.
  switch (scope) {
    case ForwardConsentScope::playlistForward:
      return {t.forwardConsentSetting(), t.forwardConsentSettingOn(), t.forwardConsentSettingOff(),
              t.forwardConsentTitle(), t.forwardConsentBody(), t.forwardConsentAgree(), "mail-send-receive-symbolic"};
    // Shares the dialog title and the confirm text with the playlist scope; the setting texts, the
    // dialog body and the icon differ.
    case ForwardConsentScope::mediaForward:
      return {t.mediaForwardConsentSetting(), t.mediaForwardConsentSettingOn(), t.mediaForwardConsentSettingOff(),
              t.forwardConsentTitle(), t.forwardConsentShareBody(), t.forwardConsentAgree(), "corvanta-send-symbolic"};
    case ForwardConsentScope::directoryJoin:
      return {t.directoryJoinSetting(), t.directoryJoinSettingOn(), t.directoryJoinSettingOff(),
              t.directoryJoinConsentTitle(), t.directoryJoinConsentBody(), t.directoryJoinConsentAgree(),
              "contact-new-symbolic"};
    case ForwardConsentScope::savedMessagesArchive:
      return {t.savedArchiveSetting(), t.savedArchiveSettingOn(), t.savedArchiveSettingOff(),
              t.savedArchiveConsentTitle(), t.savedArchiveConsentBody(), t.savedArchiveConsentAgree(),
              "bookmark-new-symbolic"};
    case ForwardConsentScope::analytics:
      return {t.analyticsConsentSetting(), t.analyticsConsentSettingOn(), t.analyticsConsentSettingOff(),
              t.analyticsConsentTitle(), t.analyticsConsentBody(), t.analyticsConsentAgree(),
              "x-office-presentation-symbolic"};
    case ForwardConsentScope::crashReports:
      return {t.crashConsentSetting(), t.crashConsentSettingOn(), t.crashConsentSettingOff(), t.crashConsentTitle(),
              t.crashConsentBody(), t.crashConsentAgree(), "dialog-warning-symbolic"};
    case ForwardConsentScope::terms:
      break;
  }
  throw std::invalid_argument("The terms of service are not a settings row");
}

// Decides whether Telegram is offered at all: a missing name and a name that fails the check both
// give none, and the callers then draw no Telegram row and do not read the status again.
std::optional<std::string> botUserName(const engagement::NotificationPreferences& preferences) {
  // The name goes into a link: only a plain Telegram user name is taken.
  if (preferences.telegramBotUsername && config::isTelegramUserName(*preferences.telegramBotUsername))
    return preferences.telegramBotUsername;
  return std::nullopt;
}

// Appends the query straight to the user link, which therefore must not carry a query already.
// Telegram hands the start parameter, here "corvanta", to the bot when the user presses Start. The
// name is not checked here; it has to come from botUserName.
std::string botLink(std::string_view userName) { return config::telegramUserLink(userName) + "?start=corvanta"; }

// Works in two parts because only one may change its digits. The version, the opening bracket, the
// build number and the separator are localized together, as in "1.0.0 (26428 · "; the commit and
// the closing bracket are appended afterwards, untouched. U+2066 and U+2069 open and close a
// left-to-right isolate, so a right-to-left sentence around it cannot reorder the pieces; they
// must stay a pair.
std::string versionFooter(const l10n::AppLocalizations& t) {
  const std::string numbers = std::string(config::BuildConstants::clientVersion()) + " (" +
                              std::string(config::BuildConstants::buildNumber()) +
                              std::string(localization::factsSeparator(t.localeName()));
  // The version reads left to right in every language. The commit identifier is a hexadecimal name,
  // not a number: its digits stay as they are, or it reads as a mix of two scripts and finds nothing.
  return t.appVersionFooter("\u2066" + localization::localizeDigits(numbers, t.localeName()) +
                            std::string(config::BuildConstants::commit()) + ")\u2069");
}

std::string impactSubtitle(const l10n::AppLocalizations& t, const state::AsyncValue<engagement::FeedbackList>& value) {
  // A list, when there is one, wins over the error flag. Without a list, an error gives the
  // general subtitle rather than an error text, and only a value that is neither present nor
  // failed reads as loading.
  const engagement::FeedbackList* list = value.valueOrNull();
  if (!list) return value.hasError() ? t.yourImpactSubtitle() : t.loadingContent();
  const engagement::FeedbackImpact& impact = list->impact;
  // Zero requests get a sentence of their own, so the summary is never built as a row of zeros.
  // With a total of 5, 2 in review and 1 released, the summary receives "5", "2" and "1", each in
  // the language's digits.
  if (impact.total == 0) return t.yourImpactEmptySubtitle();
  const auto digits = [&](std::int64_t n) { return localization::localizeDigits(std::to_string(n), t.localeName()); };
  return t.yourImpactSummary(digits(impact.total), digits(impact.inReview), digits(impact.released));
}

namespace {

// Takes the launcher and the address by value, so the coroutine owns both while it is suspended
// and the caller's copies may go. The result of opening is dropped on purpose: no message follows
// from here.
async::Task<void> openLinkQuietly(std::shared_ptr<telegram::ExternalLinkLauncher> launcher, std::string uri) {
  (void)co_await telegram::TelegramShare::open(std::move(launcher), std::move(uri));
}

// Used both by the status line's button and after the Telegram switch has been saved as on. The
// task belongs to the given scope, not to the widget that started it.
void openBot(state::ProviderContainer& container, async::TaskScope& tasks, const std::string& userName) {
  async::spawn(tasks, openLinkQuietly(container.read(telegram::externalLinkLauncherProvider), botLink(userName)));
}

// Runs `task` and lets it end quietly: what it opens reports its own failures.
async::Task<void> quietly(async::Task<void> task) {
  // Every exception ends here, so nothing reaches the task scope. The task is a by-value parameter
  // and so lives in this coroutine until it has finished.
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

void openProductTarget(Gtk::Widget& host, state::ProviderContainer& container, async::TaskScope& tasks,
                       engagement::ProductTarget target) {
  // Common path of the help and about rows: the target is opened on the root navigator, and the
  // resulting task is wrapped by quietly before the scope takes it.
  engagement::ProductTargetOptions options;
  options.rootNavigator = true;
  async::Task<void> open = engagement::openTarget(host, {container, tasks}, target, std::move(options));
  async::spawn(tasks, quietly(std::move(open)));
}

// ---- privacy ----

// The consent dialog: the scope's explanation with a privacy policy button that leaves it open, then
// "Not now" and the scope's confirm button. `answer` gets true only for the confirm button.
void askForConsent(Gtk::Widget& host, state::ProviderContainer& container, async::TaskScope& tasks,
                   const ConsentCopy& copy, std::function<void(bool)> answer) {
  // Without an overlay there is nowhere to show the dialog, so it returns and `answer` is not
  // called at all. Callers must not count on an answer; for the switch this means the consent
  // stays as it was.
  widgets::OverlayHost* overlay = widgets::OverlayHost::of(host);
  if (!overlay) return;
  const l10n::AppLocalizations& t = widgets::localizationsFor(host);
  Gtk::Box* dialog = widgets::dialogColumn(copy.dialogTitle, "", "settings-consent-dialog");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  content->set_margin_start(24);
  content->set_margin_end(24);
  auto* body = Gtk::make_managed<Gtk::Label>(copy.dialogBody);
  body->set_line_wrap(true);
  body->set_xalign(0);
  content->pack_start(*body, false, false);
  auto* policy = Gtk::make_managed<Gtk::Button>(t.privacyPolicy());
  policy->set_name("settings-consent-policy");
  policy->set_halign(Gtk::ALIGN_START);
  policy->get_style_context()->add_class("text");
  // The references are turned into pointers for the handlers, which run after this function has
  // returned. `copy` is needed only during the call, since the widgets are given its texts here.
  Gtk::Widget* owner = &host;
  state::ProviderContainer* registry = &container;
  async::TaskScope* scope = &tasks;
  policy->signal_clicked().connect([owner, registry, scope] { openSitePage(*owner, *registry, *scope, "/privacy"); });
  content->pack_start(*policy, false, false);
  // Only the explanation and the policy button scroll. The scroller takes its natural height up to
  // 360 pixels, and the action buttons are packed outside it, so a long text cannot push them out
  // of view.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(360);
  scroller->add(*content);
  dialog->pack_start(*scroller, true, true);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_top(16);
  actions->set_margin_bottom(24);
  auto* notNow = Gtk::make_managed<Gtk::Button>(t.forwardConsentNotNow());
  notNow->set_name("confirm-no");
  notNow->get_style_context()->add_class("text");
  auto* agree = Gtk::make_managed<Gtk::Button>(copy.confirm);
  agree->set_name("confirm-yes");
  agree->get_style_context()->add_class("filled");
  actions->pack_start(*notNow, false, false);
  actions->pack_start(*agree, false, false);
  dialog->pack_start(*actions, false, false);
  dialog->show_all();
  auto route = overlay->pushModal(*dialog, {});
  // The buttons are inside the dialog that the route shows. Holding the route weakly keeps their
  // handlers from extending its life, and a click after it has gone does nothing.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  notNow->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  agree->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  // The route may close with a result that is not a bool, or with none. The pointer form of
  // any_cast then gives null instead of throwing, and the answer is no. Only a close(true) from
  // the confirm button counts as consent.
  route->onClosed([answer = std::move(answer)](const std::any& result) {
    const bool* said = std::any_cast<bool>(&result);
    answer(said && *said);
  });
  // Done last, once the dialog is shown on the overlay, so that the keyboard starts on the confirm
  // button.
  agree->grab_focus();
}

// The two directions differ: switching off withdraws at once, switching on asks first and saves
// only after a yes. Both end in saveSetting with the same failure text.
void changeConsent(Gtk::Widget& host, state::ProviderContainer& container, async::TaskScope& tasks,
                   consent::ForwardConsentScope scope, const consent::ForwardConsent& current, bool on) {
  const l10n::AppLocalizations& t = widgets::localizationsFor(host);
  // Copied now because the grant path uses it after the dialog has closed, long after the
  // reference to the localizations was taken.
  const std::string failed = t.forwardConsentUnavailable();
  auto& controller = container.controller(consent::forwardConsentControllerProvider(scope));
  if (!on) {
    saveSetting(host, tasks, controller.withdraw(), failed);
    return;
  }
  Gtk::Widget* owner = &host;
  state::ProviderContainer* registry = &container;
  async::TaskScope* scopeOfTasks = &tasks;
  // The version belongs to the value the row was drawn from and is fixed before the dialog opens.
  // If a newer text version arrives while the dialog is up, the grant still names the one known
  // when the question was asked.
  const int version = current.currentTextVersion;
  askForConsent(host, container, tasks, consentCopy(t, scope),
                [owner, registry, scopeOfTasks, scope, version, failed, life = widgets::lifeOf(host)](bool yes) {
                  // The dialog can outlast the host widget, and `owner` is a bare pointer. The
                  // life check must come before any use of it; a yes given after the host has gone
                  // saves nothing.
                  if (!yes || life.expired()) return;
                  // Looked up again through the container instead of keeping the reference from
                  // before the dialog, which may have been open for a long time.
                  auto& consent = registry->controller(consent::forwardConsentControllerProvider(scope));
                  saveSetting(*owner, *scopeOfTasks, consent.grant(version), failed);
                });
}

// A switch row that shows `on` and hands each flip to `change`; the switch itself goes back to `on`
// until the owner publishes a new value (a declined or failed change leaves it as it was).
widgets::SettingsRow& controlledSwitch(const char* icon, const std::string& title, const std::string& subtitle,
                                       bool on, std::function<void(bool)> change) {
  auto* row = Gtk::make_managed<widgets::SettingsRow>(icon, true);
  row->setTexts(title, subtitle);
  Gtk::Switch* toggle = row->toggle();
  // Set before the handler is connected, so building the row does not count as a flip and sends no
  // change.
  toggle->set_active(on);
  // Shared by the handler and the idle callback, which both run after this function returns. It
  // marks the switch's own reset so that it is not taken for a user's flip.
  auto restoring = std::make_shared<bool>(false);
  // With `on` false, a flip makes `wanted` true, queues the reset and calls change(true). The idle
  // callback then sets the switch back to false; that fires this handler again, which stops at the
  // `restoring` test. Without the flag the reset would call change(false) and undo the request
  // just made.
  toggle->property_active().signal_changed().connect([toggle, on, restoring, change, life = widgets::lifeOf(*row)] {
    if (*restoring) return;
    const bool wanted = toggle->get_active();
    // Shown again with the owner's value after this notification (not from inside it).
    Glib::signal_idle().connect_once([toggle, on, restoring, life] {
      // The owner may have redrawn the row before the idle callback runs. `toggle` is then
      // dangling, so the life of the row is tested before it is touched.
      if (life.expired()) return;
      *restoring = true;
      toggle->set_active(on);
      *restoring = false;
    });
    if (change) change(wanted);
  });
  return *row;
}

Gtk::Widget& consentRow(const SectionContext& context, consent::ForwardConsentScope scope) {
  // These texts serve the row's icon and title outside the value builder. The builder fetches its
  // own copy on each call, from the localizations of the widget it is shown in.
  const ConsentCopy copy = consentCopy(context.texts, scope);
  Gtk::Widget* host = &context.host;
  state::ProviderContainer* container = &context.container;
  async::TaskScope* tasks = &context.tasks;
  return asyncValueRow(
      context.container, consent::forwardConsentControllerProvider(scope), copy.icon, copy.title,
      [container, tasks, scope] {
        async::spawn(*tasks, container->controller(consent::forwardConsentControllerProvider(scope)).refresh());
      },
      [host, container, tasks, scope](Gtk::Widget& shown, const consent::ForwardConsent& value,
                                      bool refreshing) -> Gtk::Widget* {
        const ConsentCopy texts = consentCopy(widgets::localizationsFor(shown), scope);
        // `value` is copied into the handler, so changeConsent gets the text version that belongs
        // to the state on display. The subtitle follows the granted flag, not the switch, which
        // may be flipped for a moment.
        widgets::SettingsRow& row = controlledSwitch(
            texts.icon.c_str(), texts.title, value.granted ? texts.on : texts.off, value.granted,
            [host, container, tasks, scope, value](bool on) { changeConsent(*host, *container, *tasks, scope, value, on); });
        row.set_name("settings-consent-" + std::string(consent::wireName(scope)));
        // While a refresh runs the row still shows the old value but takes no flips, so no change
        // starts from a value that is about to be replaced.
        row.set_sensitive(!refreshing);
        return &row;
      });
}

}  // namespace

// Rows appear in the order of the addTarget calls, and each gets the entry id by which the page
// can find it. The consent rows differ only in their scope, so a new scope needs a case in
// consentCopy and one call here.
void privacySections(Gtk::Box& page, const SectionContext& context) {
  using consent::ForwardConsentScope;
  const l10n::AppLocalizations& t = context.texts;
  Gtk::Box& card = addSection(page, t.permissionSettings(), "settings-section-privacy");
  state::ProviderContainer* owner = &context.container;
  addTarget(card, context, "privacy.discoverable",
            asyncSwitch(context.container, account_settings::discoverableByContactsControllerProvider,
                        {"edit-find-symbolic", t.discoverableByContacts(),
                         [text = t.discoverableByContactsSubtitle()](bool) { return text; },
                         [owner](bool v) {
                           return owner->controller(account_settings::discoverableByContactsControllerProvider)
                               .setEnabled(v);
                         },
                         [owner](bool) {
                           return owner->controller(account_settings::discoverableByContactsControllerProvider).retry();
                         },
                         nullptr}));
  addTarget(card, context, "privacy.playlistForward", consentRow(context, ForwardConsentScope::playlistForward));
  addTarget(card, context, "privacy.mediaForward", consentRow(context, ForwardConsentScope::mediaForward));
  addTarget(card, context, "privacy.directoryJoin", consentRow(context, ForwardConsentScope::directoryJoin));
  addTarget(card, context, "privacy.savedArchive", consentRow(context, ForwardConsentScope::savedMessagesArchive));
  // Has no click handler: the row only informs, with its state and the notice on two lines of one
  // subtitle.
  auto& saved = navRow("user-bookmarks-symbolic", t.savedMessagesSetting(),
                       t.savedMessagesSettingOn() + "\n" + t.savedMessagesNotice(), nullptr);
  addTarget(card, context, "privacy.savedMessages", saved);
  Gtk::Widget* host = &context.host;
  addTarget(card, context, "privacy.dataAccess",
            navRow("emblem-documents-symbolic", t.yourData(), t.yourDataSubtitle(), [host, owner] {
              // The navigator is looked up at the click, not when the page is built. If the host
              // has none, the click does nothing and no screen is created.
              if (auto* navigator = widgets::Navigator::rootOf(*host)) {
                auto* screen = Gtk::make_managed<account_data::AccountDataScreen>(*owner);
                screen->show_all();
                navigator->push(*screen, "account_data");
              }
            }));
  addTarget(card, context, "privacy.analytics", consentRow(context, ForwardConsentScope::analytics));
  addTarget(card, context, "privacy.crashReports", consentRow(context, ForwardConsentScope::crashReports));
  async::TaskScope* tasks = &context.tasks;
  addTarget(card, context, "privacy.policy",
            externalRow(t, "security-high-symbolic", t.privacyPolicy(), t.privacyPolicySubtitle(),
                        [host, owner, tasks] { openSitePage(*host, *owner, *tasks, "/privacy"); }));
}

// ---- notifications ----

NotificationSwitches::NotificationSwitches(
    state::ProviderContainer& container, async::TaskScope& tasks,
    std::function<Gtk::Widget*(const std::string&, Gtk::Widget&)> targetRow,
    std::function<void(const std::vector<std::string>&, bool)> rowsLoading)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      tasks_(tasks),
      targetRow_(std::move(targetRow)),
      rowsLoading_(std::move(rowsLoading)) {
  set_name("settings-notification-switches");
  // Each published value, whether loading, failed or loaded, replaces value_ before the redraw,
  // because render reads nothing but that field.
  widgets::bindWatch(*this, container_, engagement::notificationPreferencesControllerProvider,
                     [this](const state::AsyncValue<engagement::NotificationPreferences>& value) {
                       value_ = value;
                       render();
                     });
  // Shown again in the window's language once placed in it.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // The localization signal can arrive while the box is being torn down; drawing then would add
    // children to a dying container.
    if (!in_destruction()) render();
  });
  // Back in front while Telegram waits for Start: read the status again (the one lifecycle source).
  widgets::bindToWidget(*this, container_.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState s) {
    // Counts only the change from not resumed to resumed. Starting from true, an inactive state
    // sets resumed_ to false, the next resumed state gives `back` once, and a second resumed state
    // in a row gives nothing.
    const bool back = s == platform::AppLifecycleState::resumed && !resumed_;
    resumed_ = s == platform::AppLifecycleState::resumed;
    if (back) onForeground();
  }));
  // Starts from the actual state: a box built while the application is in front does not take that
  // for a return, and one built in the background treats the first resume as one.
  resumed_ = container_.read(platform::appLifecycleProvider) == platform::AppLifecycleState::resumed;
}

NotificationSwitches::~NotificationSwitches() { *alive_ = false; }

// While loading the box holds only a spinner, of constant size; the containers above keep the mode they
// read first, so the box reports height-for-width throughout and the card grows with the wrapped rows.
Gtk::SizeRequestMode NotificationSwitches::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void NotificationSwitches::onForeground() {
  // Reads again only when a return could matter: preferences are loaded, the bot name is valid and
  // the status is waiting. With any other status, switching windows costs no request.
  const engagement::NotificationPreferences* preferences = value_.valueOrNull();
  if (!preferences || !botUserName(*preferences)) return;
  if (preferences->telegramStatus != engagement::TelegramMessagesStatus::waiting) return;
  container_.invalidate(engagement::notificationPreferencesControllerProvider);
}

void NotificationSwitches::addRow(const std::string& entryId, Gtk::Widget& row) {
  // The page may wrap the row in another widget, and it is the returned widget that gets packed,
  // so a targetRow_ that is set must not return null.
  pack_start(targetRow_ ? *targetRow_(entryId, row) : row, false, false);
}

namespace {

// Must match the ids given to addRow in renderRows. The Telegram id is listed even though its row
// appears only with a valid bot name, which is not known while loading.
const std::vector<std::string>& notificationEntries() {
  static const std::vector<std::string> ids{"notifications.productUpdates", "notifications.requestUpdates",
                                            "notifications.telegramMessages"};
  return ids;
}

}  // namespace

void NotificationSwitches::render() {
  renderRows();
  tellPageRowReady(*this);
  // A target among the switches waits while they load, and is looked for once their rows are in.
  const bool loading = !value_.valueOrNull() && !value_.hasError();
  // Reports only changes. loadingTold_ begins as false, so a first draw with a value says nothing,
  // a loading draw reports true once, and the next value or error reports false. Redraws for a new
  // language pass in silence.
  if (loading == loadingTold_ || !rowsLoading_) return;
  // Set before the call, so a redraw set off from inside the callback does not report the same
  // state twice.
  loadingTold_ = loading;
  rowsLoading_(notificationEntries(), loading);
}

void NotificationSwitches::renderRows() {
  // Everything is rebuilt from value_, so no child survives a redraw. telegramSwitch_ is cleared
  // right after, before the early return, or telegramSwitch() would hand out a destroyed row while
  // loading or after an error.
  widgets::discardChildren(*this);
  telegramSwitch_ = nullptr;
  const l10n::AppLocalizations& t = widgets::localizationsFor(*this);
  const engagement::NotificationPreferences* preferences = value_.valueOrNull();
  if (!preferences) {
    if (value_.hasError()) {
      auto* row = Gtk::make_managed<widgets::SettingsRow>("preferences-system-notifications-symbolic", false);
      row->set_name("settings-row-unavailable");
      row->setTexts(t.notifyProductUpdates(), t.settingUnavailable());
      // Swaps the row's trailing image for a reload sign by looking for the last child of its
      // inner box. If the row is laid out differently the casts give null and the usual icon
      // stays; the click works either way.
      if (auto* box = dynamic_cast<Gtk::Box*>(row->get_child()); box && !box->get_children().empty())
        if (auto* mark = dynamic_cast<Gtk::Image*>(box->get_children().back()))
          mark->set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
      state::ProviderContainer* container = &container_;
      // Invalidating makes the provider load anew; the watch set in the constructor then draws
      // whatever comes of it.
      row->signal_clicked().connect(
          [container] { container->invalidate(engagement::notificationPreferencesControllerProvider); });
      addRow("notifications.productUpdates", *row);
    } else {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_name("settings-notifications-loading");
      spinner->set_margin_top(12);
      spinner->set_margin_bottom(12);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->start();
      pack_start(*spinner, false, false);
    }
    show_all();
    return;
  }
  // `preferences` points into value_, which the watch overwrites. The copy lets all the rows be
  // built from one and the same state.
  const engagement::NotificationPreferences shown = *preferences;
  auto& product = controlledSwitch("preferences-system-notifications-symbolic", t.notifyProductUpdates(),
                                   t.notifyProductUpdatesSubtitle(), shown.productUpdates, [this](bool on) {
                                     // Fills in only the field of the switch that was flipped; the
                                     // rest of the update stays at its defaults. The other two
                                     // switches do the same with their own field.
                                     engagement::PreferencesUpdate update;
                                     update.productUpdates = on;
                                     change(update, std::nullopt);
                                   });
  product.set_name("settings-notify-product");
  addRow("notifications.productUpdates", product);
  auto& requests = controlledSwitch("mail-unread-symbolic", t.notifyRequestUpdates(), t.notifyRequestUpdatesSubtitle(),
                                    shown.requestUpdates, [this](bool on) {
                                      engagement::PreferencesUpdate update;
                                      update.requestUpdates = on;
                                      change(update, std::nullopt);
                                    });
  requests.set_name("settings-notify-requests");
  addRow("notifications.requestUpdates", requests);
  if (const std::optional<std::string> bot = botUserName(shown)) {
    // An own copy for the handlers below, which are called long after `bot` has gone out of scope.
    const std::string name = *bot;
    telegramSwitch_ = &controlledSwitch("corvanta-send-symbolic", t.notifyTelegramMessages(),
                                        t.notifyTelegramMessagesSubtitle(name), shown.telegramMessages,
                                        [this, name](bool on) {
                                          engagement::PreferencesUpdate update;
                                          update.telegramMessages = on;
                                          // The bot is passed along only when switching on, since
                                          // the user then has to press Start there. Switching off
                                          // saves and opens nothing.
                                          change(update, on ? std::optional(name) : std::nullopt);
                                        });
    telegramSwitch_->set_name("settings-notify-telegram");
    addRow("notifications.telegramMessages", *telegramSwitch_);
    // Only waiting and unreachable get a line under the switch, with an icon, a text and a button
    // to the bot; for the other statuses the switch stands alone. The line is packed directly,
    // without an entry id, because it belongs to the row above.
    const bool waiting = shown.telegramStatus == engagement::TelegramMessagesStatus::waiting;
    if (waiting || shown.telegramStatus == engagement::TelegramMessagesStatus::unreachable) {
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      line->set_name(waiting ? "settings-telegram-waiting" : "settings-telegram-unreachable");
      line->set_margin_start(16);
      line->set_margin_end(16);
      line->set_margin_bottom(8);
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name(waiting ? "document-open-recent-symbolic" : "dialog-error-symbolic",
                               Gtk::ICON_SIZE_BUTTON);
      icon->get_style_context()->add_class("fg-textSecondary");
      line->pack_start(*icon, false, false);
      auto* text = Gtk::make_managed<Gtk::Label>(waiting ? t.notifyTelegramWaiting(name) : t.notifyTelegramUnreachable());
      text->set_xalign(0);
      text->set_line_wrap(true);
      theme::applyTextStyle(*text, theme::TextRole::bodySmall);
      line->pack_start(*text, true, true);
      auto* open = Gtk::make_managed<Gtk::Button>(t.notifyTelegramOpenBot());
      open->set_name("settings-telegram-open-bot");
      open->get_style_context()->add_class("text");
      open->set_valign(Gtk::ALIGN_CENTER);
      open->signal_clicked().connect([this, name] { openBot(container_, tasks_, name); });
      line->pack_end(*open, false, false);
      pack_start(*line, false, false);
    }
  }
  show_all();
}

void NotificationSwitches::change(engagement::PreferencesUpdate update, std::optional<std::string> botToOpen) {
  // The task runs in the screen's scope and can outlast this box, so it gets a weak reference to
  // alive_ along with the bare pointer.
  async::spawn(tasks_, run(this, alive_, std::move(update), std::move(botToOpen)));
}

// Saves first, then either reports the failure or opens the bot. It is static and takes `self`
// openly because the object may be destroyed while the save is pending; after the await, `self`
// may be used only once `life` has been checked.
async::Task<void> NotificationSwitches::run(NotificationSwitches* self, std::weak_ptr<bool> life,
                                            engagement::PreferencesUpdate update,
                                            std::optional<std::string> botToOpen) {
  // Taken before the await so that the container can be reached without going through `self`.
  state::ProviderContainer* container = &self->container_;
  bool failed = false;
  try {
    co_await container->controller(engagement::notificationPreferencesControllerProvider).setPreferences(update);
  } catch (...) {
    // Only noted here, so that success and failure both pass the life check below before the box
    // is touched.
    failed = true;
  }
  // alive_ is the only owner, so the weak pointer expires together with the box. The save itself
  // is not cancelled; just the message or the opening of the bot is dropped.
  if (life.expired()) co_return;
  if (failed) {
    widgets::MessengerRef::of(*self).show(widgets::localizationsFor(*self).settingsChangeNotSaved());
    co_return;
  }
  // Comes after a successful save, so a failed change does not send the user off to Telegram for
  // messages that were not switched on.
  if (botToOpen) openBot(*container, self->tasks_, *botToOpen);
}

void notificationSections(Gtk::Box& page, const SectionContext& context) {
  Gtk::Box& card = addSection(page, context.texts.notificationSettings(), "settings-section-notifications");
  // One box goes into the card in place of single rows, because the number of rows changes with
  // the loaded state. It receives the page's two callbacks so that it can register its rows and
  // report loading by itself.
  card.pack_start(*Gtk::make_managed<NotificationSwitches>(context.container, context.tasks, context.targetRow,
                                                          context.rowsLoading),
                  false, false);
}

// ---- help ----

void helpSections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  Gtk::Box& card = addSection(page, t.inboxSection(), "settings-section-help");
  Gtk::Widget* host = &context.host;
  state::ProviderContainer* container = &context.container;
  async::TaskScope* tasks = &context.tasks;
  addTarget(card, context, "help.help", navRow("help-faq-symbolic", t.helpTitle(), t.helpSubtitle(), [host, container, tasks] {
              openProductTarget(*host, *container, *tasks, engagement::ProductTarget::help);
            }));
  auto& support = navRow("corvanta-forum-symbolic", t.supportChat(), t.supportChatSubtitle(), [host, container, tasks] {
    openProductTarget(*host, *container, *tasks, engagement::ProductTarget::support);
  });
  support.set_name("settings-support");
  widgets::SettingsRow* supportRow = &support;
  // The badge follows the unread count for as long as the row exists: the watch is bound to the
  // row whose pointer it captures. The texts are fetched on each call, so the badge is written in
  // the current language.
  bindWatchWithTexts(support, context.container, support::supportUnreadCountProvider, [supportRow](const int& count) {
    setRowBadge(*supportRow, count, widgets::localizationsFor(*supportRow));
  });
  addTarget(card, context, "help.support", support);
  addTarget(card, context, "help.feedback",
            navRow("document-edit-symbolic", t.sendFeedback(), t.sendFeedbackSubtitle(), [host, container, tasks] {
              async::Task<bool> sheet = engagement::showFeedbackSheet(*host, {*container, *tasks}, "profile");
              // The empty handler takes the outcome, so neither the sheet's answer nor a failure
              // leads to anything on this page.
              async::spawn(*tasks, std::move(sheet), [](async::Outcome<bool>) {});
            }));
  addTarget(card, context, "help.reportAbuse",
            externalRow(t, "emblem-important-symbolic", t.reportAbuse(), t.reportAbuseSubtitle(),
                        [host, container, tasks] { openSitePage(*host, *container, *tasks, "/report"); }));
}

// ---- about ----

void aboutSections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  Gtk::Box& card = addSection(page, t.productAndCommunity(), "settings-section-about");
  Gtk::Widget* host = &context.host;
  state::ProviderContainer* container = &context.container;
  async::TaskScope* tasks = &context.tasks;

  // Starts with the loading text, which the watch below replaces through impactSubtitle once it
  // delivers a state.
  auto& impact = navRow("emblem-favorite-symbolic", t.yourImpact(), t.loadingContent(), [host, container, tasks] {
    openProductTarget(*host, *container, *tasks, engagement::ProductTarget::request);
  });
  impact.set_name("settings-impact");
  widgets::SettingsRow* impactRow = &impact;
  bindWatchWithTexts(impact, context.container, engagement::myFeedbackControllerProvider,
                     [impactRow](const state::AsyncValue<engagement::FeedbackList>& value) {
                       const l10n::AppLocalizations& texts = widgets::localizationsFor(*impactRow);
                       impactRow->setTexts(texts.yourImpact(), impactSubtitle(texts, value));
                     });
  addTarget(card, context, "about.userImpact", impact);
  addTarget(card, context, "about.invite",
            navRow("corvanta-gift-symbolic", t.inviteFriendsTitle(), t.inviteFriendsSubtitle(),
                   [host, container] { account_data::showInviteFriendsSheet(*host, *container); }));
  // The tiles go straight into the card without an entry id, so they cannot be addressed as
  // targets the way the rows around them can.
  for (const char* platform : {"windows", "ios"})
    card.pack_start(*Gtk::make_managed<engagement::PlatformInterestTile>(context.container,
                                                                         context.callbacks.session.userId, platform),
                    false, false);
  addTarget(card, context, "about.productHub",
            navRow("starred-symbolic", t.productHub(), t.productHubSubtitle(), [host, container, tasks] {
              openProductTarget(*host, *container, *tasks, engagement::ProductTarget::productHub);
            }));

  // The version is a flat button that opens the release notes. It stands below the card, on the
  // page itself.
  auto* footer = Gtk::make_managed<Gtk::Button>();
  footer->set_name("settings-version-footer");
  footer->set_halign(Gtk::ALIGN_CENTER);
  footer->get_style_context()->add_class("text");
  auto* label = Gtk::make_managed<Gtk::Label>(versionFooter(t));
  label->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  footer->add(*label);
  footer->signal_clicked().connect([host, container, tasks] {
    openProductTarget(*host, *container, *tasks, engagement::ProductTarget::releaseNote);
  });
  auto* spaced = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  spaced->set_margin_top(24);
  // Calls targetRow directly because addTarget puts rows into a card. Unlike the notification
  // switches, which accept an empty callback, this page needs targetRow to be set and to return a
  // widget.
  spaced->pack_start(*context.targetRow("about.releaseHistory", *footer), false, false);
  page.pack_start(*spaced, false, false);
}

}  // namespace corvanta::settings
