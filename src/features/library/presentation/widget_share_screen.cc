/*
 * Lets a share command that is still running talk to the widget that started it, even if that
 * widget goes away meanwhile. The widget's life is watched through a weak pointer, and both show
 * and copyToClipboard return without effect once it has ended.
 */
#include "features/library/presentation/widget_share_screen.h"

#include <gtkmm/widget.h>

#include "app/widgets/clipboard.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

class WidgetShareScreen : public telegram::ShareScreen {
 public:
  // The opener must be alive here, since its life and its messenger are both taken from it now.
  explicit WidgetShareScreen(Gtk::Widget& opener)
      : opener_(&opener), life_(widgets::lifeOf(opener)), messenger_(widgets::MessengerRef::of(opener)) {}

  bool mounted() const override { return !life_.expired(); }

  void show(telegram::ShareMessage message) override {
    if (!mounted()) return;
    const auto& texts = widgets::localizationsFor(*opener_);
    switch (message) {
      case telegram::ShareMessage::openInTelegramUnavailable: messenger_.show(texts.openInTelegramUnavailable()); break;
      case telegram::ShareMessage::unexpectedError: messenger_.show(texts.unexpectedError()); break;
      case telegram::ShareMessage::inviteFriendsCopied: messenger_.show(texts.inviteFriendsCopied()); break;
      case telegram::ShareMessage::featureSwitchedOff: messenger_.show(texts.featureSwitchedOff()); break;
    }
  }

  async::Task<void> copyToClipboard(std::string text) override {
    if (!mounted()) co_return;
    // Waits for the clipboard; the copy's outcome is told by the caller's message.
    auto start = [this, &text](async::Completion<void> done) {
      // The task completes whatever the flag says, so a waiting command goes on in either case.
      widgets::copyToClipboard(*opener_, text, [done](bool) mutable { done.resolve(); });
    };
    // The lambda refers to text, which stays valid because the suspended coroutine keeps its
    // parameters.
    co_await async::fromCallback<void>(start);
  }

 private:
  Gtk::Widget* opener_;  // used only while life_ holds
  std::weak_ptr<bool> life_;
  widgets::MessengerRef messenger_;
};

}  // namespace

std::shared_ptr<telegram::ShareScreen> shareScreenOf(Gtk::Widget& opener) {
  return std::make_shared<WidgetShareScreen>(opener);
}

}  // namespace corvanta::library
