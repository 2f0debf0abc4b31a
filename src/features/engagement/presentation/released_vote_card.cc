/*
 * Draws a card that thanks one user for a moment worth sharing, taken from the released-vote,
 * partner-joined and weekly-listening state. A render turns that state into candidates, marks the
 * first untried one as attempted and queues a claim for it in the store; a claim that succeeds is
 * kept in claimed_ and the following render draws it. Watched changes, dismissals and answered
 * claims come back through render(), which rebuilds the widget from nothing. Queued work holds its
 * own copy of alive_ and of the user id, and checks both before it touches the card.
 */
#include "features/engagement/presentation/released_vote_card.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/telegram/telegram_share.h"
#include "core/telemetry/telemetry_service.h"
#include "core/widgets/watch_binding.h"
#include "features/account_data/presentation/invite_friends_sheet.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/presentation/community_links.h"
#include "features/engagement/application/app_update.h"
#include "features/engagement/application/partner_joined_prompt.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

ReleasedVoteCard::ReleasedVoteCard(state::ProviderContainer& container, std::string userId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), userId_(std::move(userId)) {
  set_name("released-vote-card");
  // A show_all() on the page must not reveal the empty card: renderCard() alone decides when it is
  // visible.
  set_no_show_all(true);
  store_ = container_.listen(releasedVotePromptStoreProvider, [](const auto&) {});
  review_ = container_.listen(storeReviewServiceProvider, [](const auto&) {});
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
  watch();
}

// The queued idle call and a claim under way share this flag, so they can tell that the card is
// gone without reading it.
ReleasedVoteCard::~ReleasedVoteCard() { *alive_ = false; }

// The same id is ignored, so a repeated call does not bring back a dismissed card. For a new id
// the attempted keys must go too, or a moment tried for the previous user would be skipped for
// this one.
void ReleasedVoteCard::setUserId(std::string userId) {
  if (userId == userId_) return;
  userId_ = std::move(userId);
  attempted_.clear();
  claimed_.reset();
  dismissed_ = false;
  watch();
}

void ReleasedVoteCard::watch() {
  // Three of the providers are keyed by user id, so the previous user's subscriptions are dropped
  // before the new ones are made.
  watching_.clear();
  auto changed = [this](const auto&) { render(); };
  watching_.push_back(container_.listen(network::networkStatusControllerProvider, changed));
  watching_.push_back(container_.listen(releasedVotePromptProvider(userId_), changed));
  watching_.push_back(container_.listen(partnerJoinedPromptProvider(userId_), changed));
  watching_.push_back(container_.listen(weeklyListeningControllerProvider(userId_), changed));
  render();
}

// Takes a snapshot of the three sources. A value counts when its source is neither loading nor
// failed, so a value left over during a reload is ignored. The loading flags are passed on for the
// released and partner sources, but not for listening, which simply reads as false until it is
// known.
VoteMoments ReleasedVoteCard::moments() const {
  VoteMoments m;
  const auto& released = container_.read(releasedVotePromptProvider(userId_));
  m.releasedLoading = released.isLoading();
  if (!released.isLoading() && !released.hasError() && released.valueOrNull()) m.released = *released.valueOrNull();
  const auto& partner = container_.read(partnerJoinedPromptProvider(userId_));
  m.partnerLoading = partner.isLoading();
  m.partner = !partner.isLoading() && !partner.hasError() && partner.valueOrNull() && *partner.valueOrNull();
  const auto& weekly = container_.read(weeklyListeningControllerProvider(userId_));
  // Reaching kMaxPlays is enough, a higher count is not needed.
  m.listening = !weekly.isLoading() && !weekly.hasError() && weekly.valueOrNull() &&
                *weekly.valueOrNull() >= static_cast<std::int64_t>(WeeklyListeningStore::kMaxPlays);
  return m;
}

// Asks the store for the right to show this candidate. A refusal still renders again: with
// candidates A and B, a refused A is already in attempted_, so that render goes on to B.
void ReleasedVoteCard::scheduleClaim(VoteCandidate candidate) {
  // After this frame: the claim never runs inside the build that chose it.
  Glib::signal_idle().connect_once([this, alive = alive_, candidate = std::move(candidate), user = userId_] {
    if (!*alive || userId_ != user) return;
    // The lambda takes its values as parameters because those are copied into the coroutine's
    // frame; captures would go with the temporary lambda at the first suspension.
    async::spawn(tasks_, [](ReleasedVoteCard* self, std::shared_ptr<bool> alive, state::ProviderContainer* container,
                            VoteCandidate candidate, std::string user) -> async::Task<void> {
      auto store = container->read(releasedVotePromptStoreProvider);
      bool claimed = false;
      try {
        claimed = co_await store->claim(user, candidate.key);
      } catch (...) {
        co_return;  // the key stays attempted; the card stays empty for it
      }
      // The card may have been destroyed or given another user while the store answered, so self
      // is read only after the flag.
      if (!*alive || self->userId_ != user) co_return;
      if (claimed) {
        self->claimed_ = std::move(candidate);
        // The store review is requested only for a claim that was won, and runs as its own task so
        // that the card does not wait for it.
        async::spawn(self->tasks_, container->read(storeReviewServiceProvider)->requestAtMoment(),
                     [](const auto&) {});
      }
      self->render();
    }(this, alive, &container_, candidate, user));
  });
}

void ReleasedVoteCard::dismiss() {
  dismissed_ = true;
  render();
}

