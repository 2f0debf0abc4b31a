#pragma once

// A row that asks to be told in the app when the Windows or the iOS version is available, and the
// sheet that holds one such row (opened by the platform-interest deep link).

#include <gtkmm/button.h>

#include <memory>
#include <string>

#include "app/widgets/accessibility.h"
#include "core/state/provider.h"

namespace Gtk {
class Image;
class Label;
class Spinner;
}  // namespace Gtk

namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::engagement {

class PlatformInterestTile : public Gtk::Button {
 public:
  // `platformKey` is "windows" or "ios".
  PlatformInterestTile(state::ProviderContainer& container, std::string userId, std::string platformKey);

  bool registered() const { return registered_; }
  bool loading() const { return loading_; }
  const Gtk::Label& title() const { return *title_; }
  const Gtk::Label& subtitle() const { return *subtitle_; }
  // The trailing mark: "progress", "registered" or "bell".
  std::string trailing() const;

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  void apply();
  void tapped();

  state::ProviderContainer& container_;
  std::string userId_;
  std::string platformKey_;
  bool registered_ = false;
  bool loading_ = true;
  bool checkedTold_ = false;
  Gtk::Label* title_;
  Gtk::Label* subtitle_;
  Gtk::Spinner* spinner_;
  Gtk::Image* check_;
  Gtk::Image* bell_;
  // Registered is "on": a reader hears the row as a toggle, checked where the check mark replaced
  // the bell.
  widgets::OwnedAccessible accessible_;
};

// Opens a bottom sheet with the row of `platformKey` for the user; the route tells when it closes.
std::shared_ptr<widgets::ModalRoute> showPlatformInterest(Gtk::Widget& context, state::ProviderContainer& container,
                                                          std::string platformKey, std::string userId);

}  // namespace corvanta::engagement
