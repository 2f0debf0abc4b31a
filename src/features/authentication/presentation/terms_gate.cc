/*
 * Swaps the child of this box between the guarded view and a page asking for the terms, by the
 * last consent the service returned. The constructor, a resume and the retry button start a check;
 * the accept button sends a grant. Both run as coroutines, store the outcome in consent_ and
 * failed_, then call redraw, which picks the child and refreshes the page. A generation counter
 * drops the answer of a check that a newer check or an acceptance has overtaken. No check starts
 * while an acceptance is sent, so the grant's answer needs no such test.
 */
#include "features/authentication/presentation/terms_gate.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/widget_life.h"
#include "core/config/legal_uri.h"
#include "core/platform/app_lifecycle.h"
#include "core/telegram/telegram_share.h"
#include "features/consent/data/forward_consent_repository.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

constexpr int kColumnWidth = 440;

Gtk::Label* pageText(theme::TextRole role, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(48);
  theme::applyTextStyle(*label, role);
  return label;
}

Gtk::Button* textButton(const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("text");
  button->set_halign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace

TermsGate::TermsGate(state::ProviderContainer& container, std::function<Gtk::Widget*()> buildGuarded,
                     std::function<void()> signOut)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      buildGuarded_(std::move(buildGuarded)),
      signOut_(std::move(signOut)) {
  set_name("terms-gate");
  lifecycle_ = container_.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState state) {
    if (state == platform::AppLifecycleState::resumed) applicationResumed();
  });
  // With no consent read yet, redraw builds the guarded view at once, so buildGuarded already runs
  // inside this constructor and the application does not wait for the first check.
  redraw();
  check();
}

TermsGate::~TermsGate() = default;

void TermsGate::applicationResumed() {
  // A check started now could read the consent from before the grant and overwrite the grant's
  // answer.
  if (!accepting_) check();
}

void TermsGate::check() {
  // With checks 4 and 5 both running, 4 finds generation_ at 5 when it returns and changes
  // nothing, whichever of them ends first.
  const std::uint64_t generation = ++generation_;
  async::spawn(scope_, checkWork(generation));
}

async::Task<void> TermsGate::checkWork(std::uint64_t generation) {
  std::optional<consent::ForwardConsent> read;
  try {
    auto resolver = container_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await resolver->current();
    auto repository = container_.read(consent::forwardConsentRepositoryProvider);
    read = co_await repository->read(token, consent::ForwardConsentScope::terms);
  } catch (...) {
  }
  // A newer check or an acceptance began meanwhile: its answer counts, not this one.
  if (generation != generation_) co_return;
  if (read) {
    consent_ = read;
    failed_ = false;
  } else {
    failed_ = true;  // the stored consent stays as it was
  }
  redraw();
}

void TermsGate::accept() {
  // The button is insensitive while accepting or for another text version; the rule is kept here
  // too, since the grant names kAcceptedTextVersion. With the service at version 2 and this
  // program at 1, nothing is sent.
  if (accepting_ || !consent_ || consent_->currentTextVersion != kAcceptedTextVersion) return;
  // Overtakes a check still running, whose older answer could otherwise put the page back after
  // the grant.
  ++generation_;
  accepting_ = true;
  failed_ = false;
  redraw();
  async::spawn(scope_, acceptWork());
}

async::Task<void> TermsGate::acceptWork() {
  std::optional<consent::ForwardConsent> granted;
  try {
    auto resolver = container_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await resolver->current();
    auto repository = container_.read(consent::forwardConsentRepositoryProvider);
    granted = co_await repository->grant(token, consent::ForwardConsentScope::terms, kAcceptedTextVersion);
  } catch (...) {
  }
  // An answer replaces the stored consent even when it says not granted, and the page then stays.
  // On failure the old consent keeps the page up, now with its notice.
  if (granted) {
    consent_ = granted;
  } else {
    failed_ = true;
  }
  accepting_ = false;
  redraw();
}

void TermsGate::openTerms() {
  const std::string language = widgets::localizationsFor(*this).localeName();
  const std::string uri = config::legalUri(config::sitePage("/terms"), language);
  auto launcher = container_.read(telegram::externalLinkLauncherProvider);
  async::spawn(scope_, telegram::TelegramShare::open(launcher, uri));
}

void TermsGate::redraw() {
  // A consent not read yet does not block: it takes an answer with granted false to bring up the
  // page.
  const bool showPage = consent_ && !consent_->granted;
  if (showPage) {
    // The two views never stand side by side. Deleting the widget also takes it out of this box; a
    // later grant builds a new one through buildGuarded_, so state held only in the old widgets is
    // lost.
    if (guarded_) {
      delete guarded_;
      guarded_ = nullptr;
    }
    if (!page_) {
      page_ = buildPage();
      pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
      page_->show_all();
    }
    updatePage();
    return;
  }
  if (page_) {
    // The pointers below lead to children destroyed with the page, so they are cleared together
    // with page_.
    delete page_;
    page_ = nullptr;
    failedNotice_ = updateNotice_ = nullptr;
    acceptButton_ = retryButton_ = signOutButton_ = nullptr;
    acceptLabel_ = acceptSpinner_ = nullptr;
  }
  // A guarded view already there is kept, so a check on resume that finds the terms accepted does
  // not rebuild the application. A null from buildGuarded_ is tried again at the next redraw.
  if (!guarded_ && buildGuarded_) {
    guarded_ = buildGuarded_();
    if (guarded_) {
      pack_start(*guarded_, Gtk::PACK_EXPAND_WIDGET);
      guarded_->show();
    }
  }
}

