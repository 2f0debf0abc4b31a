/*
 * Builds the widgets of the Home shelf settings: a header with the count of enabled shelves and a
 * switch for unknown audio, one row per shelf, and the loading and centered states. The widgets
 * store no settings; a change goes out through a callback, and a row keeps the values it was built
 * with. Switches report through their active property, with a guard that drops changes equal to
 * the known value. Widgets that use the shared style sheet must call styleTree once their children
 * are in place. Layout changes found during size allocation are put off to an idle callback.
 */
#include "features/home/presentation/shelf_customization_rows.h"

#include <atk/atk.h>
#include <glibmm/main.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/switch.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/tween.h"
#include "core/localization/text_direction.h"
#include "l10n/app_localizations.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::home {

namespace {

// The enabled bar sits at the row's start edge, and border-radius names physical corners, so
// right-to-left text needs its own rule to round the right side instead of the left.
constexpr const char* kCustomizationCss = R"(
.shelf-custom-row { border-radius: 16px; transition: background-color 180ms cubic-bezier(0.33, 1, 0.68, 1),
  box-shadow 180ms cubic-bezier(0.33, 1, 0.68, 1); }
.shelf-custom-row.hovered { box-shadow: 0 4px 12px alpha(currentColor, 0.12); }
.shelf-custom-bar { min-width: 4px; border-radius: 16px 0 0 16px; }
.shelf-custom-bar:dir(rtl) { border-radius: 0 16px 16px 0; }
.shelf-summary { border-radius: 16px; padding: 12px 16px; }
.shelf-unknown-audio { border-radius: 16px; }
.shelf-summary progressbar trough, .shelf-summary progressbar progress { min-height: 4px; border-radius: 2px; }
)";

// The sheet is parsed on the first call and shared by all later ones. One step above application
// priority lets its rules win over equal properties in the application's own style sheet.
void applyCustomizationStyle(Gtk::Widget& widget) {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (!provider) {
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kCustomizationCss);
  }
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// In GTK 3 a provider added to a style context covers that widget alone, not its children, so each
// widget of the tree needs it. Children added after this call are not covered.
void styleTree(Gtk::Widget& widget) {
  applyCustomizationStyle(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) styleTree(*child);
  }
}

// GTK honours the line limit only for a label that both wraps and ellipsizes. The one-character
// maximum keeps the natural width small, so a long text takes the width its parent gives it
// instead of asking for a wide row.
Gtk::Label* lineLimitedLabel(theme::TextRole role, int lines, const std::string& name) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_lines(lines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(1);
  return label;
}

Gtk::Image* symbolicIcon(const std::string& name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  return image;
}

// The 20 pixel icon sits in a button of at least 48 by 48, which leaves a target large enough for
// touch.
Gtk::Button* rowIconButton(const std::string& name, const std::string& icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_image(*symbolicIcon(icon, 20));
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("icon");
  button->set_size_request(48, 48);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace

// Large text counts like a narrow list. The limit lies at a scale of 1.3125: 1.3 gives 20.8 and
// stays wide, 1.35 gives 21.6 and is compact. A width of exactly 640 is still wide.
bool shelfRowsCompact(int listWidth, double textScale) { return listWidth < 640 || 16.0 * textScale > 21.0; }

// ---- EnabledShelfSummary ----

EnabledShelfSummary::EnabledShelfSummary(std::int64_t enabled, std::int64_t maximum)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), enabled_(enabled), maximum_(maximum) {
  set_name("shelf-enabled-summary");
  get_style_context()->add_class("shelf-summary");
  get_style_context()->add_class("bg-surface1");
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = symbolicIcon("view-list-symbolic", 22);
  icon->get_style_context()->add_class("fg-accent");
  line->pack_start(*icon, false, false);
  text_ = lineLimitedLabel(theme::TextRole::titleSmall, 2, "shelf-enabled-count");
  // The outgoing text lies over the new one while they cross-fade; it takes no room of its own.
  outgoing_ = lineLimitedLabel(theme::TextRole::titleSmall, 2, "shelf-enabled-count-outgoing");
  // Keeps the show_all at the end of the constructor from revealing this label; update shows it
  // for the length of a fade.
  outgoing_->set_no_show_all(true);
  auto* texts = Gtk::make_managed<Gtk::Overlay>();
  texts->add(*text_);
  texts->add_overlay(*outgoing_);
  texts->set_overlay_pass_through(*outgoing_, true);
  line->pack_start(*texts, true, true);
  pack_start(*line, false, false);
  bar_ = Gtk::make_managed<Gtk::ProgressBar>();
  bar_->set_name("shelf-enabled-bar");
  bar_->get_style_context()->add_class("accent");
  pack_start(*bar_, false, false);
  widgets::setAccessibleRole(*this, ATK_ROLE_PANEL);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  // The members already hold these values, so update sees no change: it sets the text and the bar
  // at once, without a fade.
  update(enabled, maximum);
  show_all();
  styleTree(*this);
}

