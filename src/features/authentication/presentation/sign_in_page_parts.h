#pragma once

// The static parts around the sign-in card: brand and hero copy, the waveform motif, the notices,
// the legal links, the "Open Telegram" button and the contact-support button.

#include <gtkmm/bin.h>
#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/authentication/presentation/sign_in_ports.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::widgets {
class SheetNotice;
}

namespace corvanta::authentication {

// The wide layout's start side: brand, motif, eyebrow, title and body, one heading for assistive
// technology.
Gtk::Widget* createHeroCopy(const l10n::AppLocalizations& texts);

// Holds one child at a width of its own, whatever the child would like: exactly `width` when
// `exact` (the wide layout's card, which must not move or grow between the steps), else at most
// `width`. The child stands at the start side when narrower than the column, or in its middle
// when `centred`.
class WidthColumn : public Gtk::Bin {
 public:
  WidthColumn(int width, bool exact, bool centred) : width_(width), exact_(exact), centred_(centred) {}
  void setWidth(int width, bool exact, bool centred);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int childWidth(int available) const;
  int width_;
  bool exact_, centred_;
};
// Holds one child at the full width, its top where centring it put it when the column got its
// size: when only the child's height changes (the card of another step, a failure shown), the child
// keeps its top and grows or shrinks downwards, so that nothing above the change moves. A new size
// of the scrolled window around it (the window resized) centres the child again. Scrolls when the
// child is taller than the window.
class TopAnchoredColumn : public Gtk::Bin {
 public:
  TopAnchoredColumn() = default;
  int top() const { return top_; }
  // Centres the child again at the next allocation (a new arrangement of the page).
  void recentre() {
    frameWidth_ = -1;
    queue_resize();
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int top_ = 0;
  int frameWidth_ = -1, frameHeight_ = -1;
};
// Above the card in the narrower layouts.
Gtk::Widget* createCompactBrand();
// Eight rounded bars in the accent colour at 35 % opacity; hidden from assistive technology.
Gtk::Widget* createWaveformMotif();
// An icon and a small text beside it.
Gtk::Widget* createNotice(const std::string& iconName, const std::string& text, bool muted, const std::string& name);
// "What Corvanta can access" (opens the data-use sheet) and the two legal links.
Gtk::Widget* createSecurityNotice(const l10n::AppLocalizations& texts, const LinkOpener& openLink);
// Opens Telegram's public web site.
Gtk::Widget* createOpenTelegramButton(const l10n::AppLocalizations& texts, const LinkOpener& openLink);

// "Contact support": asks for the support account's Telegram user name, opens the support
// address, and keeps the address on screen to be copied when it could not be opened.
class ContactSupportButton : public Gtk::Box {
 public:
  ContactSupportButton(const l10n::AppLocalizations& texts, SupportUserNameSource& support, LinkOpener openLink);
  ~ContactSupportButton() override;
  bool opening() const { return opening_; }
  const std::optional<std::string>& keptAddress() const { return kept_; }

 private:
  static async::Task<void> contact(ContactSupportButton* self, std::shared_ptr<bool> alive, std::string language);
  void redraw();

  SupportUserNameSource& support_;
  LinkOpener openLink_;
  std::string failedText_;
  std::string language_;
  bool opening_ = false;
  std::optional<std::string> kept_;
  Gtk::Button* button_;
  widgets::SheetNotice* notice_;
  Gtk::Label* address_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

}  // namespace corvanta::authentication
