#pragma once

// The Home celebration card: once per moment and at most once in 30 days, thanks the user for a
// released request they voted for, for a shared playlist that found its partner, or for a week of
// listening, and asks them to tell friends.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/engagement/application/released_vote_prompt.h"

namespace Gtk {
class Button;
}

namespace corvanta::engagement {

class ReleasedVoteCard : public Gtk::Box {
 public:
  ReleasedVoteCard(state::ProviderContainer& container, std::string userId);
  ~ReleasedVoteCard() override;

  // Home shows the card for another user: what this card tried, claimed and dismissed is forgotten.
  void setUserId(std::string userId);
  const std::optional<VoteCandidate>& claimed() const { return claimed_; }
  const std::set<std::string>& attempted() const { return attempted_; }
  // Whether the card shows (it is empty otherwise).
  bool showing() const { return showing_; }
  void dismiss();
  Gtk::Button* tellAFriendButton() const { return tell_; }
  Gtk::Button* channelButton() const { return channel_; }
  Gtk::Button* closeButton() const { return close_; }

 private:
  void watch();
  // Follows the official places in the card's language: their channel may arrive after the card.
  void watchPlaces();
  void render();
  void renderCard();
  void scheduleClaim(VoteCandidate candidate);
  VoteMoments moments() const;

  state::ProviderContainer& container_;
  std::string userId_;
  std::set<std::string> attempted_;
  std::optional<VoteCandidate> claimed_;
  bool dismissed_ = false;
  bool showing_ = false;
  Gtk::Button* tell_ = nullptr;
  Gtk::Button* channel_ = nullptr;
  Gtk::Button* close_ = nullptr;
  std::vector<state::Subscription> watching_;
  state::Subscription places_;
  std::string placesLocale_;
  // Keeps the store and the store-review service alive while the card is.
  state::Subscription store_;
  state::Subscription review_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