// Stays within 0 and 1 for any counts: 3 of 10 gives 0.3, 12 of 10 gives 1, and a maximum of 0 or
// less gives 0 instead of a division by zero.
double EnabledShelfSummary::fraction() const {
  if (maximum_ <= 0) return 0;
  return std::clamp(static_cast<double>(enabled_) / static_cast<double>(maximum_), 0.0, 1.0);
}

// The old text and the bar's position must be read before applyTexts and the bar change them. The
// start is what the bar shows now, not the old fraction: if a change from 0.3 to 0.4 is overtaken
// at 0.35, the next one starts from 0.35 and the bar does not jump.
void EnabledShelfSummary::update(std::int64_t enabled, std::int64_t maximum) {
  const bool changed = enabled != enabled_ || maximum != maximum_;
  const std::string before = text_->get_text();
  const double from = bar_->get_fraction();
  enabled_ = enabled;
  maximum_ = maximum;
  applyTexts();
  const double to = fraction();
  // With equal counts, as after a language change, or with no earlier text, there is nothing to
  // fade from.
  if (!changed || before.empty()) {
    bar_->set_fraction(to);
    return;
  }
  outgoing_->set_text(before);
  outgoing_->show();
  // The tween applies its end at once when animations are off or the panel is not on screen.
  change_ = std::make_unique<widgets::Tween>(
      *this, std::chrono::milliseconds(220), widgets::Curve::linear,
      [this, from, to](double t) {
        // The tween itself runs linearly because the two texts follow different curves. The bar
        // shares the incoming text's curve: from 0.3 to 0.4, a value of 0.5 puts it at 0.35.
        const double in = widgets::curveAt(widgets::Curve::easeOutCubic, t);
        text_->set_opacity(in);
        outgoing_->set_opacity(1.0 - widgets::curveAt(widgets::Curve::easeInCubic, t));
        bar_->set_fraction(from + (to - from) * in);
      },
      [this] {
        // Hiding the old text matters as much as fading it, since it still lies over the new one.
        outgoing_->hide();
        text_->set_opacity(1.0);
      });
}

EnabledShelfSummary::~EnabledShelfSummary() = default;

// The panel's accessible name is the same sentence as the visible count, so both must be renewed
// together whenever the counts or the language change.
void EnabledShelfSummary::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::string label = texts.shelfEnabledCount(enabled_, maximum_);
  text_->set_text(label);
  widgets::setAccessibleName(*this, label);
}

// ---- UnknownAudioToggle ----

