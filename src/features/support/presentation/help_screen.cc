/*
 * Builds a scrolling page of questions that unfold into answers and reports to telemetry which of
 * them are opened. The constructor lays out the frame once and leaves texts and tiles to a
 * localization callback, which refills list_ from kHelpTopics whenever it runs. Opening a tile
 * leads to opened(), which reports a topic once per screen, and the two link buttons lead to
 * run(). The topic id ties these together: it names the tile's widget, carries its open state over
 * a rebuild and is the value sent in the event.
 */
#include "features/support/presentation/help_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/expandable_tile.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "core/config/legal_uri.h"
#include "core/telegram/telegram_share.h"
#include "core/telemetry/telemetry_service.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::support {

namespace {

// As wide as the signed-in devices page the help leads to: answers stay a comfortable line long.
constexpr int kMaxWidth = 720;

struct HelpTexts {
  std::string question;
  std::string answer;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points at a
// topic added without texts. The empty pair at the end serves a value outside the enumerators.
HelpTexts helpTextsOf(const l10n::AppLocalizations& t, HelpTopic topic) {
  switch (topic) {
    case HelpTopic::howMusicArrives: return {t.helpHowMusicArrivesQ(), t.helpHowMusicArrivesA()};
    case HelpTopic::savedMessages: return {t.helpSavedMessagesQ(), t.helpSavedMessagesA()};
    case HelpTopic::chatNotRead: return {t.helpChatNotReadQ(), t.helpChatNotReadA()};
    case HelpTopic::slowDown: return {t.helpSlowDownQ(), t.helpSlowDownA()};
    case HelpTopic::signedOut: return {t.helpSignedOutQ(), t.helpSignedOutA()};
    case HelpTopic::downloadWaiting: return {t.helpDownloadWaitingQ(), t.helpDownloadWaitingA()};
    case HelpTopic::backgroundPlayback: return {t.helpBackgroundPlaybackQ(), t.helpBackgroundPlaybackA()};
    case HelpTopic::limits: return {t.helpLimitsQ(), t.helpLimitsA()};
    case HelpTopic::sharedPlaylist: return {t.helpSharedPlaylistQ(), t.helpSharedPlaylistA()};
    case HelpTopic::devices: return {t.helpDevicesQ(), t.helpDevicesA()};
    case HelpTopic::whatIsRead: return {t.helpWhatIsReadQ(), t.helpWhatIsReadA()};
  }
  return {};
}

// The provider may yield a null service, and the event is then dropped. Reading it sits inside the
// try as well, so a failure there is swallowed like one from track().
void trackHelpEvent(state::ProviderContainer& container, const std::string& name,
                    const telemetry::Properties& props = {}) {
  try {
    if (auto service = container.read(telemetry::telemetryProvider)) service->track(name, props);
  } catch (...) {
    // A product event never gets in the way of reading help.
  }
}

}  // namespace

// Ids do not depend on the language, which lets a rebuild match old tiles to new ones. They must
// stay distinct, or tile() would return the first of two tiles sharing a name. The views point at
// string literals and so never dangle.
std::string_view helpTopicId(HelpTopic topic) {
  switch (topic) {
    case HelpTopic::howMusicArrives: return "how_music_arrives";
    case HelpTopic::savedMessages: return "saved_messages";
    case HelpTopic::chatNotRead: return "chat_not_read";
    case HelpTopic::slowDown: return "slow_down";
    case HelpTopic::signedOut: return "signed_out";
    case HelpTopic::downloadWaiting: return "download_waiting";
    case HelpTopic::backgroundPlayback: return "background_playback";
    case HelpTopic::limits: return "limits";
    case HelpTopic::sharedPlaylist: return "shared_playlist";
    case HelpTopic::devices: return "devices";
    case HelpTopic::whatIsRead: return "what_is_read";
  }
  return "";
}

HelpScreen::HelpScreen(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("help-screen");
  trackHelpEvent(container_, "help_opened");
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no sideways scrolling the page is held to the window's width, so long answers wrap and
  // just the height scrolls.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* bin = Gtk::make_managed<widgets::MaxWidthBin>(kMaxWidth);
  bin->set_halign(Gtk::ALIGN_CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(12);
  column->set_margin_bottom(24);
  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list_->set_name("help-topics");
  list_->get_style_context()->add_class("card");
  column->pack_start(*list_, Gtk::PACK_SHRINK);
  auto* footer = widgets::noteLabel();
  footer->set_name("help-not-answered");
  column->pack_start(*footer, Gtk::PACK_SHRINK);
  bin->add(*column);
  scroller->add(*bin);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // Tiles and link buttons are made in this callback alone: until it has run, list_ is empty and
  // devicesButton() and privacyButton() have nothing to refer to.
  widgets::onLocalizationChanged(*this, [this, title, footer](const l10n::AppLocalizations& t) {
    title->set_text(t.helpTitle());
    footer->set_text(t.helpNotAnswered());
    // Rebuilt in the new language; each tile keeps whether it was open.
    std::set<std::string> expanded;
    // get_children() returns a separate vector, so discarding tiles does not disturb the loop. The
    // name has to be read before its tile is discarded.
    for (Gtk::Widget* child : list_->get_children()) {
      if (auto* old = dynamic_cast<widgets::ExpandableTile*>(child); old && old->expanded()) expanded.insert(old->get_name());
      widgets::discardChild(*list_, *child);
    }
    // The old buttons went with their tiles; the pointers stay null until the loop below makes new
    // ones.
    devices_ = nullptr;
    privacy_ = nullptr;
    for (HelpTopic topic : kHelpTopics) {
      const HelpTexts texts = helpTextsOf(t, topic);
      auto* tile = Gtk::make_managed<widgets::ExpandableTile>();
      tile->set_name(std::string(helpTopicId(topic)));
      tile->title().set_text(texts.question);
      Gtk::Box& body = tile->body();
      auto* answer = widgets::wrappedLabel(theme::TextRole::bodyMedium, "help-answer");
      answer->set_text(texts.answer);
      answer->set_selectable(true);
      // Tab goes from question to question and to the answers' buttons; a focused answer would
      // only select all its text. It is still selected with the pointer.
      answer->set_can_focus(false);
      body.pack_start(*answer, Gtk::PACK_SHRINK);
      // The numbers are literals passed into the translated lines, so a changed limit has to be
      // changed here too.
      if (topic == HelpTopic::limits) {
        for (const std::string& line : {t.limitChatsPerFolder(20), t.limitFolders(20), t.limitPlaylists(100),
                                        t.limitPlaylistItems(1000)}) {
          auto* bullet = widgets::wrappedLabel(theme::TextRole::bodyMedium, "help-limit");
          bullet->set_text("• " + line);
          body.pack_start(*bullet, Gtk::PACK_SHRINK);
        }
      }
      // The lambda borrows body by reference because it is called within the same iteration. The
      // click handler outlives that, so it copies the action.
      auto action = [&](const std::string& label, const char* name, Action what) {
        auto* button = Gtk::make_managed<Gtk::Button>(label);
        button->set_name(name);
        button->get_style_context()->add_class("text");
        button->set_halign(Gtk::ALIGN_START);
        button->signal_clicked().connect([this, what] { run(what); });
        body.pack_start(*button, Gtk::PACK_SHRINK);
        return button;
      };
      if (topic == HelpTopic::devices) devices_ = action(t.activeDevices(), "help-devices", Action::devices);
      if (topic == HelpTopic::whatIsRead) privacy_ = action(t.privacyPolicy(), "help-privacy", Action::privacy);
      // The state is restored before the signal is connected, so reopening a tile after a language
      // change cannot reach opened(). If "limits" was open, the set holds that id, its count is 1
      // and the new tile starts open.
      tile->setExpanded(expanded.count(std::string(helpTopicId(topic))) > 0, false);
      tile->signalExpandedChanged().connect([this, topic](bool open) {
        if (open) opened(topic);
      });
      list_->pack_start(*tile, Gtk::PACK_SHRINK);
    }
    // New GTK widgets start hidden, and the constructor's show_all() does not cover tiles made by
    // a later language change.
    list_->show_all();
  });
  show_all();
}

HelpScreen::~HelpScreen() = default;

// The reference holds until the next language change, which discards the tiles.
widgets::ExpandableTile& HelpScreen::tile(HelpTopic topic) {
  for (Gtk::Widget* child : list_->get_children())
    if (auto* tile = dynamic_cast<widgets::ExpandableTile*>(child); tile && std::string(tile->get_name()) == helpTopicId(topic))
      return *tile;
  throw std::logic_error("no help tile");
}

// Opening, closing and reopening one topic sends one event: the second insert finds it already
// there. The set belongs to the screen, so a language change does not reset it.
void HelpScreen::opened(HelpTopic topic) {
  if (!opened_.insert(topic).second) return;
  trackHelpEvent(container_, "help_topic", {{"topic", std::string(helpTopicId(topic))}});
}

void HelpScreen::run(Action action) {
  if (action == Action::devices) {
    widgets::Navigator* navigator = widgets::Navigator::of(*this);
    // Checked before the page is made, since a managed widget that gets no parent would have no
    // owner.
    if (!navigator) return;
    navigator->push(*Gtk::make_managed<authentication::ActiveDevicesScreen>(container_));
    return;
  }
  // The language is read at the click, so the link follows the current one. The coroutine below
  // takes launcher and link as parameters, which its frame keeps; captures would die with the
  // temporary lambda.
  const std::string uri =
      config::legalUri(config::sitePage("/privacy"), widgets::localizationsFor(*this).localeName());
  // Whether something opened is not checked: nothing is shown either way.
  async::spawn(tasks_, [](std::shared_ptr<telegram::ExternalLinkLauncher> launcher, std::string link) -> async::Task<void> {
    (void)co_await telegram::TelegramShare::open(std::move(launcher), std::move(link));
  }(container_.read(telegram::externalLinkLauncherProvider), uri));
}

}  // namespace corvanta::support
