/*
 * Settles the stored consent first and opens the dialog only when nothing is granted yet. A yes is
 * written through the consent controller before the task returns true, so the join waits for the
 * stored grant. An exception on the way counts as a no.
 */
#include "features/directory/presentation/join_consent.h"

#include <gtkmm/widget.h>

#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "features/consent/application/forward_consent_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::directory {

async::Task<bool> ensureDirectoryJoinConsent(state::ProviderContainer& container, Gtk::Widget& context,
                                             std::weak_ptr<bool> alive) {
  try {
    consent::ForwardConsent current =
        co_await consent::settledForwardConsent(container, consent::ForwardConsentScope::directoryJoin);
    if (current.granted) co_return true;
    // The read above suspends, and the widget may go meanwhile, so this check comes before the
    // first use of `context`.
    auto mounted = alive.lock();
    if (!mounted || !*mounted) co_return false;
    const auto& texts = widgets::localizationsFor(context);
    widgets::ConfirmQuestion question;
    question.title = texts.directoryJoinConsentTitle();
    question.body = texts.directoryJoinConsentBody();
    question.noLabel = texts.cancel();
    question.yesLabel = texts.directoryJoinConsentAgree();
    question.name = "directory-join-consent";
    auto* asking = &context;
    auto ask = [asking, question](async::Completion<bool> completion) {
      widgets::askToConfirm(*asking, question, [completion](bool yes) mutable { completion.resolve(yes); });
    };
    const bool agreed = co_await async::fromCallback<bool>(ask);
    if (!agreed) co_return false;
    // Grants the text version that came with the consent read before the dialog opened.
    co_await container
        .controller(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin))
        .grant(current.currentTextVersion);
    co_return true;
  } catch (...) {
  }
  co_return false;
}

}  // namespace corvanta::directory