UnknownAudioToggle::UnknownAudioToggle(bool value, std::function<void(bool)> onChanged)
    : value_(value), onChanged_(std::move(onChanged)) {
  set_name("show-unknown-audio-panel");
  // An event box paints its CSS background only with a visible window. It takes no focus itself;
  // the keyboard reaches the switch inside it.
  set_visible_window(true);
  set_can_focus(false);
  get_style_context()->add_class("shelf-unknown-audio");
  get_style_context()->add_class("bg-surface1");
  line_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // An event box takes no CSS padding.
  line_->set_margin_top(12);
  line_->set_margin_bottom(12);
  line_->set_margin_start(16);
  line_->set_margin_end(16);
  auto* icon = symbolicIcon("multimedia-volume-control-symbolic", 22);
  icon->get_style_context()->add_class("fg-accent");
  icon_ = icon;
  copy_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  title_ = lineLimitedLabel(theme::TextRole::titleSmall, 2, "show-unknown-audio-title");
  description_ = lineLimitedLabel(theme::TextRole::bodySmall, 4, "show-unknown-audio-description");
  description_->get_style_context()->add_class("fg-textSecondary");
  copy_->pack_start(*title_, false, false);
  copy_->pack_start(*description_, false, false);
  switch_ = Gtk::make_managed<widgets::ToggleSwitch>();
  switch_->set_name("show-unknown-audio-switch");
  switch_->set_active(value_);
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // The one place where value_ changes, whether the switch was used directly or through activate.
  // The guard ignores a notification that brings no new value, and value_ is stored before the
  // callback so that the callback finds the toggle up to date.
  switch_->property_active().signal_changed().connect([this] {
    if (switch_->get_active() == value_) return;
    value_ = switch_->get_active();
    if (onChanged_) onChanged_(value_);
  });
  add(*line_);
  // No width is known before the first allocation, so the first layout goes by the text scale
  // alone; the allocation handler below corrects it.
  layOut(16.0 * theme::textScaleFactor() > 21.0);
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->signal_released().connect([this](int, double, double) { activate(); });
  // Stacks below 360 pixels (359 stacks, 360 does not) or with large text. Repacking children
  // inside their own allocation would disturb the layout pass under way, so it waits for idle
  // time, and track_obj drops the call if the panel is destroyed first. The comparison with
  // stacked_ stops the new layout's allocation from asking for yet another one.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const bool stacked = allocation.get_width() < 360 || 16.0 * theme::textScaleFactor() > 21.0;
    if (stacked == stacked_) return;
    Glib::signal_idle().connect_once(sigc::track_obj([this, stacked] { layOut(stacked); }, *this));
  });
  widgets::setAccessibleRole(*switch_, ATK_ROLE_TOGGLE_BUTTON);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  show_all();
  styleTree(*this);
}

// value_ is left alone here: if it were set first, the switch's handler would find both equal and
// onChanged_ would not run.
void UnknownAudioToggle::activate() {
  // The switch reports the new value through its own signal.
  switch_->set_active(!value_);
}

// Empties the line and packs it anew for the wanted form. The stacked form leaves out the icon and
// puts the switch on its own row under the texts.
void UnknownAudioToggle::layOut(bool stacked) {
  stacked_ = stacked;
  for (auto* child : line_->get_children()) line_->remove(*child);
  if (auto* parent = switch_->get_parent(); parent && parent != line_) parent->remove(*switch_);
  if (auto* parent = copy_->get_parent(); parent && parent != line_) parent->remove(*copy_);
  if (stacked) {
    line_->set_orientation(Gtk::ORIENTATION_VERTICAL);
    line_->pack_start(*copy_, false, false);
    switch_->set_halign(Gtk::ALIGN_END);
    line_->pack_start(*switch_, false, false);
  } else {
    line_->set_orientation(Gtk::ORIENTATION_HORIZONTAL);
    line_->pack_start(*icon_, false, false);
    line_->pack_start(*copy_, true, true);
    // Undoes the end alignment of the stacked form, since the same switch is used in both.
    switch_->set_halign(Gtk::ALIGN_FILL);
    line_->pack_start(*switch_, false, false);
  }
  line_->show_all();
}

// The switch carries both texts for screen readers, because the visible labels are separate
// widgets that focus does not reach.
void UnknownAudioToggle::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  title_->set_text(texts.showUnknownAudioOnHome());
  description_->set_text(texts.showUnknownAudioOnHomeDescription());
  widgets::setAccessibleName(*switch_, texts.showUnknownAudioOnHome());
  widgets::setAccessibleDescription(*switch_, texts.showUnknownAudioOnHomeDescription());
}

// ---- ShelfListHeader ----

