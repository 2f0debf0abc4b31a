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

constexpr const char* kSeekAccessibleKey = "corvanta-seek-accessible";
constexpr double kStepSeconds = 5;

std::int64_t wholeSeconds(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

double seconds(std::chrono::microseconds time) { return std::chrono::duration<double>(time).count(); }

const SeekAccessible* seekOf(AtkValue* value) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(value));
  return widget ? static_cast<const SeekAccessible*>(g_object_get_data(G_OBJECT(widget), kSeekAccessibleKey)) : nullptr;
}

void seekValue(AtkValue* value, double at) {
  if (const SeekAccessible* seek = seekOf(value); seek && std::isfinite(at))
    seek->seek(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(at)));
}

void doubleValue(GValue* out, double number) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number);
}

void seekValueInterfaceInit(gpointer data, gpointer) {
  auto* iface = static_cast<AtkValueIface*>(data);
  iface->get_current_value = [](AtkValue* value, GValue* out) {
    const SeekAccessible* seek = seekOf(value);
    doubleValue(out, seek ? seconds(seek->position()) : 0);
  };
  iface->get_maximum_value = [](AtkValue* value, GValue* out) {
    const SeekAccessible* seek = seekOf(value);
    doubleValue(out, seek ? seconds(seek->duration()) : 0);
  };
  iface->get_minimum_value = [](AtkValue*, GValue* out) { doubleValue(out, 0); };
  iface->get_minimum_increment = [](AtkValue*, GValue* out) { doubleValue(out, kStepSeconds); };
  iface->set_current_value = [](AtkValue* value, const GValue* in) -> gboolean {
    GValue number = G_VALUE_INIT;
    g_value_init(&number, G_TYPE_DOUBLE);
    const bool read = g_value_transform(in, &number);
    if (read) seekValue(value, g_value_get_double(&number));
    g_value_unset(&number);
    return read && seekOf(value) != nullptr;
  };
  iface->get_value_and_text = [](AtkValue* value, gdouble* current, gchar** text) {
    const SeekAccessible* seek = seekOf(value);
    if (current) *current = seek ? seconds(seek->position()) : 0;
    if (text) *text = seek ? g_strdup(seek->valueText().c_str()) : nullptr;
  };
  iface->get_range = [](AtkValue* value) -> AtkRange* {
    const SeekAccessible* seek = seekOf(value);
    return atk_range_new(0, seek ? seconds(seek->duration()) : 0, nullptr);
  };
  iface->get_increment = [](AtkValue*) -> gdouble { return kStepSeconds; };
  iface->set_value = [](AtkValue* value, gdouble at) { seekValue(value, at); };
}

GType seekAccessibleType() {
  static const GType type = widgets::accessibleTypeWithInterface(GTK_TYPE_WIDGET_ACCESSIBLE, "CorvantaSeekAccessible",
                                                                 ATK_TYPE_VALUE, seekValueInterfaceInit);
  return type;
}

}  // namespace

SeekAccessible::SeekAccessible(Gtk::Widget& widget, std::function<void(Duration)> seek)
    : widget_(widget), seek_(std::move(seek)) {
  g_object_set_data(G_OBJECT(widget_.gobj()), kSeekAccessibleKey, this);
}

SeekAccessible::~SeekAccessible() {
  if (widget_.gobj()) g_object_set_data(G_OBJECT(widget_.gobj()), kSeekAccessibleKey, nullptr);
}

Glib::RefPtr<Atk::Object> SeekAccessible::get() {
  return accessible_.get([this] {
    auto* accessible = ATK_OBJECT(g_object_new(seekAccessibleType(), "widget", widget_.gobj(), nullptr));
    atk_object_initialize(accessible, widget_.gobj());
    atk_object_set_role(accessible, ATK_ROLE_SLIDER);
    return accessible;
  });
}

void SeekAccessible::setTimes(Duration position, Duration duration) {
  position_ = position;
  duration_ = duration;
  if (wholeSeconds(position) != announcedSecond_ || wholeSeconds(duration) != announcedDuration_) announce();
}

std::string SeekAccessible::valueText() const {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(widget_);
  return texts.playbackPositionValue(playbackTimeText(position_, texts.localeName()),
                                     playbackTimeText(duration_, texts.localeName()));
}

void SeekAccessible::seek(Duration at) const {
  if (seek_) seek_(at);
}

void SeekAccessible::announce() {
  announcedSecond_ = wholeSeconds(position_);
  announcedDuration_ = wholeSeconds(duration_);
  const l10n::AppLocalizations& texts = widgets::localizationsFor(widget_);
  widgets::setAccessibleName(widget_, texts.playbackPosition());
  if (auto atk = widget_.get_accessible()) {
    atk_object_set_description(atk->gobj(), valueText().c_str());
    g_object_notify(G_OBJECT(atk->gobj()), "accessible-value");
  }
}

}  // namespace corvanta::playback
