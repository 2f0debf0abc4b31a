#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

#include "app/widgets/accessibility.h"
#include "app/widgets/appearance_source.h"

namespace Gtk {
class Image;
class Label;
class Switch;
}  // namespace Gtk

namespace corvanta::widgets {

class ModalRoute;
class TextLookup;

// What the appearance rows need: the appearance store and the texts. Both outlive the rows.
struct AppearanceDeps {
  AppearanceSource& appearance;
  const TextLookup& texts;
};

// A settings row: leading icon, title, subtitle, and a trailing chevron or switch.
class SettingsRow : public Gtk::Button {
 public:
  SettingsRow(const std::string& iconName, bool withSwitch);
  void setTexts(const std::string& title, const std::string& subtitle);
  Gtk::Label& title() { return *title_; }
  Gtk::Label& subtitle() { return *subtitle_; }
  Gtk::Switch* toggle() { return switch_; }

 protected:
  // A row with a switch is one toggle to assistive technology, named by its title, described by its
  // subtitle and checked while the switch is on; the switch itself is not a stop of its own. A row
  // without one is a button named by its title and described by its subtitle.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  Gtk::Label* title_;
  Gtk::Label* subtitle_;
  Gtk::Switch* switch_ = nullptr;
  OwnedAccessible accessible_;
  DeferredAccessible described_;
};

// The language row: subtitle the chosen language's own name, or `systemDefault`; opens the chooser.
class LanguageSettingsTile : public SettingsRow {
 public:
  explicit LanguageSettingsTile(AppearanceDeps deps);
  ~LanguageSettingsTile() override;
  void refresh();

 private:
  AppearanceDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::connection appearanceChanged_, textsChanged_;
};

// The theme row: subtitle the current mode; opens the theme chooser.
class ThemeSettingsTile : public SettingsRow {
 public:
  explicit ThemeSettingsTile(AppearanceDeps deps);
  ~ThemeSettingsTile() override;
  void refresh();

 private:
  AppearanceDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::connection appearanceChanged_, textsChanged_;
};

// The switch rows for high contrast and pure black (pure black is enabled in any mode; it only
// shows in dark themes).
class HighContrastSettingsTile : public SettingsRow {
 public:
  explicit HighContrastSettingsTile(AppearanceDeps deps);
  ~HighContrastSettingsTile() override;
  void refresh();

 private:
  AppearanceDeps deps_;
  bool updating_ = false;
  sigc::connection appearanceChanged_, textsChanged_;
};

class PureBlackSettingsTile : public SettingsRow {
 public:
  explicit PureBlackSettingsTile(AppearanceDeps deps);
  ~PureBlackSettingsTile() override;
  void refresh();

 private:
  AppearanceDeps deps_;
  bool updating_ = false;
  sigc::connection appearanceChanged_, textsChanged_;
};

// The tuning button (tooltip `appearance`) that opens the appearance sheet with the four rows.
class AppearanceMenuButton : public Gtk::Button {
 public:
  explicit AppearanceMenuButton(AppearanceDeps deps);
  ~AppearanceMenuButton() override;
  void refresh();

 private:
  AppearanceDeps deps_;
  sigc::connection textsChanged_;
};

// The appearance sheet: heading, the four rows, and a close button.
std::shared_ptr<ModalRoute> showAppearanceSheet(Gtk::Widget& context, AppearanceDeps deps);

}  // namespace corvanta::widgets