Gtk::Widget* TermsGate::buildPage() {
  auto* page = Gtk::make_managed<Gtk::ScrolledWindow>();
  page->set_name("terms-page");
  page->get_style_context()->add_class("corvanta-root");
  page->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  page->set_vexpand(true);
  auto* column = Gtk::make_managed<widgets::MaxWidthBin>(kColumnWidth);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_margin_start(24);
  box->set_margin_end(24);
  box->set_margin_top(32);
  box->set_margin_bottom(32);
  column->add(*box);
  page->add(*column);

  auto* title = pageText(theme::TextRole::headlineMedium, "terms-title");
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  box->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = pageText(theme::TextRole::bodyLarge, "terms-body");
  box->pack_start(*body, Gtk::PACK_SHRINK);
  auto* terms = textButton("terms-open");
  terms->signal_clicked().connect([this] { openTerms(); });
  box->pack_start(*terms, Gtk::PACK_SHRINK);

  failedNotice_ = pageText(theme::TextRole::bodyMedium, "terms-failed");
  failedNotice_->get_style_context()->add_class("fg-error");
  widgets::setAccessibleRole(*failedNotice_, ATK_ROLE_NOTIFICATION);
  // Keeps the show_all in redraw from revealing the notice; updatePage decides when it is visible.
  // The same goes for the update notice and the spinner below.
  failedNotice_->set_no_show_all(true);
  box->pack_start(*failedNotice_, Gtk::PACK_SHRINK);
  updateNotice_ = pageText(theme::TextRole::bodyMedium, "terms-update-required");
  updateNotice_->get_style_context()->add_class("fg-warning");
  widgets::setAccessibleRole(*updateNotice_, ATK_ROLE_NOTIFICATION);
  updateNotice_->set_no_show_all(true);
  box->pack_start(*updateNotice_, Gtk::PACK_SHRINK);

  acceptButton_ = Gtk::make_managed<Gtk::Button>();
  acceptButton_->set_name("terms-accept");
  acceptButton_->get_style_context()->add_class("filled");
  acceptButton_->set_margin_top(12);
  auto* acceptBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  acceptBox->set_halign(Gtk::ALIGN_CENTER);
  auto* acceptLabel = Gtk::make_managed<Gtk::Label>();
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(18, 18);
  spinner->start();
  spinner->set_no_show_all(true);
  acceptBox->pack_start(*acceptLabel, Gtk::PACK_SHRINK);
  acceptBox->pack_start(*spinner, Gtk::PACK_SHRINK);
  acceptButton_->add(*acceptBox);
  acceptLabel_ = acceptLabel;
  acceptSpinner_ = spinner;
  acceptButton_->signal_clicked().connect([this] { accept(); });
  box->pack_start(*acceptButton_, Gtk::PACK_SHRINK);

  retryButton_ = textButton("terms-retry");
  retryButton_->signal_clicked().connect([this] { check(); });
  box->pack_start(*retryButton_, Gtk::PACK_SHRINK);
  signOutButton_ = textButton("terms-sign-out");
  signOutButton_->signal_clicked().connect([this] {
    // Signing out replaces this gate: not from inside its own button's handler.
    if (signOut_) widgets::runLater(*this, signOut_);
  });
  box->pack_start(*signOutButton_, Gtk::PACK_SHRINK);

  // Sets the words that depend on the language alone. updatePage does the rest, or nothing while
  // redraw has not yet stored page_.
  widgets::onLocalizationChanged(*page, [this, title, body, terms, acceptLabel](const l10n::AppLocalizations& texts) {
    title->set_text(texts.termsOfService());
    body->set_text(texts.termsRenewalBody());
    terms->set_label(texts.termsOfService());
    acceptLabel->set_text(texts.termsRenewalAccept());
    retryButton_->set_label(texts.retry());
    signOutButton_->set_label(texts.signOut());
    updatePage();
  });
  return page;
}

void TermsGate::updatePage() {
  if (!page_) return;
  const auto& texts = widgets::localizationsFor(*this);
  // False when the service's current text is another version, say 2 against 1: the update notice
  // shows and accepting is off, while checking again and signing out stay possible.
  const bool supported = consent_ && consent_->currentTextVersion == kAcceptedTextVersion;
  failedNotice_->set_text(texts.termsRenewalFailed());
  failedNotice_->set_visible(failed_);
  updateNotice_->set_text(texts.updateRequiredBody());
  updateNotice_->set_visible(!supported);
  acceptButton_->set_sensitive(!accepting_ && supported);
  // Set explicitly because the label is hidden while the spinner takes its place.
  widgets::setAccessibleName(*acceptButton_, texts.termsRenewalAccept());
  acceptLabel_->set_visible(!accepting_);
  acceptSpinner_->set_visible(accepting_);
  retryButton_->set_sensitive(!accepting_);
  signOutButton_->set_sensitive(!accepting_);
}

}  // namespace corvanta::authentication