// Runs on each render, and its listener renders in turn, so an active subscription for the same
// locale is kept instead of being made again.
void ReleasedVoteCard::watchPlaces() {
  std::string locale = widgets::localizationsFor(*this).localeName();
  if (locale == placesLocale_ && places_.active()) return;
  placesLocale_ = std::move(locale);
  places_ = container_.listen(directory::officialPlacesProvider(placesLocale_), [this](const auto&) { render(); });
}

void ReleasedVoteCard::render() {
  // A card that goes away under the keyboard (closed, voted, or the channel opened) hands it to the
  // next control on the page, or the one before.
  Gtk::Container* page = get_parent();
  const widgets::FocusPlace place =
      page && widgets::keyboardFocusIn(*this) ? widgets::FocusPlace::under(*page, this) : widgets::FocusPlace();
  // The focus place has to be taken before this call, which discards the button that may hold the
  // focus.
  renderCard();
  if (!place.empty() && page && widgets::keyboardFocusLost(*this)) place.focusUnder(*page);
}

void ReleasedVoteCard::renderCard() {
  watchPlaces();
  widgets::discardChildren(*this);
  // These point into the children just discarded; the accessors return null until a new card is
  // built.
  tell_ = channel_ = close_ = nullptr;
  showing_ = false;
  hide();
  // Returning before a candidate is picked means that no key is used up while offline. The network
  // subscription renders again when the status changes.
  if (container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline) return;

  const auto candidates = voteCandidatesOf(moments());
  // At most one claim is queued per render, and none once a moment is claimed or the card was
  // dismissed.
  if (!claimed_ && !dismissed_) {
    for (const VoteCandidate& candidate : candidates) {
      if (attempted_.count(candidate.key)) continue;
      // Marked before the claim runs, so a render that happens while the store is still answering
      // does not queue the same key again.
      attempted_.insert(candidate.key);
      scheduleClaim(candidate);
      break;
    }
  }
  if (dismissed_ || !claimed_) return;
  // A claimed moment is drawn only while it is still among the candidates. If its source reloads
  // or fails, the card hides, but claimed_ stays and the card can return without a second claim.
  const bool current = std::any_of(candidates.begin(), candidates.end(),
                                   [this](const VoteCandidate& c) { return c.key == claimed_->key; });
  if (!current) return;

  const auto& t = widgets::localizationsFor(*this);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("card");
  card->set_margin_top(24);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  inner->set_margin_start(14);
  inner->set_margin_end(8);
  inner->set_margin_top(8);
  inner->set_margin_bottom(12);
  card->pack_start(*inner, Gtk::PACK_SHRINK);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("corvanta-gift-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("fg-accent");
  icon->set_valign(Gtk::ALIGN_START);
  top->pack_start(*icon, Gtk::PACK_SHRINK);
  // A candidate that carries a release is a voted request; the other two kinds are told apart by
  // their key.
  std::string text = claimed_->release                  ? t.requestYouAskedForThis()
                     : claimed_->key == kPartnerJoinedKey ? t.partnerInviteBody()
                                                          : t.listeningInviteBody();
  auto* message = widgets::wrappedLabel(theme::TextRole::bodyMedium, "released-vote-text");
  message->set_text(text);
  top->pack_start(*message, Gtk::PACK_EXPAND_WIDGET);
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("released-vote-close");
  close_->get_style_context()->add_class("flat");
  auto* x = Gtk::make_managed<Gtk::Image>();
  x->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_->add(*x);
  close_->set_tooltip_text(t.close());
  widgets::setAccessibleName(*close_, t.close());
  close_->set_valign(Gtk::ALIGN_START);
  close_->signal_clicked().connect([this] { dismiss(); });
  top->pack_end(*close_, Gtk::PACK_SHRINK);
  inner->pack_start(*top, Gtk::PACK_SHRINK);

  if (claimed_->release) {
    auto* title = widgets::wrappedLabel(theme::TextRole::titleSmall, "released-vote-title");
    title->set_text(claimed_->release->title);
    setTextOwnDirection(*title, claimed_->release->title);
    inner->pack_start(*title, Gtk::PACK_SHRINK);
  }

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto tell = widgets::makeIconTextButton("contact-new-symbolic", t.requestTellAFriend());
  tell_ = tell.button;
  tell_->set_name("released-vote-tell");
  tell_->get_style_context()->add_class("suggested-action");
  tell_->signal_clicked().connect([this] {
    dismiss();
    account_data::showInviteFriendsSheet(*this, container_);
  });
  buttons->pack_start(*tell_, Gtk::PACK_SHRINK);
  // The channel may be unknown on the first render; when the places arrive, the listener from
  // watchPlaces() renders again and the button appears.
  if (auto channel = directory::officialPlacesOf(*this, container_).channel) {
    auto parts = widgets::makeIconTextButton("audio-volume-high-symbolic", t.communityChannel());
    channel_ = parts.button;
    channel_->set_name("released-vote-channel");
    channel_->signal_clicked().connect([this, link = directory::telegramLink(*channel)] {
      dismiss();
      container_.read(telemetry::telemetryProvider)->track("community_channel_opened");
      async::spawn(tasks_, telegram::TelegramShare::open(container_.read(telegram::externalLinkLauncherProvider), link),
                   [](const auto&) {});
    });
    buttons->pack_start(*channel_, Gtk::PACK_SHRINK);
  }
  inner->pack_start(*buttons, Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_SHRINK);
  // show_all() goes to the inner card, since the outer widget opted out of it; the outer one needs
  // its own show().
  card->show_all();
  showing_ = true;
  show();
}

}  // namespace corvanta::engagement
