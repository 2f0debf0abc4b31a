#pragma once

// The viewer's incoming invites to partner playlists, one card each, with their three answers:
// decline, block the sender, accept (which then opens the joined playlist). One answer runs at a
// time for the whole shelf; while it runs, and while offline, every button is disabled. The shelf
// takes no space while the invites load, failed, or are none.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_results.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playlists {

// The owner and the playlist as facts of the line; the playlist name alone without an owner name.
std::string partnerInviteLine(const PartnerInvite& invite, std::string_view localeName);

class IncomingPartnerInvitesShelf : public Gtk::Box {
 public:
  using OpenPlaylist = std::function<void(const Playlist&)>;

  IncomingPartnerInvitesShelf(state::ProviderContainer& container, OpenPlaylist openPlaylist);
  ~IncomingPartnerInvitesShelf() override;

  // The parts of one shown card; `block` is null for an invite that names no owner account.
  struct Card {
    std::string inviteId;
    Gtk::Label* line = nullptr;
    Gtk::Button* decline = nullptr;
    Gtk::Button* block = nullptr;
    Gtk::Button* accept = nullptr;
  };
  const std::vector<Card>& cards() const { return cards_; }

  void accept(const PartnerInvite& invite);
  void decline(const PartnerInvite& invite);
  // Asks first; nothing is sent when the dialog is dismissed.
  void block(const PartnerInvite& invite);

 private:
  struct Running {
    std::string inviteId;
    bool acceptance = false;
  };

  void render();
  Gtk::Widget* card(const PartnerInvite& invite);
  async::Task<void> answer(PartnerInvite invite, bool acceptance);
  async::Task<void> blockFlow(PartnerInvite invite);

  state::ProviderContainer& container_;
  OpenPlaylist openPlaylist_;
  std::optional<Running> running_;
  std::vector<Card> cards_;
  async::TaskScope tasks_;  // last: an answer that ends after the shelf has gone changes nothing
};

}  // namespace corvanta::playlists
