/*
 * Builds the rows and the sheet in which the user changes language, theme and two contrast
 * settings. A shared row base lays out icon, texts and a trailing chevron or switch, and keeps the
 * accessible description in step with the subtitle. Tiles hold no setting themselves: they read
 * the store on refresh, write the user's choice back to it, and redraw when the store or the texts
 * signal a change. Chevron tiles write from the callback of an option selector, switch tiles from
 * the switch's active property, with a flag that keeps a refresh from being taken for a user's
 * action.
 */
#include "app/widgets/appearance_tiles.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/option_selector.h"
#include "app/widgets/small_views.h"
#include "app/widgets/text_lookup.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::widgets {

namespace {

const char* const kContrastIcon = "preferences-desktop-accessibility-symbolic";

// A store that has not loaded reads as the defaults.
AppearanceChoice choiceOf(const AppearanceSource& source) { return source.current().value_or(AppearanceChoice{}); }

// The supported language whose code is the chosen locale's, if any.
const LanguageName* chosenLanguage(const AppearanceChoice& choice) {
  // Null has two causes: no locale is stored, or the stored code is not in the table. A caller
  // that must tell them apart checks localeCode itself, as the language chooser does.
  if (!choice.localeCode) return nullptr;
  // The result points at the table's own entry, so the caller neither owns nor frees it.
  for (const auto& l : kLanguageNames)
    if (l.code == *choice.localeCode) return &l;
  return nullptr;
}

std::string themeModeText(const TextLookup& texts, ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return texts.text("lightTheme");
    case ThemeMode::dark:
      return texts.text("darkTheme");
    case ThemeMode::system:
      // System leaves the switch and shares the final return, which also gives a value outside the
      // enumerators a usable text.
      break;
  }
  return texts.text("systemTheme");
}

}  // namespace

// Without withSwitch, switch_ stays null, and get_accessible_vfunc relies on that to tell the two
// kinds of row apart. The child widgets are managed, so their containers own them and the label
// and switch pointers are plain references.
SettingsRow::SettingsRow(const std::string& iconName, bool withSwitch) {
  get_style_context()->add_class("list-row");
  set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("list-row-icon");
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_ = Gtk::make_managed<Gtk::Label>();
  subtitle_ = Gtk::make_managed<Gtk::Label>();
  for (auto* l : {title_, subtitle_}) {
    l->set_xalign(0);
    l->set_line_wrap(true);
    texts->pack_start(*l, Gtk::PACK_SHRINK);
  }
  title_->get_style_context()->add_class("list-row-title");
  subtitle_->get_style_context()->add_class("list-row-subtitle");
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (withSwitch) {
    switch_ = Gtk::make_managed<ToggleSwitch>();
    switch_->set_valign(Gtk::ALIGN_CENTER);
    switch_->set_can_focus(false);  // the row is the one focus stop; activating it flips the switch
    row->pack_end(*switch_, Gtk::PACK_SHRINK);
    // Flipping the switch changes its active property, and that change drives both the
    // accessibility notice below and the store write in the switch tiles. The click handler
    // therefore needs no knowledge of the setting.
    signal_clicked().connect([this] { switch_->set_active(!switch_->get_active()); });
    switch_->property_active().signal_changed().connect([this] {
      // Nothing is created just to be notified: an accessible made later asks the switch for its
      // state through the callback given in get_accessible_vfunc.
      if (AtkObject* accessible = accessible_.made()) {
        atk_object_notify_state_change(accessible, ATK_STATE_CHECKED, switch_->get_active());
        atk_object_notify_state_change(accessible, ATK_STATE_PRESSED, switch_->get_active());
      }
    });
  } else {
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    chevron->get_style_context()->add_class("list-row-icon");
    row->pack_end(*chevron, Gtk::PACK_SHRINK);
  }
  add(*row);
  // Shows the row's content but not the row itself, whose visibility is left to its container.
  row->show_all();
}