ShelfListHeader::ShelfListHeader(std::int64_t enabled, std::int64_t maximum, bool showUnknownAudio,
                                 std::function<void(bool)> onToggle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), enabled_(enabled), maximum_(maximum) {
  set_name("shelf-list-header");
  title_ = lineLimitedLabel(theme::TextRole::headlineSmall, 2, "shelf-list-title");
  widgets::setAccessibleRole(*title_, ATK_ROLE_HEADING);
  subtitle_ = lineLimitedLabel(theme::TextRole::bodyMedium, 3, "shelf-list-subtitle");
  subtitle_->get_style_context()->add_class("fg-textSecondary");
  summary_ = Gtk::make_managed<EnabledShelfSummary>(enabled, maximum);
  note_ = widgets::noteLabel();
  note_->set_name("shelf-capacity-note");
  // The callback goes straight to the toggle; the header itself neither keeps it nor hears of a
  // change.
  toggle_ = Gtk::make_managed<UnknownAudioToggle>(showUnknownAudio, std::move(onToggle));
  pack_start(*title_, false, false);
  pack_start(*subtitle_, false, false);
  pack_start(*summary_, false, false);
  pack_start(*note_, false, false);
  pack_start(*toggle_, false, false);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  show_all();
}

void ShelfListHeader::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  title_->set_text(texts.manageShelves());
  subtitle_->set_text(texts.manageShelvesSubtitle());
  // With 9 of 10 enabled the note explains the capacity; from 10 of 10 on it says that the limit
  // is reached.
  note_->set_text(enabled_ < maximum_ ? texts.shelfCapacityExplanation() : texts.shelfEnabledLimit(maximum_));
}

// ---- ShelfCustomizationRow ----

