/*
 * Shows connection and service warnings as coloured strips, and ties controls to the network
 * status. OfflineBanner keeps one strip for its whole life and refresh replaces the text lines in
 * it, taking them from lines(), where an empty list means hidden. ServiceBanner instead discards
 * its strips and builds them anew in rebuild whenever its source signals a change. Both also redo
 * their texts when the language changes, since the strings are fixed into the labels when those
 * are made.
 */
#include "app/widgets/banners.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/network/device_link.h"
#include "core/network/network_providers.h"
#include "core/widgets/watch_binding.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::widgets {

namespace {

bool isOffline(state::ProviderContainer& container) {
  return container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

// A row on the warning container colour.
class WarningStrip : public Gtk::Box {
 public:
  WarningStrip() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    setSourceArgb(cr, theme::tokensFor(*this).warningContainer());
    // Fills the whole clip, so it has to come before the base class draws the children, or it
    // would cover the icon and texts.
    cr->paint();
    return Gtk::Box::on_draw(cr);
  }
};

Gtk::Image* warningIcon(const char* name) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  icon->get_style_context()->add_class("fg-warning");
  // Keeps the icon beside the first line when the text next to it wraps or has several lines.
  icon->set_valign(Gtk::ALIGN_START);
  return icon;
}

Gtk::Label* textLine(const std::string& text, theme::TextRole role, const char* colourClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  theme::applyTextStyle(*label, role);
  label->get_style_context()->add_class(colourClass);
  label->set_xalign(0);
  label->set_line_wrap(true);
  return label;
}

}  // namespace

// ---- the offline rule ----

std::optional<std::string> offlineActionHint(state::ProviderContainer& container, const Gtk::Widget& widget) {
  if (!isOffline(container)) return std::nullopt;
  return localizationsFor(widget).offlineActionUnavailable();
}

void offlineTooltip(state::ProviderContainer& container, Gtk::Widget& child) {
  bindWatch(child, container, network::networkStatusControllerProvider,
            [&child, &container](const network::NetworkStatus&) {
              auto hint = offlineActionHint(container, child);
              if (hint) {
                child.set_tooltip_text(*hint);
              } else {
                // Turns the tooltip off altogether, so a control bound here can't keep a tooltip
                // text of its own.
                child.set_has_tooltip(false);
              }
            });
}

std::function<void()> whenOnline(state::ProviderContainer& container, std::function<void()> action) {
  // Decided once, at this call: the returned action doesn't check again, so a caller has to ask
  // anew when the status changes. The empty function tests false, which lets the caller tell that
  // there is nothing to run.
  if (isOffline(container)) return {};
  return action;
}

void bindOnlineOnly(state::ProviderContainer& container, Gtk::Widget& control) {
  offlineTooltip(container, control);
  bindWatch(control, container, network::networkStatusControllerProvider,
            [&control](const network::NetworkStatus& status) {
              control.set_sensitive(status != network::NetworkStatus::offline);
            });
}

// ---- OfflineBanner ----

OfflineBanner::OfflineBanner(state::ProviderContainer& container, std::string userId, OfflineSnapshotSource* snapshots)
    : container_(container),
      userId_(std::move(userId)),
      snapshots_(snapshots),
      strip_(Gtk::make_managed<WarningStrip>()),
      texts_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2)) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  strip_->set_margin_start(0);
  texts_->set_margin_top(8);
  texts_->set_margin_bottom(8);
  texts_->set_margin_end(16);
  auto* icon = warningIcon("network-offline-symbolic");
  icon->set_margin_start(16);
  icon->set_margin_top(8);
  strip_->pack_start(*icon, false, false);
  strip_->pack_start(*texts_, true, true);
  setLiveRegion(*strip_);
  add(*strip_);
  strip_->show_all();
  bindWatch(*this, container_, network::networkStatusControllerProvider,
            [this](const network::NetworkStatus&) { refresh(); });
  // The first line depends on the link as well as the status, so losing the link while already
  // offline has to swap the text.
  bindWatch(*this, container_, network::deviceHasLinkProvider, [this](const std::optional<bool>&) { refresh(); });
  // The connection ends with the banner, as widgets are trackable by sigc. The source is also
  // called from lines(), so it must outlive the banner; null is allowed and leaves only the
  // connection line.
  if (snapshots_) snapshots_->signalChanged().connect(sigc::mem_fun(*this, &OfflineBanner::refresh));
  onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { refresh(); });
}

std::vector<std::string> OfflineBanner::lines() const {
  std::vector<std::string> out;
  if (!isOffline(container_)) return out;
  const l10n::AppLocalizations& texts = localizationsFor(*this);
  std::optional<bool> linked = container_.read(network::deviceHasLinkProvider);
  // An unknown link counts as a link: the service is the likelier culprit.
  out.push_back(linked.value_or(true) ? texts.serverUnreachable() : texts.offlineSnapshotAvailable());
  OfflineSnapshotInfo info = snapshots_ ? snapshots_->snapshotInfo(userId_) : OfflineSnapshotInfo{};
  if (info.cachedAt) {
    l10n::CatalogueTexts relative(texts);
    auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(info.cachedAt->instant());
    // The age is worked out at this call; the label on screen keeps it until the next refresh.
    out.push_back(texts.offlineLastSaved(
        localization::formatRelativeTimestamp(relative, texts.localeName(), when, async::currentClock().now())));
  }
  if (info.cacheTruncated) out.push_back(texts.offlineCacheTruncated(kStoredLibraryLimit));
  return out;
}

