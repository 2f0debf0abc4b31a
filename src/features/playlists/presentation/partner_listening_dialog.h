#pragma once

// Where a member of a partner playlist gives or withdraws consent to share yesterday's play count,
// and reads the other member's count once both did. It holds no state: it shows the playlist's
// listening controller and hands the switch to it.

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Button;
class Label;
class ScrolledWindow;
class Switch;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playlists {

class PartnerListeningDialog : public Gtk::Box {
 public:
  PartnerListeningDialog(state::ProviderContainer& container, std::string playlistId, std::function<void()> onClose);

  // "loading", "failure" or "data".
  std::string shownForm() const { return form_; }
  // Null unless the data form shows.
  Gtk::Switch* shareSwitch() const { return switch_; }
  // The count or waiting line; null when neither shows.
  Gtk::Label* statusLine() const { return status_; }
  // The refresh button of the failure or data form; null while loading.
  Gtk::Button* refreshButton() const { return refresh_; }
  Gtk::Button& closeButton() { return *close_; }

 private:
  void render();

  state::ProviderContainer& container_;
  std::string playlistId_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* content_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Label* status_ = nullptr;
  Gtk::Button* refresh_ = nullptr;
  std::string form_;
};

// Shows the dialog centred on the context's host until it is closed.
async::Task<void> showPartnerListeningDialog(Gtk::Widget& context, state::ProviderContainer& container,
                                             std::string playlistId);

}  // namespace corvanta::playlists