ShelfCustomizationRow::ShelfCustomizationRow(Values values) : values_(std::move(values)) {
  set_name("home-shelf-row-" + values_.shelf.key);
  set_visible_window(true);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  auto style = get_style_context();
  style->add_class("shelf-custom-row");
  // The resting background tells shelves on from shelves off. setHovered takes away and restores
  // this same class, so the two choices must stay alike.
  style->add_class(values_.shelf.enabled ? "bg-surface1" : "bg-surface2");
  if (!values_.shelf.enabled) style->add_class("off");

  auto* ring = Gtk::make_managed<widgets::FocusRing>(16);
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  if (values_.shelf.enabled) {
    auto* bar = Gtk::make_managed<Gtk::Box>();
    bar->set_name("shelf-row-enabled-bar");
    bar->get_style_context()->add_class("shelf-custom-bar");
    bar->get_style_context()->add_class("bg-accent");
    outer->pack_start(*bar, false, false);
  }
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->set_margin_top(8);
  content->set_margin_bottom(8);
  content->set_margin_end(8);
  // A shelf that is off has no bar; its handle and texts still line up with those of the shelves on.
  if (!values_.shelf.enabled) content->set_margin_start(4);
  outer->pack_start(*content, true, true);
  ring->setChild(*outer);
  add(*ring);

  // The drag handle: the list starts a drag from it at once.
  handle_ = Gtk::make_managed<Gtk::EventBox>();
  handle_->set_name("shelf-row-drag-handle");
  handle_->set_visible_window(false);
  handle_->set_size_request(48, 48);
  auto* grip = symbolicIcon("list-drag-handle-symbolic", 24);
  grip->get_style_context()->add_class("fg-textMuted");
  handle_->add(*grip);
  handle_->signal_realize().connect([this] {
    if (auto window = handle_->get_window())
      window->set_cursor(Gdk::Cursor::create(get_display(), "grab"));
  });

  auto* copy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  copy->set_valign(Gtk::ALIGN_CENTER);
  title_ = lineLimitedLabel(theme::TextRole::titleSmall, 2, "shelf-row-title");
  copy->pack_start(*title_, false, false);
  // Without a subtitle no label is made and subtitle_ is not set. A compact row has less width for
  // the text, so it may take a third line.
  if (values_.subtitle) {
    subtitle_ = lineLimitedLabel(theme::TextRole::bodySmall, values_.compact ? 3 : 2, "shelf-row-subtitle");
    subtitle_->get_style_context()->add_class("fg-textSecondary");
    subtitle_->set_text(*values_.subtitle);
    copy->pack_start(*subtitle_, false, false);
  }

  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  controls->set_name("shelf-row-controls");
  // Rows without onEdit get no edit button at all, so the click handler needs no test of its own,
  // while applyTexts must check edit_.
  if (values_.onEdit) {
    edit_ = rowIconButton("shelf-row-edit", "corvanta-tune-symbolic");
    edit_->signal_clicked().connect([this] { values_.onEdit(); });
    controls->pack_start(*edit_, false, false);
  }
  up_ = rowIconButton("shelf-row-up", "go-up-symbolic");
  // The first row cannot go up and the last cannot go down; a lone row has both buttons off.
  // onMove takes true for up and false for down.
  up_->set_sensitive(!values_.first);
  up_->signal_clicked().connect([this] {
    if (values_.onMove) values_.onMove(true);
  });
  down_ = rowIconButton("shelf-row-down", "go-down-symbolic");
  down_->set_sensitive(!values_.last);
  down_->signal_clicked().connect([this] {
    if (values_.onMove) values_.onMove(false);
  });
  controls->pack_start(*up_, false, false);
  controls->pack_start(*down_, false, false);

  switch_ = Gtk::make_managed<widgets::ToggleSwitch>();
  switch_->set_name("home-shelf-" + values_.shelf.key + "-switch");
  switch_->set_active(values_.shelf.enabled);
  switch_->set_valign(Gtk::ALIGN_CENTER);
  switch_->set_margin_start(8);
  // values_ is not updated here, so the comparison is with the state the row was built with. On a
  // row built as enabled, switching off reports false, and putting the switch back on reports
  // nothing.
  switch_->property_active().signal_changed().connect([this] {
    if (switch_->get_active() == values_.shelf.enabled) return;
    if (values_.onVisibility) values_.onVisibility(switch_->get_active());
  });

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  line->pack_start(*handle_, false, false);
  line->pack_start(*copy, true, true);
  content->pack_start(*line, false, false);
  // In a compact row the buttons move to a second line at the end edge, which leaves the first
  // line's width to the title; the switch stays beside the title in both forms.
  if (values_.compact) {
    line->pack_start(*switch_, false, false);
    controls->set_halign(Gtk::ALIGN_END);
    content->pack_start(*controls, false, false);
  } else {
    line->pack_start(*controls, false, false);
    line->pack_start(*switch_, false, false);
  }

  signal_enter_notify_event().connect([this](GdkEventCrossing*) {
    setHovered(true);
    return false;
  });
  signal_leave_notify_event().connect([this](GdkEventCrossing* event) {
    // Moving onto a child with its own window, such as a button, also sends a leave event, marked
    // as inferior. The pointer is still within the row then, and dropping the highlight would make
    // it flicker.
    if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(false);
    return false;
  });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  show_all();
  styleTree(*this);
}

// Offers the moves as named actions to assistive tools, which cannot drag the handle. Names and
// actions are worked out when asked for, so the names follow the current language.
Glib::RefPtr<Atk::Object> ShelfCustomizationRow::get_accessible_vfunc() {
  return accessible_.get([this] {
    return widgets::createActionAccessible(
        *this, {[this] { return accessibleActionNames(); }, [this](int index) { return runAccessibleAction(index); }});
  });
}

// Swaps one background class for another instead of stacking them, so that the result does not
// depend on the order of rules in the style sheet. Repeated calls with the same state change
// nothing.
void ShelfCustomizationRow::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  auto style = get_style_context();
  const char* rest = values_.shelf.enabled ? "bg-surface1" : "bg-surface2";
  if (hovered) {
    style->remove_class(rest);
    style->add_class("bg-surface3");
    style->add_class("hovered");
  } else {
    style->remove_class("bg-surface3");
    style->remove_class("hovered");
    style->add_class(rest);
  }
}

