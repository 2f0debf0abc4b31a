/*
 * Shows the signed-in devices and the shared Telegram authorization, and lets the user end them.
 * Each change of activeDevicesProvider leads to render, which rebuilds the column as an error, a
 * list or a spinner, while network changes go only through updateControls. An action starts in a
 * confirm method, whose dialog answer spawns a coroutine in scope_ that gets a token, calls the
 * repository and has the provider load again if the call succeeded. Answers arrive later, so they
 * first check alive_ and whether the item they concern is still on the page.
 */
#include "features/authentication/presentation/active_devices_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/banners.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/localization/relative_time.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/telegram/telegram_share.h"
#include "core/widgets/watch_binding.h"
#include "features/authentication/application/active_devices_provider.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::authentication {
namespace {

constexpr int kMaxWidth = 720;
constexpr char kTelegramDevicesLink[] = "tg://settings/devices";

// Measured against async::currentClock(), so the text follows the clock in force there instead of
// reading the system time directly.
std::string relative(const l10n::AppLocalizations& texts, const time::DateTime& when) {
  const l10n::CatalogueTexts catalogue(texts);
  return localization::formatRelativeTimestamp(catalogue, texts.localeName(), when.instant(),
                                               async::currentClock().now());
}

// `style` may be null: no class is added then and the caller sets the look, as signOutOthersButton
// does. All the parts are returned because that caller also needs the box and the icon.
widgets::IconTextButton iconButton(const std::string& iconName, const std::string& label, const char* style,
                                   const std::string& name) {
  auto parts = widgets::makeIconTextButton(iconName, label);
  parts.button->set_name(name);
  parts.box->set_halign(Gtk::ALIGN_CENTER);
  if (style) parts.button->get_style_context()->add_class(style);
  widgets::setAccessibleName(*parts.button, label);
  return parts;
}

// Only a definite offline status counts; any other status leaves the actions enabled.
bool isOffline(state::ProviderContainer& container) {
  return container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

}  // namespace

// The match is exact: "ios" is known, while "iOS", an empty text and a missing value all give the
// unknown name. A new platform needs a line here and one in platformIconName.
std::string platformName(const l10n::AppLocalizations& texts, const std::optional<std::string>& platform) {
  const std::string p = platform.value_or("");
  if (p == "android") return texts.devicePlatformAndroid();
  if (p == "ios") return texts.devicePlatformIos();
  if (p == "linux") return texts.devicePlatformLinux();
  if (p == "macos") return texts.devicePlatformMacos();
  if (p == "windows") return texts.devicePlatformWindows();
  return texts.devicePlatformUnknown();
}

std::string platformIconName(const std::optional<std::string>& platform) {
  const std::string p = platform.value_or("");
  if (p == "android" || p == "ios") return "phone-symbolic";
  if (p == "linux" || p == "macos" || p == "windows") return "computer-symbolic";
  return "preferences-system-devices-symbolic";
}

ActiveDevicesScreen::ActiveDevicesScreen(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("active-devices-screen");
  get_style_context()->add_class("corvanta-root");
  pack_start(*widgets::makeAppBar(title_), Gtk::PACK_SHRINK);

  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_vexpand(true);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->setChild(*scroller_);
  // Hands the pull widget a task that ends only when the reload has settled.
  pull_->setAction([this] { return reloadDevices(); });
  auto* column = Gtk::make_managed<widgets::MaxWidthBin>(kMaxWidth);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_name("active-devices-list");
  content_->set_margin_bottom(24);
  column->add(*content_);
  scroller_->add(*column);
  pack_start(*pull_, Gtk::PACK_EXPAND_WIDGET);

  // Key events travel from the focused child up to this box, so F5 works wherever the focus is on
  // the page. Returning true stops the event here; other keys go on.
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_F5) return false;
        refresh();
        return true;
      },
      false);

  show_all();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(texts.activeDevices());
    // The list is the same after a change of language, so without this reset render would take its
    // early exit and keep the old texts.
    rendered_.reset();  // every text anew
    render();
  });
  // The value passed in is ignored, because render reads the provider itself.
  widgets::bindWatch(*this, container_, activeDevicesProvider, [this](const auto&) { onStateChanged(); });
  // A network change affects only what can be pressed, so the tiles are not rebuilt for it.
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { updateControls(); });
}

