/*
 * Builds the GTK page that shows the account its stored data, consents and the log of accesses to
 * it. AccountDataScreen sets up a fixed frame and watches two providers, the summary and the
 * access log; a change in either, or in the language, leads to render. render reads both and fills
 * content_ with one of three views: the full list, a failure with a retry button, or a spinner.
 * The list is a Body made of Fact rows, built once from the data and replaced as a whole when the
 * data changes. rendered_ remembers what the list shows, and alive_ lets callbacks that may
 * outlast the screen find out that it is gone.
 */
#include "features/account_data/presentation/account_data_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/navigator.h"
#include "core/widgets/watch_binding.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/account_data/presentation/account_data_style.h"
#include "features/account_data/presentation/account_data_texts.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "features/authentication/presentation/delete_account_sheet.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::account_data {
namespace {

constexpr int kMaxWidth = 720;
// Limits the value's column so that a long value, such as a list of scope titles, wraps instead of
// pushing the label aside.
constexpr int kValueMaxWidth = 200;

Gtk::Label* sectionHeader(const std::string& text) {
  auto* header = widgets::wrappedLabel(theme::TextRole::titleMedium);
  header->set_text(text);
  header->set_margin_top(16);
  header->set_margin_bottom(4);
  // The larger text alone tells assistive technology nothing; the role marks the label as the
  // heading of a section.
  widgets::setAccessibleRole(*header, ATK_ROLE_HEADING);
  return header;
}

// Defined by exclusion: the two collecting scopes are named, and the rest counts as sending. A
// scope the program does not know therefore appears under "sends", the side that covers acting for
// the user.
bool onTheSendingSide(const std::string& scope) { return scope != "analytics" && scope != "crash_reports"; }

}  // namespace

// Keys are compared exactly. A scope newly added on the service needs a branch here, or it is
// presented as retired although it is in force.
std::string consentScopeTitle(const l10n::AppLocalizations& texts, std::string_view scope) {
  if (scope == "playlist_forward") return texts.forwardConsentSetting();
  if (scope == "media_forward") return texts.mediaForwardConsentSetting();
  if (scope == "directory_join") return texts.directoryJoinSetting();
  if (scope == "saved_messages_archive") return texts.savedArchiveSetting();
  if (scope == "analytics") return texts.analyticsConsentSetting();
  if (scope == "crash_reports") return texts.crashConsentSetting();
  if (scope == "partner_invite") return texts.consentPartnerInvite();
  return texts.consentRetired();
}

// The row is put together first and only then placed, either directly in this box or inside a
// button, so both forms share the same layout.
Fact::Fact(const std::string& label, const std::string& value, const std::optional<std::string>& detail,
           std::function<void()> action)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("fact");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = widgets::wrappedLabel(theme::TextRole::bodyLarge, "fact-label");
  title->set_text(label);
  title->get_style_context()->add_class("list-row-title");
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  // Without a detail no second label is created, and the title stays centred in the row's height.
  if (detail) {
    auto* sub = widgets::wrappedLabel(theme::TextRole::bodyMedium, "fact-detail");
    sub->set_text(*detail);
    sub->get_style_context()->add_class("list-row-subtitle");
    texts->pack_start(*sub, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* valueLabel = widgets::wrappedLabel(theme::TextRole::titleSmall, "fact-value");
  valueLabel->set_text(value);
  // At the end of the line in either direction (GTK mirrors both for right-to-left).
  valueLabel->set_xalign(1);
  // xalign places the text block as a whole; justification aligns the lines within it, which
  // matters once a value wraps at the width limit.
  valueLabel->set_justify(Gtk::JUSTIFY_RIGHT);
  auto* valueBin = Gtk::make_managed<widgets::MaxWidthBin>(kValueMaxWidth);
  valueBin->add(*valueLabel);
  valueBin->set_halign(Gtk::ALIGN_END);
  valueBin->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*valueBin, Gtk::PACK_SHRINK);
  // Dense: 48 tall at least, with a little air above and below the texts.
  row->set_size_request(-1, 48);
  row->set_margin_top(4);
  row->set_margin_bottom(4);

  // An empty function means a plain row: button_ stays null, and the row takes neither focus nor
  // clicks.
  if (action) {
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->set_relief(Gtk::RELIEF_NONE);
    button_->get_style_context()->add_class("list-row");
    // No inset at the sides, so its texts line up with the other facts.
    applyOwnStyle(*button_, "button { padding: 0; border-radius: 8px; min-height: 0; }");
    button_->add(*row);
    widgets::setAccessibleName(*button_, label);
    // The action is moved into the signal, so the parameter must not be used after this line.
    button_->signal_clicked().connect(std::move(action));
    pack_start(*button_, Gtk::PACK_SHRINK);
  } else {
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  show_all();
}

PrivacyReceipt::PrivacyReceipt(const l10n::AppLocalizations& texts, const AccountDataSummary& summary,
                               std::function<void()> openDevices)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("privacy-receipt");
  std::vector<std::string> sends;
  std::vector<std::string> collects;
  // Splits the granted scopes in a single pass and keeps their order within each group. With
  // "media_forward", "analytics" and "directory_join" granted, sends gets the first and the third,
  // and collects gets "analytics".
  for (const auto& scope : summary.grantedScopes) (onTheSendingSide(scope) ? sends : collects).push_back(scope);
  pack_start(*Gtk::make_managed<Fact>(texts.receiptReadsFrom(), digitsIn(texts, summary.indexedChats)), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Fact>(texts.receiptSends(), scopeTitles(texts, sends)), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Fact>(texts.receiptCollects(), scopeTitles(texts, collects)), Gtk::PACK_SHRINK);
  // With no known sign-in time the whole row is left out, and with it the receipt's own way to the
  // devices page; the devices row in Body is there in either case.
  if (summary.telegramAuthorizedAt) {
    pack_start(*Gtk::make_managed<Fact>(texts.receiptSignedIn(), dateIn(texts, *summary.telegramAuthorizedAt), std::nullopt,
                         std::move(openDevices)),
               Gtk::PACK_SHRINK);
  }
  show_all();
}

