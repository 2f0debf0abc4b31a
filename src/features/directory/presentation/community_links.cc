/*
 * Shows the official group and channel as tiles and keeps them in step with the interface
 * language. watch() subscribes to the provider for the current locale, and a change there leads to
 * render(), which reads the value again through officialPlacesOf() and rebuilds the tiles from
 * nothing. A click reports its event, then hands the link to a coroutine on the widget's task
 * scope.
 */
#include "features/directory/presentation/community_links.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/telegram/telegram_share.h"
#include "core/telemetry/telemetry_service.h"
#include "features/directory/application/directory_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::directory {

namespace {

// The link is taken by value because the coroutine may still be suspended after the click handler
// has returned. The container is only pointed to and has to outlive the task.
async::Task<void> openOfficialPlace(state::ProviderContainer* container, std::string link) {
  // Whether an application took the link makes no difference here.
  (void)co_await telegram::TelegramShare::open(container->read(telegram::externalLinkLauncherProvider),
                                                std::move(link));
}

// `event` serves twice, as the widget's name and as the product event, so renaming one renames the
// other. The click handler keeps references to the container and the scope, which must both exist
// for as long as the tile can be clicked.
Gtk::Widget* placeTile(state::ProviderContainer& container, async::TaskScope& tasks, const std::string& icon, const std::string& title,
                       const std::string& subtitle, const DirectoryEntry& entry, const std::string& event) {
  auto* tile = Gtk::make_managed<Gtk::Button>();
  tile->set_name(event);
  tile->get_style_context()->add_class("flat");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* leading = Gtk::make_managed<Gtk::Image>();
  leading->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  row->pack_start(*leading, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* t = Gtk::make_managed<Gtk::Label>(title);
  t->set_xalign(0);
  auto* s = Gtk::make_managed<Gtk::Label>(subtitle);
  s->set_xalign(0);
  s->get_style_context()->add_class("directory-card-facts");
  texts->pack_start(*t, Gtk::PACK_SHRINK);
  texts->pack_start(*s, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* trailing = Gtk::make_managed<Gtk::Image>();
  trailing->set_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*trailing, Gtk::PACK_SHRINK);
  tile->add(*row);
  // The link is built now and captured as a string: `entry` refers to a local of render() and is
  // gone by the time of a click.
  std::string link = telegramLink(entry);
  tile->signal_clicked().connect([&container, &tasks, event, link] {
    // The event first, whether or not an application takes the link.
    try {
      // A failure in telemetry is swallowed here, so the link below is still opened.
      if (auto telemetry = container.read(telemetry::telemetryProvider)) telemetry->track(event);
    } catch (...) {
    }
    async::spawn(tasks, openOfficialPlace(&container, link));
  });
  return tile;
}

}  // namespace

OfficialPlaces officialPlacesOf(const Gtk::Widget& context, state::ProviderContainer& container) {
  const auto& value = container.read(officialPlacesProvider(widgets::localizationsFor(context).localeName()));
  // Loading and failure are tested before the value, so a value still held during a reload or
  // after an error is not returned either.
  if (value.isLoading() || value.hasError() || !value.valueOrNull()) return {};
  return *value.valueOrNull();
}

bool hasOfficialPlaces(const Gtk::Widget& context, state::ProviderContainer& container) {
  OfficialPlaces places = officialPlacesOf(context, container);
  return places.group.has_value() || places.channel.has_value();
}

CommunityLinks::CommunityLinks(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("community-links");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { watch(); });
}

void CommunityLinks::watch() {
  std::string locale = widgets::localizationsFor(*this).localeName();
  // With the same locale and a live subscription nothing is subscribed again. Otherwise the
  // assignment replaces the subscription to the former locale's provider.
  if (locale != locale_ || !places_.active()) {
    locale_ = locale;
    places_ = container_.listen(officialPlacesProvider(locale_), [this](const auto&) { render(); });
  }
  // Draws at once from the present value, without waiting for the provider to change; it also
  // picks up new texts when the subscription was kept.
  render();
}

void CommunityLinks::render() {
  // The old tiles and their count go first, or a second render would add to them.
  widgets::discardChildren(*this);
  tiles_ = 0;
  const auto& texts = widgets::localizationsFor(*this);
  OfficialPlaces places = officialPlacesOf(*this, container_);
  if (places.group) {
    pack_start(*placeTile(container_, tasks_, "corvanta-forum-symbolic", texts.communityGroup(), texts.communityGroupSubtitle(),
                          *places.group, "community_group_opened"),
               Gtk::PACK_SHRINK);
    ++tiles_;
  }
  if (places.channel) {
    pack_start(*placeTile(container_, tasks_, "audio-volume-high-symbolic", texts.communityChannel(),
                          texts.communityChannelSubtitle(), *places.channel, "community_channel_opened"),
               Gtk::PACK_SHRINK);
    ++tiles_;
  }
  // GTK 3 widgets start hidden, so the new tiles need this after every rebuild.
  show_all();
}

}  // namespace corvanta::directory