void SettingsRow::setTexts(const std::string& title, const std::string& subtitle) {
  title_->set_text(title);
  subtitle_->set_text(subtitle);
  // Switch rows describe themselves through accessible_, chevron rows through described_. If
  // neither has been made yet, nothing is lost, because get_accessible_vfunc reads the subtitle
  // label, already updated above, when it is first asked.
  if (AtkObject* accessible = accessible_.made()) atk_object_set_description(accessible, subtitle.c_str());
  if (described_.made()) setAccessibleDescription(*this, subtitle);
}

Glib::RefPtr<Atk::Object> SettingsRow::get_accessible_vfunc() {
  if (!switch_) {
    // A row that opens a chooser shows the current choice under its title: its description.
    auto accessible = Gtk::Button::get_accessible_vfunc();
    // The description is seeded on the first request; later changes arrive through setTexts.
    if (described_.firstAsk()) atk_object_set_description(accessible->gobj(), subtitle_->get_text().c_str());
    return accessible;
  }
  // The state callback reads the switch live instead of copying its value, so the accessible
  // cannot hold an outdated state.
  return accessible_.get([this] {
    AtkObject* accessible = createToggleAccessible(*this, [this] { return switch_->get_active(); });
    atk_object_set_description(accessible, subtitle_->get_text().c_str());
    return accessible;
  });
}