// Dialog answers and idle callbacks hold this flag weakly. Setting it to false stops them even if
// something still keeps the flag itself alive.
ActiveDevicesScreen::~ActiveDevicesScreen() { *alive_ = false; }

bool ActiveDevicesScreen::refreshIndicatorShown() const { return pull_->isRefreshing(); }

bool ActiveDevicesScreen::deviceBusy(const std::string& deviceId) const {
  // Uses find instead of the index operator, so that asking about an unknown device does not add
  // an entry for it.
  auto it = busy_.find(deviceId);
  return it != busy_.end() && it->second;
}

// listedIds_ follows what the page shows now: it is empty while the page shows a spinner or an
// error, so nothing counts as listed then.
bool ActiveDevicesScreen::listed(const std::string& deviceId) const {
  return std::find(listedIds_.begin(), listedIds_.end(), deviceId) != listedIds_.end();
}

// Goes through the pull widget, so F5 uses the same action and indicator as the gesture.
void ActiveDevicesScreen::refresh() { pull_->refresh(); }

async::Task<void> ActiveDevicesScreen::reloadDevices() {
  // Must come before the future is asked for, otherwise the wait could end at once with the result
  // already held.
  container_.invalidate(activeDevicesProvider);
  try {
    co_await state::futureOf(&container_, &activeDevicesProvider);
  } catch (...) {
    // The page shows the failure with its retry.
  }
}

void ActiveDevicesScreen::onStateChanged() { render(); }

