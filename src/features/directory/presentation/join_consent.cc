#include "features/directory/presentation/join_consent.h"

#include <gtkmm/widget.h>

#include <optional>

#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "core/state/provider.h"
#include "features/consent/application/forward_consent_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::directory {

namespace {

// The consent's value once it has loaded (a failed load fails).
async::Task<consent::ForwardConsent> currentJoinConsent(state::ProviderContainer* container) {
  const auto& provider = consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin);
  while (true) {
    std::optional<async::Completion<void>> pending;
    state::Subscription subscription =
        container->listen(provider, [&pending](const state::AsyncValue<consent::ForwardConsent>& value) {
          if (!value.isLoading() && pending) pending->resolve();
        });
    const auto& now = container->read(provider);
    if (!now.isLoading()) co_return now.requireValue();
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

}  // namespace

async::Task<bool> ensureDirectoryJoinConsent(state::ProviderContainer& container, Gtk::Widget& context,
                                             std::weak_ptr<bool> alive) {
  try {
    consent::ForwardConsent current = co_await currentJoinConsent(&container);
    if (current.granted) co_return true;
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
    co_await container
        .controller(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin))
        .grant(current.currentTextVersion);
    co_return true;
  } catch (...) {
  }
  co_return false;
}

}  // namespace corvanta::directory