LanguageSettingsTile::LanguageSettingsTile(AppearanceDeps deps)
    : SettingsRow("preferences-desktop-locale-symbolic", false), deps_(deps) {
  set_name("language-settings-tile");
  appearanceChanged_ = deps_.appearance.signalChanged().connect([this] { refresh(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refresh(); });
  // The signals report later changes only, so the first texts have to be set by hand.
  refresh();
  signal_clicked().connect([this] {
    // Read at each click, so the chooser opens on the choice stored at that moment.
    const AppearanceChoice choice = choiceOf(deps_.appearance);
    const LanguageName* chosen = chosenLanguage(choice);
    // The first option, no locale, stands for following the system.
    std::vector<AppOption<std::optional<std::string>>> options;
    options.push_back({std::nullopt, deps_.texts.text("systemDefault"), ""});
    for (const auto& l : kLanguageNames) options.push_back({std::string(l.code), std::string(l.nativeName), ""});
    // A stored code outside the five selects nothing, so no row shows a check.
    std::optional<std::optional<std::string>> selected;
    // The outer optional says whether a row is selected, the inner one which locale it stands for.
    // With no stored locale the outer is set and the inner empty, which matches the first option;
    // with an unknown code the outer stays empty.
    if (chosen) selected = std::optional<std::string>(std::string(chosen->code));
    else if (!choice.localeCode) selected = std::optional<std::string>();
    // The tile may be destroyed while the chooser is open. alive_ dies with it, so a failed lock
    // tells the callback not to touch this.
    std::weak_ptr<bool> alive = alive_;
    showAppOptionSelector<std::optional<std::string>>(
        *this, deps_.texts.text("language"), options, selected, deps_.texts.text("close"),
        [this, alive, before = choice.localeCode](std::optional<std::optional<std::string>> picked) {
          // The order matters: alive is checked before get_mapped, which already needs a living
          // tile. An empty outer optional means that nothing was picked, whereas a set one with an
          // empty inner value means following the system.
          if (!picked || !alive.lock() || !get_mapped()) return;
          // Compares with the raw code stored at opening, not with the checked row. If an unknown
          // code was stored, picking the first option still differs from it and replaces it.
          if (*picked == before) return;
          // The subtitle is not touched here; it follows when the store signals the change.
          deps_.appearance.setLocale(*picked);
        });
  });
}

LanguageSettingsTile::~LanguageSettingsTile() {
  // The store and the texts outlive the tile and the connected lambdas hold a bare this, which
  // sigc does not track. Without disconnecting, the next change would call into a destroyed tile.
  appearanceChanged_.disconnect();
  textsChanged_.disconnect();
}

void LanguageSettingsTile::refresh() {
  const LanguageName* chosen = chosenLanguage(choiceOf(deps_.appearance));
  setTexts(deps_.texts.text("language"),
           chosen ? std::string(chosen->nativeName) : deps_.texts.text("systemDefault"));
}

ThemeSettingsTile::ThemeSettingsTile(AppearanceDeps deps)
    : SettingsRow("preferences-desktop-appearance-symbolic", false), deps_(deps) {
  set_name("theme-settings-tile");
  appearanceChanged_ = deps_.appearance.signalChanged().connect([this] { refresh(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refresh(); });
  refresh();
  signal_clicked().connect([this] {
    const ThemeMode mode = choiceOf(deps_.appearance).themeMode;
    std::vector<AppOption<ThemeMode>> options{
        {ThemeMode::system, deps_.texts.text("systemTheme"), "display-brightness-symbolic"},
        {ThemeMode::light, deps_.texts.text("lightTheme"), "weather-clear-symbolic"},
        {ThemeMode::dark, deps_.texts.text("darkTheme"), "weather-clear-night-symbolic"},
    };
    std::weak_ptr<bool> alive = alive_;
    showAppOptionSelector<ThemeMode>(*this, deps_.texts.text("theme"), options, mode, deps_.texts.text("close"),
                                     [this, alive, mode](std::optional<ThemeMode> picked) {
                                       // The mode is compared with the one captured at opening, so
                                       // picking the checked row writes nothing. As in the
                                       // language tile, alive is tested before the tile itself is
                                       // used.
                                       if (!picked || *picked == mode || !alive.lock() || !get_mapped()) return;
                                       deps_.appearance.setThemeMode(*picked);
                                     });
  });
}

ThemeSettingsTile::~ThemeSettingsTile() {
  appearanceChanged_.disconnect();
  textsChanged_.disconnect();
}

void ThemeSettingsTile::refresh() {
  setTexts(deps_.texts.text("theme"), themeModeText(deps_.texts, choiceOf(deps_.appearance).themeMode));
}

HighContrastSettingsTile::HighContrastSettingsTile(AppearanceDeps deps) : SettingsRow(kContrastIcon, true), deps_(deps) {
  set_name("high-contrast-settings-tile");
  appearanceChanged_ = deps_.appearance.signalChanged().connect([this] { refresh(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refresh(); });
  refresh();
  // Connected after the first refresh, so loading the stored value into the switch does not reach
  // this handler.
  toggle()->property_active().signal_changed().connect([this] {
    if (!updating_) deps_.appearance.setHighContrast(toggle()->get_active());
  });
}

HighContrastSettingsTile::~HighContrastSettingsTile() {
  appearanceChanged_.disconnect();
  textsChanged_.disconnect();
}

void HighContrastSettingsTile::refresh() {
  setTexts(deps_.texts.text("highContrastSetting"), deps_.texts.text("highContrastSettingDescription"));
  // set_active emits the property change before it returns, so the flag has to surround the call.
  // When the store turns the setting from off to on, the handler runs with updating_ true and
  // skips the write; otherwise a refresh would write the value straight back to the store.
  updating_ = true;
  toggle()->set_active(choiceOf(deps_.appearance).highContrast);
  updating_ = false;
}

PureBlackSettingsTile::PureBlackSettingsTile(AppearanceDeps deps) : SettingsRow(kContrastIcon, true), deps_(deps) {
  set_name("pure-black-settings-tile");
  appearanceChanged_ = deps_.appearance.signalChanged().connect([this] { refresh(); });
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refresh(); });
  refresh();
  // The value is written whatever the theme mode is.
  toggle()->property_active().signal_changed().connect([this] {
    if (!updating_) deps_.appearance.setPureBlack(toggle()->get_active());
  });
}

PureBlackSettingsTile::~PureBlackSettingsTile() {
  appearanceChanged_.disconnect();
  textsChanged_.disconnect();
}

void PureBlackSettingsTile::refresh() {
  setTexts(deps_.texts.text("pureBlackSetting"), deps_.texts.text("pureBlackSettingDescription"));
  // Guards against the same echo as in the high contrast tile: the switch follows the store here
  // without writing to it.
  updating_ = true;
  toggle()->set_active(choiceOf(deps_.appearance).pureBlack);
  updating_ = false;
}

AppearanceMenuButton::AppearanceMenuButton(AppearanceDeps deps) : deps_(deps) {
  set_name("appearance-menu-button");
  get_style_context()->add_class("icon");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  set_image(*icon);
  // The button displays nothing from the store, so it listens to the texts alone.
  textsChanged_ = deps_.texts.signalChanged().connect([this] { refresh(); });
  refresh();
  signal_clicked().connect([this] { showAppearanceSheet(*this, deps_); });
}

AppearanceMenuButton::~AppearanceMenuButton() { textsChanged_.disconnect(); }

void AppearanceMenuButton::refresh() {
  // An icon alone names nothing to a screen reader: the tooltip's text is the button's name too.
  set_tooltip_text(deps_.texts.text("appearance"));
  setAccessibleName(*this, deps_.texts.text("appearance"));
}

// The builder captures deps by value. That copies two references, so it depends on the store and
// the texts but not on the button or caller that opened the sheet.
std::shared_ptr<ModalRoute> showAppearanceSheet(Gtk::Widget& context, AppearanceDeps deps) {
  AppSheetOptions options;
  options.showDragHandle = true;
  return showAppSheet(
      context,
      [deps](ModalRoute& route) -> Gtk::Widget* {
        auto* scroller = Gtk::make_managed<FittingScroller>();
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_name("appearance-sheet");
        column->set_margin_start(24);
        column->set_margin_end(24);
        column->set_margin_top(8);
        column->set_margin_bottom(32);
        auto* clamp = Gtk::make_managed<MaxWidthBin>(560);
        auto* heading = Gtk::make_managed<Gtk::Label>(deps.texts.text("appearance"));
        heading->set_xalign(0);
        theme::applyTextStyle(*heading, theme::TextRole::headlineSmall);
        // The role lets a screen reader announce and reach the label as a heading instead of plain
        // text.
        if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(heading->gobj()))) atk_object_set_role(acc, ATK_ROLE_HEADING);
        column->pack_start(*heading, Gtk::PACK_SHRINK);
        auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        tiles->set_margin_top(24);
        tiles->pack_start(*Gtk::make_managed<LanguageSettingsTile>(deps), Gtk::PACK_SHRINK);
        tiles->pack_start(*Gtk::make_managed<ThemeSettingsTile>(deps), Gtk::PACK_SHRINK);
        tiles->pack_start(*Gtk::make_managed<HighContrastSettingsTile>(deps), Gtk::PACK_SHRINK);
        tiles->pack_start(*Gtk::make_managed<PureBlackSettingsTile>(deps), Gtk::PACK_SHRINK);
        column->pack_start(*tiles, Gtk::PACK_SHRINK);
        auto* close = Gtk::make_managed<Gtk::Button>(deps.texts.text("close"));
        close->set_name("appearance-sheet-close");
        close->get_style_context()->add_class("tonal");
        close->set_margin_top(28);
        // The button holds the route weakly, so its handler does not keep the route alive, and a
        // click after the route is gone does nothing. shared_from_this needs the route to be owned
        // by a shared_ptr already.
        std::weak_ptr<ModalRoute> weak = route.shared_from_this();
        close->signal_clicked().connect([weak] {
          if (auto r = weak.lock()) r->close();
        });
        column->pack_start(*close, Gtk::PACK_SHRINK);
        // A language chosen in the sheet reaches its own heading and button at once.
        const TextLookup* texts = &deps.texts;
        // Tracking the column drops the slot when the column is destroyed. The heading and the
        // button are its children, so their raw pointers are not used after that. The tiles
        // refresh themselves and need no mention here.
        texts->signalChanged().connect(sigc::track_obj(
            [texts, heading, close] {
              heading->set_text(texts->text("appearance"));
              close->set_label(texts->text("close"));
            },
            *column));
        clamp->add(*column);
        scroller->add(*clamp);
        return scroller;
      },
      options);
}

}  // namespace corvanta::widgets