// The order matters: title_ and content_ are filled before the callbacks at the end are
// registered, because those callbacks write to both.
AccountDataScreen::AccountDataScreen(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("account-data-screen");
  get_style_context()->add_class("corvanta-root");
  pack_start(*widgets::makeAppBar(title_), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: the content has to fit the window's width, so long texts wrap, and only
  // the height scrolls.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<widgets::MaxWidthBin>(kMaxWidth);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_name("account-data-content");
  column->add(*content_);
  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(texts.yourData());
    // render compares data, not language. Without this reset, unchanged data would make it return
    // early and leave the list in the old language.
    rendered_.reset();  // every text anew
    render();
  });
  // Both watches ignore the value they are handed, since render reads the two providers afresh. It
  // therefore does not matter which of them answers first.
  widgets::bindWatch(*this, container_, accountDataSummaryProvider, [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, accountAccessLogProvider, [this](const auto&) { render(); });
}

// Runs before the members are destroyed, so a callback that has already locked the flag reads
// false. Once the flag itself is gone, locking the weak pointer fails instead.
AccountDataScreen::~AccountDataScreen() { *alive_ = false; }

void AccountDataScreen::openDevices() {
  widgets::Navigator* navigator = widgets::Navigator::of(*this);
  // Outside a navigator there is nowhere to push the page, so the click has no effect.
  if (!navigator) return;
  navigator->push(*Gtk::make_managed<authentication::ActiveDevicesScreen>(container_), "active-devices");
}

void AccountDataScreen::retry() {
  // Not from inside the handler of the button that the reload replaces.
  std::weak_ptr<bool> alive = alive_;
  // The idle callback runs later from the main loop, when the screen may already be destroyed. It
  // holds the flag weakly and checks it before touching any member; capturing this alone would not
  // be enough.
  Glib::signal_idle().connect_once([this, alive] {
    auto still = alive.lock();
    if (!still || !*still) return;
    // Both are reloaded even if just one failed, so that the list is built from two fresh answers.
    container_.invalidate(accountDataSummaryProvider);
    container_.invalidate(accountAccessLogProvider);
  });
}

