/*
 * Gives a widget an ATK slider whose value is the playback time in seconds. The AtkValue functions
 * look up callbacks bound to the widget, through which a read reaches the stored times and a write
 * reaches the seek function. setTimes supplies those times and decides when a change is announced.
 * The ATK object is reference-counted and can outlive its SeekAccessible, so the destructor has to
 * cut the callbacks.
 */
#include "features/playback/presentation/seek_accessible.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtkmm/widget.h>

#include <cmath>

#include "app/widgets/localizations.h"
#include "features/playback/presentation/playback_time_text.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr double kStepSeconds = 5;

// Cuts off the fraction, so 31.9 s counts as 31. setTimes compares these numbers to tell whether a
// reader would notice a change.
std::int64_t wholeSeconds(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

// Keeps the fraction: 1,500,000 microseconds become 1.5.
double seconds(std::chrono::microseconds time) { return std::chrono::duration<double>(time).count(); }

// The slider's value as its widget's callbacks give it, while the widget lives.
std::function<double()> numberOf(AtkValue* value, std::function<double()> widgets::AccessibleValue::*which) {
  // The member pointer selects the callback, so the current value and the maximum share one
  // lookup.
  return widgets::whileWidgetLives(value, [which](widgets::WidgetCallbacks& c) { return c.value.*which; });
}

double readNumber(AtkValue* value, std::function<double()> widgets::AccessibleValue::*which) {
  const auto number = numberOf(value, which);
  // Without a callback the answer is 0, which keeps the range valid as 0 to 0.
  return number ? number() : 0;
}

// Answers whether it reached the widget.
bool seekValue(AtkValue* value, double at) {
  const auto set = widgets::whileWidgetLives(value, [](widgets::WidgetCallbacks& c) { return c.value.set; });
  if (!set) return false;
  // NaN and infinity have no defined conversion to a count of microseconds, so they are dropped
  // here, though the call still reports that it reached the widget.
  if (std::isfinite(at)) set(at);
  return true;
}

void doubleValue(GValue* out, double number) {
  // g_value_init needs a zeroed GValue, so out must arrive unset.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number);
}

void seekValueInterfaceInit(gpointer data, gpointer) {
  // AtkValue has an older set of calls that pass GValues and a newer one with plain doubles and a
  // text. Both are filled in from the same callbacks, so a reader gets the same numbers from
  // either.
  auto* iface = static_cast<AtkValueIface*>(data);
  iface->get_current_value = [](AtkValue* value, GValue* out) {
    doubleValue(out, readNumber(value, &widgets::AccessibleValue::current));
  };
  iface->get_maximum_value = [](AtkValue* value, GValue* out) {
    doubleValue(out, readNumber(value, &widgets::AccessibleValue::maximum));
  };
  iface->get_minimum_value = [](AtkValue*, GValue* out) { doubleValue(out, 0); };
  iface->get_minimum_increment = [](AtkValue*, GValue* out) { doubleValue(out, kStepSeconds); };
  iface->set_current_value = [](AtkValue* value, const GValue* in) -> gboolean {
    GValue number = G_VALUE_INIT;
    g_value_init(&number, G_TYPE_DOUBLE);
    // The caller may send an integer or a float, which is converted to double. A type with no such
    // conversion makes this false, and then nothing seeks and the answer is FALSE.
    const bool converted = g_value_transform(in, &number);
    const bool reached = converted && seekValue(value, g_value_get_double(&number));
    g_value_unset(&number);
    return reached;
  };
  iface->get_value_and_text = [](AtkValue* value, gdouble* current, gchar** text) {
    // Either out parameter may be null. The text is a g_strdup copy that the caller frees.
    if (current) *current = readNumber(value, &widgets::AccessibleValue::current);
    if (!text) return;
    const auto said = widgets::whileWidgetLives(value, [](widgets::WidgetCallbacks& c) { return c.value.text; });
    *text = said ? g_strdup(said().c_str()) : nullptr;
  };
  iface->get_range = [](AtkValue* value) -> AtkRange* {
    // The caller owns the new range; an item of 3:00 gives 0 to 180.
    return atk_range_new(0, readNumber(value, &widgets::AccessibleValue::maximum), nullptr);
  };
  iface->get_increment = [](AtkValue*) -> gdouble { return kStepSeconds; };
  iface->set_value = [](AtkValue* value, gdouble at) { seekValue(value, at); };
}

GType seekAccessibleType() {
  // Static because a GObject type name can be registered just once in a process.
  static const GType type = widgets::accessibleTypeWithInterface(GTK_TYPE_WIDGET_ACCESSIBLE, "CorvantaSeekAccessible",
                                                                 ATK_TYPE_VALUE, seekValueInterfaceInit);
  return type;
}

}  // namespace

SeekAccessible::SeekAccessible(Gtk::Widget& widget, std::function<void(Duration)> seek)
    : widget_(widget), seek_(std::move(seek)) {}

SeekAccessible::~SeekAccessible() {
  // Its callbacks read this object: they go before any of it does.
  if (AtkObject* made = accessible_.made())
    if (auto callbacks = widgets::widgetCallbacksOf(made)) callbacks->forget();
}

Glib::RefPtr<Atk::Object> SeekAccessible::get() {
  return accessible_.get([this] {
    auto* accessible = ATK_OBJECT(g_object_new(seekAccessibleType(), "widget", widget_.gobj(), nullptr));
    atk_object_initialize(accessible, widget_.gobj());
    atk_object_set_role(accessible, ATK_ROLE_SLIDER);
    // Given by position as current, maximum, text and set. The first two have the same type, so
    // swapping them would still compile. They capture this, which is what the destructor's forget
    // call guards.
    widgets::bindWidgetCallbacks(accessible, widget_.gobj()).value = {
        [this] { return seconds(position_); },
        [this] { return seconds(duration_); },
        [this] { return valueText(); },
        [this](double at) { seek(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(at))); },
    };
    return accessible;
  });
}

void SeekAccessible::setTimes(Duration position, Duration duration) {
  position_ = position;
  duration_ = duration;
  // The times are stored on every call, so a direct read is up to date even when nothing is
  // announced. Moving from 31.2 s to 31.8 s stays silent and reaching 32.0 s announces. The
  // announced values start at -1, so the first call with ordinary times announces too.
  if (wholeSeconds(position) != announcedSecond_ || wholeSeconds(duration) != announcedDuration_) announce();
}

std::string SeekAccessible::valueText() const {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(widget_);
  return texts.playbackPositionValue(playbackTimeText(position_, texts.localeName()),
                                     playbackTimeText(duration_, texts.localeName()));
}

void SeekAccessible::seek(Duration at) const {
  // Calling an empty std::function would throw, so a control without a seek function ignores the
  // request.
  if (seek_) seek_(at);
}

void SeekAccessible::announce() {
  // Recorded here and not in setTimes, so that a direct call also counts as the last announcement.
  announcedSecond_ = wholeSeconds(position_);
  announcedDuration_ = wholeSeconds(duration_);
  const l10n::AppLocalizations& texts = widgets::localizationsFor(widget_);
  widgets::setAccessibleName(widget_, texts.playbackPosition());
  if (auto atk = widget_.get_accessible()) {
    atk_object_set_description(atk->gobj(), valueText().c_str());
    // Writes no property: it emits the change signal, on which listeners read the value again
    // through AtkValue.
    g_object_notify(G_OBJECT(atk->gobj()), "accessible-value");
  }
}

}  // namespace corvanta::playback
