#pragma once

// Answers to the questions users ask most, one expandable tile per topic; the devices and privacy
// answers lead on to the signed-in devices and the privacy policy.

#include <set>
#include <string_view>

#include <gtkmm/box.h>

#include "core/async/task_scope.h"
#include "core/state/provider.h"

namespace Gtk {
class Button;
}  // namespace Gtk

namespace corvanta::widgets {
class ExpandableTile;
}  // namespace corvanta::widgets

namespace corvanta::support {

enum class HelpTopic {
  howMusicArrives,
  savedMessages,
  chatNotRead,
  slowDown,
  signedOut,
  downloadWaiting,
  backgroundPlayback,
  limits,
  sharedPlaylist,
  devices,
  whatIsRead,
};

inline constexpr HelpTopic kHelpTopics[] = {
    HelpTopic::howMusicArrives, HelpTopic::savedMessages,      HelpTopic::chatNotRead, HelpTopic::slowDown,
    HelpTopic::signedOut,       HelpTopic::downloadWaiting,    HelpTopic::backgroundPlayback,
    HelpTopic::limits,          HelpTopic::sharedPlaylist,     HelpTopic::devices,     HelpTopic::whatIsRead,
};

// The id that names a topic in product events and keys its tile: "how_music_arrives", ...
std::string_view helpTopicId(HelpTopic topic);

class HelpScreen : public Gtk::Box {
 public:
  explicit HelpScreen(state::ProviderContainer& container);
  ~HelpScreen() override;

  widgets::ExpandableTile& tile(HelpTopic topic);
  Gtk::Button& devicesButton() { return *devices_; }
  Gtk::Button& privacyButton() { return *privacy_; }

 private:
  enum class Action { devices, privacy };
  void run(Action action);
  void opened(HelpTopic topic);

  state::ProviderContainer& container_;
  std::set<HelpTopic> opened_;
  Gtk::Box* list_ = nullptr;
  Gtk::Button* devices_ = nullptr;
  Gtk::Button* privacy_ = nullptr;
  async::TaskScope tasks_;
};

}  // namespace corvanta::support