// Safe to call repeatedly with the same state: a list that already shows the current data is left
// alone, and anything else is cleared and built anew.
void AccountDataScreen::render() {
  if (!content_) return;
  const auto& summary = container_.read(accountDataSummaryProvider);
  const auto& accessLog = container_.read(accountAccessLogProvider);
  using Kind = state::AsyncValue<AccountDataSummary>::Kind;
  // The list needs both answers. If the summary has arrived and the log is still loading, the
  // spinner stays; if the log failed, the failure is shown although the summary is there.
  const bool bothData = summary.kind() == Kind::data && accessLog.kind() == state::AsyncValue<std::vector<OperatorAccess>>::Kind::data;
  if (bothData && rendered_ && rendered_->summary == *summary.valueOrNull() &&
      rendered_->accessLog == *accessLog.valueOrNull()) {
    return;  // the same data again: the list and the keyboard focus stay
  }
  // Cleared before the choice of view, so rendered_ is set only while a list is on screen.
  // Otherwise the same data arriving after an error would match the old copy, and the failure view
  // would stay.
  rendered_.reset();
  // get_children returns a separate vector, so deleting the widgets, which removes them from the
  // box, does not disturb the loop.
  for (Gtk::Widget* child : content_->get_children()) delete child;
  const auto& texts = widgets::localizationsFor(*this);

  if (bothData) {
    shown_ = Shown::data;
    // Keeps copies, because the next call must compare the providers' new values with what was
    // drawn, not with themselves.
    rendered_ = Rendered{*summary.valueOrNull(), *accessLog.valueOrNull()};
    std::weak_ptr<bool> alive = alive_;
    // The rows and their signals hold copies of this action, so it carries the weak flag along and
    // does nothing once the screen is gone.
    auto openDevicesAction = [this, alive] {
      if (auto still = alive.lock(); still && *still) openDevices();
    };
    content_->pack_start(
        *Gtk::make_managed<Body>(container_, texts, rendered_->summary, rendered_->accessLog, openDevicesAction),
        Gtk::PACK_SHRINK);
  } else if (summary.hasError() || accessLog.hasError()) {
    shown_ = Shown::error;
    auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    failure->set_valign(Gtk::ALIGN_CENTER);
    failure->set_halign(Gtk::ALIGN_CENTER);
    failure->set_margin_top(64);
    failure->set_margin_start(24);
    failure->set_margin_end(24);
    auto* message = widgets::wrappedLabel(theme::TextRole::bodyLarge, "account-data-load-failed");
    message->set_text(texts.yourDataLoadFailed());
    message->set_xalign(0.5);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    failure->pack_start(*message, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.retry());
    retry->set_name("account-data-retry");
    retry->get_style_context()->add_class("text");
    retry->set_halign(Gtk::ALIGN_CENTER);
    // The local button hides the method of the same name, hence this->retry(). That method defers
    // the reload, since a reload can lead to render, which deletes this very button during its own
    // click.
    retry->signal_clicked().connect([this] { this->retry(); });
    failure->pack_start(*retry, Gtk::PACK_SHRINK);
    content_->pack_start(*failure, Gtk::PACK_SHRINK);
  } else {
    shown_ = Shown::loading;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("account-data-loading");
    spinner->start();
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(64);
    content_->pack_start(*spinner, Gtk::PACK_SHRINK);
  }
  content_->show_all();
}

