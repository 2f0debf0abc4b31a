#pragma once

// The product's official Telegram group and announcements channel as tiles that open them, and
// what other screens ask of them. A failed or pending request shows nothing.

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/directory/domain/directory_entry.h"

namespace Gtk {
class Widget;
}

namespace corvanta::directory {

// The official places for the interface language of `context`: the loaded value, or none of
// them while loading and after a failure. Callers that need to follow the value listen to
// officialPlacesProvider themselves.
OfficialPlaces officialPlacesOf(const Gtk::Widget& context, state::ProviderContainer& container);
bool hasOfficialPlaces(const Gtk::Widget& context, state::ProviderContainer& container);

// A column of at most two tiles: the group, then the channel.
class CommunityLinks : public Gtk::Box {
 public:
  explicit CommunityLinks(state::ProviderContainer& container);

  // The tiles shown (for tests and the hub's layout).
  int tileCount() const { return tiles_; }

 private:
  void watch();
  void render();

  state::ProviderContainer& container_;
  state::Subscription places_;
  std::string locale_;
  int tiles_ = 0;
  async::TaskScope tasks_;  // last: links still being handed over are dropped first
};

}  // namespace corvanta::directory