// The position of a name is the index that runAccessibleAction receives, so both must leave out
// the same moves and keep the order up, then down.
std::vector<std::string> ShelfCustomizationRow::accessibleActionNames() const {
  const auto& texts = widgets::localizationsFor(*this);
  std::vector<std::string> names;
  if (!values_.first) names.push_back(texts.shelfMoveUp());
  if (!values_.last) names.push_back(texts.shelfMoveDown());
  return names;
}

// Indexes count only the moves on offer. In the first row the list is just down, so index 0 calls
// onMove(false) and index 1 returns false. A missing onMove also gives false.
bool ShelfCustomizationRow::runAccessibleAction(int index) {
  std::vector<bool> directions;
  if (!values_.first) directions.push_back(true);
  if (!values_.last) directions.push_back(false);
  if (index < 0 || index >= static_cast<int>(directions.size()) || !values_.onMove) return false;
  values_.onMove(directions[static_cast<std::size_t>(index)]);
  return true;
}

void ShelfCustomizationRow::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  // Only the drawn title is isolated; the accessible names below take the plain title, without
  // direction marks.
  title_->set_text(localization::bidiIsolate(values_.title));
  handle_->set_tooltip_text(texts.reorderHandle());
  if (edit_) edit_->set_tooltip_text(texts.startPickSuggestions());
  up_->set_tooltip_text(texts.shelfMoveUp());
  down_->set_tooltip_text(texts.shelfMoveDown());
  widgets::setAccessibleName(*up_, texts.shelfMoveUp());
  widgets::setAccessibleName(*down_, texts.shelfMoveDown());
  if (edit_) widgets::setAccessibleName(*edit_, texts.startPickSuggestions());
  widgets::setAccessibleName(*switch_, values_.title);
  widgets::setAccessibleName(*this, values_.title);
  // The line under the shelf's name is read after it.
  if (values_.subtitle) {
    widgets::setAccessibleDescription(*switch_, *values_.subtitle);
    widgets::setAccessibleDescription(*this, *values_.subtitle);
  }
}

// ---- ShelfCustomizationLoading ----

ShelfCustomizationLoading::ShelfCustomizationLoading() {
  set_name("shelf-customization-loading");
  // The column may not scroll sideways but scrolls down when needed: blocks of 564 in all, seven
  // gaps of 12 and the top margin of 16 ask for 664 pixels.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(16);
  auto fixed = [column](int width, int height) {
    auto* block = Gtk::make_managed<widgets::PulsePlaceholder>(width, height);
    block->set_halign(Gtk::ALIGN_START);
    column->pack_start(*block, false, false);
  };
  auto full = [column](int height) {
    column->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(std::nullopt, height, 16), false, false);
  };
  fixed(180, 28);
  fixed(320, 16);
  full(76);
  full(92);
  for (int i = 0; i < 4; ++i) full(88);
  add(*column);
  // The placeholders carry no text, so the column gets a name that can be announced while the page
  // loads, renewed on a language change.
  widgets::setLiveRegion(*column);
  widgets::onLocalizationChanged(*this, [column](const l10n::AppLocalizations& texts) {
    widgets::setAccessibleName(*column, texts.shelfLoading());
  });
  show_all();
}

// ---- CenteredState ----

CenteredState::CenteredState(Gtk::Widget& block) : frame_(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("shelf-centered-state");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  block.set_valign(Gtk::ALIGN_CENTER);
  block.set_halign(Gtk::ALIGN_CENTER);
  // Expanding without filling gives the block all the spare height but keeps its own size, so it
  // sits in the middle of the frame.
  frame_.pack_start(block, true, false);
  add(frame_);
  // Keeps the frame 48 pixels lower than the view, and never below 0: a height of 600 gives 552,
  // one of 30 gives 0. It is a minimum, so a taller block still grows past it and scrolls. The new
  // size is set at idle time, outside the running allocation, and only when it differs; otherwise
  // each allocation would ask for the next without end.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const int wanted = std::max(0, allocation.get_height() - 48);
    int current = 0;
    frame_.get_size_request(current, current);
    if (current == wanted) return;
    Glib::signal_idle().connect_once(sigc::track_obj([this, wanted] { frame_.set_size_request(-1, wanted); }, *this));
  });
  show_all();
}

}  // namespace corvanta::home