// Reads the data only during construction and puts it into labels. It watches nothing itself, so
// new data means a new Body, which render takes care of.
Body::Body(state::ProviderContainer& container, const l10n::AppLocalizations& texts, const AccountDataSummary& summary,
           const std::vector<OperatorAccess>& accessLog, std::function<void()> openDevices)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("account-data-list");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(8);
  set_margin_bottom(8);
  auto add = [this](Gtk::Widget* widget) { pack_start(*widget, Gtk::PACK_SHRINK); };

  add(sectionHeader(texts.privacyReceiptTitle()));
  // The action is passed as a copy because the devices row below connects it too.
  add(Gtk::make_managed<PrivacyReceipt>(texts, summary, openDevices));
  auto* devices = Gtk::make_managed<widgets::SettingsRow>("preferences-system-devices-symbolic", false);
  devices->set_name("account-data-devices");
  devices->setTexts(texts.activeDevices(), "");
  // render ends with show_all on the content, which would bring a merely hidden subtitle back; the
  // flag exempts it from that call.
  devices->subtitle().set_no_show_all(true);  // a title alone, centred in the row
  devices->subtitle().hide();
  widgets::setAccessibleName(*devices, texts.activeDevices());
  devices->signal_clicked().connect(openDevices);
  add(devices);

  add(sectionHeader(texts.yourDataStored()));
  const RetentionDays& days = summary.retentionDays;
  // Makes the retention line under a fact: 30 days become the number in the language's digits, set
  // into the catalogue's sentence. Facts without a retention period in the summary simply omit it.
  auto kept = [&texts](std::int64_t n) { return texts.yourDataKept(digitsIn(texts, n)); };
  add(Gtk::make_managed<Fact>(texts.yourDataMedia(), digitsIn(texts, summary.mediaItems)));
  add(Gtk::make_managed<Fact>(texts.yourDataChats(), digitsIn(texts, summary.chats)));
  add(Gtk::make_managed<Fact>(texts.collectionPlaylists(), digitsIn(texts, summary.playlists)));
  // The summary has no total for play counts, so the value is blank and the row tells only how
  // long they are kept.
  add(Gtk::make_managed<Fact>(texts.yourDataPlayCounts(), "", kept(days.playCounts)));
  add(Gtk::make_managed<Fact>(texts.yourDataTelemetry(), digitsIn(texts, summary.telemetryEvents), kept(days.telemetryEvents)));
  add(Gtk::make_managed<Fact>(texts.yourDataCrashes(), digitsIn(texts, summary.crashReports), kept(days.crashReports)));
  add(Gtk::make_managed<Fact>(texts.yourDataFeedback(), digitsIn(texts, summary.feedbackSubmissions), kept(days.feedbackText)));
  add(Gtk::make_managed<Fact>(texts.yourDataAbuseReports(), digitsIn(texts, summary.abuseReports)));
  add(Gtk::make_managed<Fact>(texts.yourDataInvited(), digitsIn(texts, summary.invitedAccounts)));
  add(Gtk::make_managed<Fact>(texts.yourDataEnteredCode(), summary.enteredInviteCode ? texts.yourDataYes() : texts.receiptNothing()));
  add(Gtk::make_managed<Fact>(texts.yourDataSupport(), summary.supportOpen ? texts.yourDataSupportOpen() : texts.yourDataSupportNone(),
               kept(days.supportMessages)));

  add(sectionHeader(texts.yourDataConsentHistory()));
  if (summary.consentHistory.empty()) {
    auto* none = widgets::wrappedLabel(theme::TextRole::bodyMedium, "account-data-no-consent");
    none->set_text(texts.yourDataNoConsent());
    add(none);
  }
  for (const ConsentRecord& record : summary.consentHistory) {
    std::string detail = dateIn(texts, record.decidedAt);
    // The note is added only when the current wording is known and differs. An answer to version 2
    // with version 3 current is marked; 3 with 3, or no current version, shows the date alone.
    if (record.currentTextVersion && *record.currentTextVersion != record.textVersion)
      detail = localization::joinFacts({detail, texts.yourDataConsentOutdated()}, texts.localeName());
    add(Gtk::make_managed<Fact>(consentScopeTitle(texts, record.scope),
                 record.granted ? texts.yourDataConsentAllowed() : texts.yourDataConsentTurnedOff(), detail));
  }

  add(sectionHeader(texts.yourDataAccessLog()));
  auto* accessBody = widgets::wrappedLabel(theme::TextRole::bodySmall, "account-data-access-body");
  accessBody->set_text(texts.yourDataAccessBody());
  add(accessBody);
  // The explanation above stays in place for an empty log, and this line says that there was no
  // access, so the section does not look unfinished.
  if (accessLog.empty()) {
    auto* none = widgets::wrappedLabel(theme::TextRole::bodyMedium, "account-data-access-none");
    none->set_text(texts.yourDataAccessNone());
    none->set_margin_top(8);
    add(none);
  }
  for (const OperatorAccess& access : accessLog) {
    std::optional<std::string> detail;
    // An access without a given reason gets no second line, rather than a sentence with a gap in
    // it.
    if (access.reason) detail = texts.yourDataAccessReason(*access.reason);
    add(Gtk::make_managed<Fact>(access.kind == OperatorAccessKind::sources ? texts.yourDataAccessSources() : texts.yourDataAccessMedia(),
                 dateIn(texts, access.occurredAt), detail));
  }

  // Placed last and set apart by wide margins, away from the rows that only inform. It gets the
  // container directly, as it is the one part of the list that works with more than the data
  // passed in.
  auto* deletion = Gtk::make_managed<authentication::DeleteAccountButton>(container);
  deletion->set_halign(Gtk::ALIGN_CENTER);
  deletion->set_margin_top(24);
  deletion->set_margin_bottom(24);
  add(deletion);
}

}  // namespace corvanta::account_data