void ActiveDevicesScreen::render() {
  if (!content_) return;
  const auto& value = container_.read(activeDevicesProvider);
  // A reload that keeps the same list leaves the page as it is (and the keyboard focus where it was).
  if (!value.hasError() && value.valueOrNull() && rendered_ && *rendered_ == *value.valueOrNull()) {
    updateControls();
    return;
  }
  // Filled again only in the data branch. After an error or a spinner, a list equal to the earlier
  // one is therefore still built anew.
  rendered_.reset();
  const auto& texts = widgets::localizationsFor(*this);
  // Deleting a child also destroys everything inside it, so the raw pointers into the old page are
  // all dropped in the next lines, before updateControls could touch them.
  for (Gtk::Widget* child : content_->get_children()) delete child;
  tiles_.clear();
  othersButton_ = nullptr;
  othersSpinner_ = nullptr;
  othersIcon_ = nullptr;
  blockShown_ = false;

  // Tested before the value, so a failed reload shows the error even if the provider still holds
  // an earlier list.
  if (value.hasError()) {
    shown_ = Shown::error;
    listedIds_.clear();
    content_->pack_start(*message(texts.activeDevicesLoadFailed()), Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.retry());
    retry->set_name("active-devices-retry");
    retry->get_style_context()->add_class("text");
    retry->set_halign(Gtk::ALIGN_CENTER);
    std::weak_ptr<bool> alive = alive_;
    retry->signal_clicked().connect([this, alive] {
      // Invalidating can lead to render, which deletes this very button. Waiting for the idle loop
      // lets the click signal finish first, and the flag is checked because the screen may go in
      // between.
      Glib::signal_idle().connect_once([this, alive] {
        if (alive.lock() && *alive.lock()) container_.invalidate(activeDevicesProvider);
      });
    });
    content_->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (const ActiveDevices* devices = value.valueOrNull()) {
    shown_ = Shown::data;
    rendered_ = *devices;
    renderData(texts, *devices);
  } else {
    shown_ = Shown::loading;
    listedIds_.clear();
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("active-devices-loading");
    spinner->start();
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(64);
    content_->pack_start(*spinner, Gtk::PACK_SHRINK);
  }
  // Requests of devices that are gone from the list no longer show anywhere.
  for (auto it = busy_.begin(); it != busy_.end();) {
    // erase returns the next valid iterator, so the loop goes on correctly after a removal.
    it = listed(it->first) ? std::next(it) : busy_.erase(it);
  }
  content_->show_all();
  // Has to follow show_all, which also shows the icon that updateControls hides while a request is
  // running.
  updateControls();
}

void ActiveDevicesScreen::renderData(const l10n::AppLocalizations& texts, const ActiveDevices& devices) {
  listedIds_.clear();
  const auto& list = devices.sessions.devices;
  for (const DeviceSession& device : list) {
    listedIds_.push_back(device.deviceId);
    // When the current id is unknown no row is marked as this device, and every row gets a
    // sign-out button.
    const bool isThis = devices.currentId && device.deviceId == *devices.currentId;
    content_->pack_start(*deviceTile(texts, device, isThis), Gtk::PACK_SHRINK);
  }
  if (list.empty()) content_->pack_start(*message(texts.activeDevicesEmpty()), Gtk::PACK_SHRINK);
  // With one device there are no others to sign out, and without the current id the request could
  // not say which device to keep.
  if (list.size() > 1 && devices.currentId)
    content_->pack_start(*signOutOthersButton(texts, *devices.currentId), Gtk::PACK_SHRINK);

  auto* notes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  notes->set_margin_start(16);
  notes->set_margin_end(16);
  notes->set_margin_top(16);
  auto* lag = widgets::noteLabel(texts.activeDevicesLag());
  lag->set_name("active-devices-lag");
  notes->pack_start(*lag, Gtk::PACK_SHRINK);
  notes->pack_start(*telegramAuthorization(texts, devices.sessions), Gtk::PACK_SHRINK);
  auto* about = widgets::noteLabel(texts.activeDevicesTelegramAuthorization());
  about->set_name("active-devices-telegram-note");
  notes->pack_start(*about, Gtk::PACK_SHRINK);
  content_->pack_start(*notes, Gtk::PACK_SHRINK);
}

Gtk::Widget* ActiveDevicesScreen::deviceTile(const l10n::AppLocalizations& texts, const DeviceSession& device,
                                             bool isThisDevice) {
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  tile->set_name("device-tile-" + device.deviceId);
  tile->set_margin_start(16);
  tile->set_margin_end(8);
  tile->set_margin_top(8);
  tile->set_margin_bottom(8);
  widgets::setAccessibleRole(*tile, ATK_ROLE_LIST_ITEM);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_name("device-icon");
  icon->set_from_icon_name(platformIconName(device.platform), Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_pixel_size(24);
  icon->set_valign(Gtk::ALIGN_CENTER);
  icon->get_style_context()->add_class("list-row-icon");
  tile->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(platformName(texts, device.platform));
  title->set_name("device-title");
  title->set_xalign(0);
  title->get_style_context()->add_class("list-row-title");
  lines->pack_start(*title, Gtk::PACK_SHRINK);
  for (const std::string& line : {texts.activeDevicesLastUsed(relative(texts, device.lastSeenAt)),
                                  texts.activeDevicesSignedInSince(relative(texts, device.firstSeenAt))}) {
    auto* subtitle = Gtk::make_managed<Gtk::Label>(line);
    subtitle->set_xalign(0);
    subtitle->set_line_wrap(true);
    subtitle->get_style_context()->add_class("list-row-subtitle");
    lines->pack_start(*subtitle, Gtk::PACK_SHRINK);
  }
  tile->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  // This device gets a chip instead of a button and no entry in tiles_, so each entry there has a
  // button that updateControls can use without a null check.
  if (isThisDevice) {
    auto* chip = Gtk::make_managed<Gtk::Label>(texts.activeDevicesThisDevice());
    chip->set_name("this-device-chip");
    chip->get_style_context()->add_class("chip");
    chip->set_valign(Gtk::ALIGN_CENTER);
    tile->pack_start(*chip, Gtk::PACK_SHRINK);
    return tile;
  }
  auto* signOut = Gtk::make_managed<Gtk::Button>();
  signOut->set_name("device-sign-out");
  signOut->get_style_context()->add_class("icon");
  signOut->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("system-log-out-symbolic", Gtk::ICON_SIZE_BUTTON);
  signOut->add(*image);
  widgets::setAccessibleName(*signOut, texts.activeDevicesSignOutDevice(platformName(texts, device.platform)));
  // The handler keeps a copy, because `device` refers into a list that a reload may replace while
  // the tile is still there.
  const std::string id = device.deviceId;
  signOut->signal_clicked().connect([this, id] { confirmRevoke(id); });
  tile->pack_start(*signOut, Gtk::PACK_SHRINK);
  tiles_[id].signOut = signOut;
  return tile;
}

Gtk::Widget* ActiveDevicesScreen::signOutOthersButton(const l10n::AppLocalizations& texts,
                                                      const std::string& currentId) {
  auto parts = iconButton("system-log-out-symbolic", texts.activeDevicesSignOutOthers(), nullptr, "sign-out-others");
  Gtk::Button* button = parts.button;
  widgets::applyDangerStyle(*button, widgets::DangerStyle::outlined);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(16, 16);
  spinner->start();
  // Keeps the show_all in render from revealing the spinner; updateControls shows it explicitly
  // while the request runs.
  spinner->set_no_show_all(true);
  parts.box->pack_start(*spinner, Gtk::PACK_SHRINK);
  // pack_start puts the spinner after the label; moving it to position 0 lets it stand where the
  // icon was.
  parts.box->reorder_child(*spinner, 0);
  button->set_margin_start(16);
  button->set_margin_end(16);
  button->set_margin_top(8);
  button->signal_clicked().connect([this, currentId] { confirmRevokeOthers(currentId); });
  // These three pointers are set together here and cleared together in render, so testing
  // othersButton_ is enough for all of them.
  othersButton_ = button;
  othersSpinner_ = spinner;
  othersIcon_ = parts.icon;
  return button;
}

Gtk::Widget* ActiveDevicesScreen::telegramAuthorization(const l10n::AppLocalizations& texts,
                                                        const DeviceSessionList& sessions) {
  // Lets confirmDisconnect see, once its dialog is answered, whether this block is still on the
  // page.
  blockShown_ = true;
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  block->set_name("telegram-authorization");
  block->pack_start(*widgets::noteLabel(texts.telegramAuthorizationShared()), Gtk::PACK_SHRINK);
  if (sessions.telegramAuthorizedAt) {
    auto* when = widgets::noteLabel(texts.telegramAuthorizedAt(relative(texts, *sessions.telegramAuthorizedAt)));
    when->set_name("telegram-authorized-at");
    block->pack_start(*when, Gtk::PACK_SHRINK);
  }
  if (!sessions.telegramSessionOk) {
    auto* ended = widgets::noteLabel(texts.telegramAuthorizationEnded());
    ended->set_name("telegram-authorization-ended");
    // The secondary class goes first, so that only fg-danger decides the colour of this note.
    ended->get_style_context()->remove_class("fg-textSecondary");
    ended->get_style_context()->add_class("fg-danger");
    block->pack_start(*ended, Gtk::PACK_SHRINK);
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_START);
  auto* open = iconButton("window-new-symbolic", texts.openTelegramDevices(), "text", "open-telegram-devices").button;
  open->signal_clicked().connect([this] {
    // The launcher is read at the click, so it is the one in force then and not the one from when
    // the tile was built.
    auto launcher = container_.read(telegram::externalLinkLauncherProvider);
    async::spawn(scope_, telegram::TelegramShare::open(launcher, kTelegramDevicesLink));
  });
  row->pack_start(*open, Gtk::PACK_SHRINK);
  // There is nothing to disconnect once the authorization has ended; the row then offers only the
  // link to Telegram.
  if (sessions.telegramSessionOk) {
    auto* disconnectButton = Gtk::make_managed<Gtk::Button>(texts.disconnectTelegram());
    disconnectButton->set_name("disconnect-telegram");
    disconnectButton->get_style_context()->add_class("text");
    disconnectButton->signal_clicked().connect([this] { confirmDisconnect(); });
    row->pack_start(*disconnectButton, Gtk::PACK_SHRINK);
  }
  block->pack_start(*row, Gtk::PACK_SHRINK);
  return block;
}

Gtk::Widget* ActiveDevicesScreen::message(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name("active-devices-message");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_max_width_chars(48);
  label->set_margin_top(32);
  label->set_margin_bottom(16);
  label->set_margin_start(24);
  label->set_margin_end(24);
  theme::applyTextStyle(*label, theme::TextRole::bodyLarge);
  return label;
}

// Brings buttons, tooltips and the spinner in line with busy_, othersBusy_ and the network status
// without rebuilding anything. It can be called at any time: with no list on the page tiles_ is
// empty and othersButton_ is null.
void ActiveDevicesScreen::updateControls() {
  const bool offline = isOffline(container_);
  const auto hint = widgets::offlineActionHint(container_, *this);
  const auto& texts = widgets::localizationsFor(*this);
  for (auto& [id, controls] : tiles_) {
    // Busy is kept per device, so a running request blocks only its own row, while being offline
    // blocks all of them.
    controls.signOut->set_sensitive(!deviceBusy(id) && !offline);
    controls.signOut->set_tooltip_text(hint.value_or(texts.activeDevicesSignOut()));
    // The name says what it does; only the offline hint adds to it.
    widgets::setAccessibleDescription(*controls.signOut, hint.value_or(""));
  }
  if (othersButton_) {
    othersButton_->set_sensitive(!othersBusy_ && !offline);
    if (hint) {
      othersButton_->set_tooltip_text(*hint);
    } else {
      // This button has a visible label, so it carries a tooltip only while there is an offline
      // hint to give.
      othersButton_->set_has_tooltip(false);
    }
    othersSpinner_->set_visible(othersBusy_);
    othersIcon_->set_visible(!othersBusy_);
  }
}

// ---- actions -----------------------------------------------------------------------------------

void ActiveDevicesScreen::confirmRevoke(std::string deviceId) {
  const auto& texts = widgets::localizationsFor(*this);
  // The false keeps the yes button in its normal colours; signing out all other devices passes
  // true for the error colours.
  widgets::ConfirmQuestion question{texts.activeDevicesSignOutConfirmTitle(), texts.activeDevicesSignOutConfirmBody(),
                           texts.close(), texts.activeDevicesSignOut(), false, "sign-out-device-dialog"};
  std::weak_ptr<bool> alive = alive_;
  widgets::askToConfirm(*this, question, [this, alive, deviceId](bool yes) {
    // The order matters: `this` may be used only after the flag shows the screen is still there.
    // The device can also have left the list while the dialog was open, and then there is nothing
    // to revoke.
    if (!yes || !alive.lock() || !*alive.lock() || !listed(deviceId)) return;
    async::spawn(scope_, revokeDevice(deviceId));
  });
}

// The id is taken by value because the coroutine outlives the call that starts it; a reference
// could dangle after the first co_await.
async::Task<void> ActiveDevicesScreen::revokeDevice(std::string deviceId) {
  // Set before the first wait, so the button is already disabled while the token is being fetched
  // and a second click cannot start another request.
  busy_[deviceId] = true;
  updateControls();
  bool failed = false;
  try {
    // Getting the token sits inside the try as well, so its failure is reported like that of the
    // request itself.
    auto resolver = container_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await resolver->current();
    auto repository = container_.read(authenticationRepositoryProvider);
    co_await repository->revokeDevice(token, deviceId);
  } catch (...) {
    failed = true;
  }
  if (!failed) {
    // The row is not removed by hand; the reloaded list brings the change, and render drops the
    // busy_ entry of a device that is gone.
    container_.invalidate(activeDevicesProvider);
  } else if (listed(deviceId)) {
    // Shown only for a device still on the page; if it has left the list meanwhile, a failure
    // message would only confuse.
    widgets::MessengerRef::of(*this).show(widgets::localizationsFor(*this).activeDevicesSignOutFailed());
  }
  // The list may have changed during the wait and render may have erased this entry. Writing to
  // busy_ without the check would put back an entry for a device that is no longer shown.
  if (listed(deviceId)) {
    busy_[deviceId] = false;
    updateControls();
  }
}

void ActiveDevicesScreen::confirmRevokeOthers(std::string currentId) {
  // Taken first, so the outcome can be shown even when the button has gone by then.
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  const auto& texts = widgets::localizationsFor(*this);
  widgets::ConfirmQuestion question{texts.activeDevicesSignOutOthers(), texts.activeDevicesSignOutOthersBody(),
                           texts.cancel(), texts.activeDevicesSignOutOthers(), true, "sign-out-others-dialog"};
  std::weak_ptr<bool> alive = alive_;
  widgets::askToConfirm(*this, question, [this, alive, currentId, messenger](bool yes) {
    // othersButton_ is null when the page was rebuilt without it, for example because a reload
    // left just one device, and the question no longer applies.
    if (!yes || !alive.lock() || !*alive.lock() || !othersButton_) return;
    async::spawn(scope_, revokeOthers(currentId, messenger));
  });
}

// Both arguments are copies held by the coroutine. The messenger reference was taken before the
// dialog opened, so the outcome does not depend on the button still being there.
async::Task<void> ActiveDevicesScreen::revokeOthers(std::string currentId, widgets::MessengerRef messenger) {
  othersBusy_ = true;
  updateControls();
  // Stays empty when anything throws. A count of 0 is still a success and is reported as such,
  // because the test below asks whether there is a value, not whether it is above zero.
  std::optional<std::int64_t> revoked;
  try {
    auto resolver = container_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await resolver->current();
    auto repository = container_.read(authenticationRepositoryProvider);
    revoked = co_await repository->revokeOtherDevices(token, currentId);
  } catch (...) {
  }
  // Fetched after the wait, so the message uses the language in force now.
  const auto& texts = widgets::localizationsFor(*this);
  if (revoked) {
    container_.invalidate(activeDevicesProvider);
    messenger.show(texts.activeDevicesSignedOutOthers(*revoked));
  } else {
    messenger.show(texts.activeDevicesSignOutOthersFailed());
  }
  // Reached after success and failure alike, since the handler above swallows every exception;
  // otherwise the button would stay disabled with its spinner running.
  othersBusy_ = false;
  updateControls();
}

void ActiveDevicesScreen::confirmDisconnect() {
  // Taken before the question, like in confirmRevokeOthers, so the result can be shown even if
  // this page is replaced meanwhile.
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  const auto& texts = widgets::localizationsFor(*this);
  widgets::ConfirmQuestion question{texts.disconnectTelegram(), texts.disconnectTelegramBody(), texts.cancel(),
                           texts.disconnectTelegramConfirm(), false, "disconnect-telegram-dialog"};
  std::weak_ptr<bool> alive = alive_;
  widgets::askToConfirm(*this, question, [this, alive, messenger](bool yes) {
    // blockShown_ is false while the page shows an error or a spinner, so an answer given then
    // starts nothing.
    if (!yes || !alive.lock() || !*alive.lock() || !blockShown_) return;
    async::spawn(scope_, disconnect(messenger));
  });
}

async::Task<void> ActiveDevicesScreen::disconnect(widgets::MessengerRef messenger) {
  // Carries three outcomes: empty when the request failed, true when the authorization was ended
  // at Telegram too, and false when it was ended only on this side.
  std::optional<bool> endedAtTelegram;
  try {
    auto resolver = container_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await resolver->current();
    auto repository = container_.read(authenticationRepositoryProvider);
    endedAtTelegram = co_await repository->disconnectTelegram(token);
  } catch (...) {
  }
  const auto& texts = widgets::localizationsFor(*this);
  if (!endedAtTelegram) {
    messenger.show(texts.unexpectedError());
  } else if (*endedAtTelegram) {
    messenger.show(texts.disconnectTelegramDone(), std::chrono::seconds(4));
  } else {
    // This message stays for 12 seconds instead of 4, as it tells the user that the authorization
    // was not ended at Telegram itself.
    messenger.show(texts.disconnectTelegramHereOnly(), std::chrono::seconds(12));
  }
  // Runs after a failure too, unlike in the revoke methods, so the page shows the state the
  // service reports whatever the outcome was.
  container_.invalidate(activeDevicesProvider);
}

}  // namespace corvanta::authentication