void OfflineBanner::refresh() {
  std::vector<std::string> shown = lines();
  // Set before the reveal below, because the revealer uses the duration it has when a transition
  // starts; 0 makes it jump.
  set_transition_duration(theme::animationsEnabled() ? 200 : 0);
  discardChildren(*texts_);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Only the connection line gets the larger, primary style: offline with a saved and truncated
    // library gives three lines, one in bodyMedium and two in bodySmall.
    bool first = i == 0;
    auto* line = textLine(shown[i], first ? theme::TextRole::bodyMedium : theme::TextRole::bodySmall,
                          first ? "fg-textPrimary" : "fg-textSecondary");
    texts_->pack_start(*line, false, false);
  }
  texts_->show_all();
  // The strip is a plain box without a text of its own, so the lines are joined by newlines into
  // its accessible name.
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(strip_->gobj()))) {
    std::string name;
    for (const auto& s : shown) name += (name.empty() ? "" : "\n") + s;
    atk_object_set_name(acc, name.c_str());
  }
  set_reveal_child(!shown.empty());
}

// ---- ServiceBanner ----

ServiceBanner::ServiceBanner(ServiceNoticesSource& source) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), source_(source) {
  set_no_show_all(true);  // shown only while it has strips
  source_.signalChanged().connect(sigc::mem_fun(*this, &ServiceBanner::rebuild));
  onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { rebuild(); });
}

Gtk::Widget* ServiceBanner::dismissButton(int strip) const {
  return strip >= 0 && strip < static_cast<int>(dismissButtons_.size()) ? dismissButtons_[strip] : nullptr;
}

void ServiceBanner::rebuild() {
  // A strip closed from the keyboard takes the focus with it: it goes to the control now in its
  // place (the next strip's close), else to the next one after the banner.
  Gtk::Widget* around = get_parent() ? get_parent() : this;
  // Must be taken before the strips are discarded, while the focused button still exists. It is
  // sought under the parent so that the focus can move past the banner when its last strip goes.
  const FocusPlace focus = FocusPlace::under(*around, keyboardFocusIn(*this));
  for (Gtk::Widget* strip : strips_) discardChild(*this, *strip);
  strips_.clear();
  dismissButtons_.clear();
  const l10n::AppLocalizations& texts = localizationsFor(*this);
  auto addStrip = [&](const std::string& title, const std::string& message,
                      std::optional<std::string> dismissId) {
    auto* strip = Gtk::make_managed<WarningStrip>();
    auto* icon = warningIcon("dialog-warning-symbolic");
    icon->set_margin_start(16);
    icon->set_margin_top(8);
    strip->pack_start(*icon, false, false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    column->set_margin_top(8);
    column->set_margin_bottom(8);
    if (!title.empty()) {
      auto* heading = textLine(title, theme::TextRole::bodyMedium, "fg-textPrimary");
      // The weight is added to the attributes the label already has; setting a new list would drop
      // them.
      auto attrs = heading->get_attributes();
      auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(600));
      attrs.insert(weight);
      heading->set_attributes(attrs);
      column->pack_start(*heading, false, false);
    }
    column->pack_start(*textLine(message, theme::TextRole::bodyMedium, "fg-textSecondary"), false, false);
    strip->pack_start(*column, true, true);
    Gtk::Widget* dismiss = nullptr;
    if (dismissId) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
      button->set_relief(Gtk::RELIEF_NONE);
      button->set_tooltip_text(texts.close());
      // An icon alone names nothing for a screen reader; the strips are built again in a new language.
      setAccessibleName(*button, texts.close());
      button->set_valign(Gtk::ALIGN_CENTER);
      button->set_margin_end(8);
      // The handler runs long after addStrip has returned, so it holds its own copy of the id. A
      // click only tells the source; the strip goes when the source signals a change and rebuild
      // no longer finds the notice.
      std::string id = *dismissId;
      button->signal_clicked().connect([this, id] { source_.dismissBroadcast(id); });
      strip->pack_end(*button, false, false);
      dismiss = button;
    } else {
      // Stands in for the end margin the close button would have brought.
      column->set_margin_end(8);
    }
    setLiveRegion(*strip);
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(strip->gobj()))) {
      std::string name = title.empty() ? message : title + "\n" + message;
      atk_object_set_name(acc, name.c_str());
    }
    pack_start(*strip, false, false);
    strip->show_all();
    strips_.push_back(strip);
    // Pushed even when null, so that both vectors share one index and dismissButton(i) belongs to
    // strip i.
    dismissButtons_.push_back(dismiss);
  };
  // Known issues come first, with neither heading nor close button. With two issues and one
  // notice, dismissButton(0) and dismissButton(1) are null and dismissButton(2) is the notice's
  // button.
  for (const std::string& issue : source_.knownIssues()) addStrip({}, issue, std::nullopt);
  for (const ServiceBannerNotice& notice : source_.banners()) {
    // A notice is dismissed by its broadcast id if it has one, else by its own id, so each notice
    // strip gets a close button.
    addStrip(notice.title, notice.body, notice.broadcastId.value_or(notice.id));
  }
  set_visible(!strips_.empty());
  // Focus moves only if it was in the banner before and the rebuild lost it, so a change of
  // notices doesn't pull it away from elsewhere. This comes last because the new place is looked
  // for among the widgets as they now stand.
  if (!focus.empty() && keyboardFocusLost(*this)) focus.focusUnder(*around);
}

}  // namespace corvanta::widgets
