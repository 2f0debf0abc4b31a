/*
 * Moves playback between devices with coroutines that run in the owning widget's task scope. The
 * inbox runs one pass at a time: it settles the hand-off this device sent, then offers an incoming
 * one, and an accepted offer goes on through claim, continuation, undo notice and the report of
 * its first sound. The button waits for such a pass, asks for a device, sends the current item and
 * stores the result in the registry, where the inbox's subscription starts the follow-up timer.
 * User, queue and expiry can change during a wait, so they are tested again before the next
 * effect.
 */
#include "features/playback/presentation/playback_handoff_screens.h"

#include <gtkmm.h>

#include <stdexcept>

#include "app/widgets/accessibility.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/platform/app_lifecycle.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/library/domain/media_mapping.h"
#include "features/playback/domain/play_counter.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// The inbox stores its own pointer under this key and `of` casts it back from an untyped pointer,
// so nothing else may be stored under it.
const char* const kInboxKey = "corvanta-playback-handoff-inbox";

time::Instant handoffNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
}

// A task started at once whose end is awaited later (the continuation: its first synchronous
// steps replace the queue before the counters are noted).
struct StartedWork {
  bool done = false;
  std::exception_ptr error;
  // Set only when a waiter arrives before the end. There is room for one waiter; a second would
  // replace the first.
  std::function<void()> wake;
};

// The record is shared by the spawn callback and the caller, so it outlives whichever ends first.
// An error stays in it until `finished` rethrows it.
std::shared_ptr<StartedWork> startNow(async::TaskScope& scope, async::Task<void> task) {
  auto work = std::make_shared<StartedWork>();
  async::spawn(scope, std::move(task), [work](async::Outcome<void> outcome) {
    work->done = true;
    work->error = outcome.error;
    // Runs after `done` and `error` are stored, because the woken waiter goes on to read the
    // error.
    if (auto wake = std::move(work->wake)) wake();
  });
  return work;
}

// Work that has already ended is not waited for: its callback has run, so a `wake` set now would
// never be called.
async::Task<void> finished(std::shared_ptr<StartedWork> work) {
  if (!work->done) {
    auto start = [work](async::Completion<void> completion) { work->wake = [completion] { completion.resolve(); }; };
    co_await async::fromCallback<void>(start);
  }
  if (work->error) std::rethrow_exception(work->error);
}

async::Task<authentication::ActiveDevices> freshActiveDevices(state::ProviderContainer* container) {
  // Dropped first, so that the future below belongs to a new load and not to the list read
  // earlier.
  container->invalidate(authentication::activeDevicesProvider);
  co_return co_await state::futureOf(container, &authentication::activeDevicesProvider);
}

// The strings are taken by value because the coroutine can outlive the caller's arguments. The
// container is a bare pointer and has to outlive the task.
async::Task<std::vector<telegram_sources::TelegramIndexedMedia>> mediaRecords(state::ProviderContainer* container,
                                                                              std::string mediaId) {
  auto tokens = container->read(telegram_sources::accessTokenResolverProvider);
  auto repository = container->read(telegram_sources::telegramSourcesRepositoryProvider);
  std::string token = co_await tokens->current();
  co_return co_await repository->getMedia(std::move(token), std::move(mediaId));
}

}  // namespace

// The closures keep a bare pointer to the container, which must outlive the returned services. The
// repository is read anew at each call, while the playback adapter is made once here.
PlaybackHandoffServices playbackHandoffServicesFor(state::ProviderContainer& container) {
  state::ProviderContainer* registry = &container;
  PlaybackHandoffServices services;
  services.repository = [registry] { return registry->read(playbackHandoffRepositoryProvider); };
  services.playback = controllerHandoffPlayback(container);
  services.signedInUserId = [registry]() -> std::optional<std::string> {
    const auto* auth = registry->read(authentication::authControllerProvider).valueOrNull();
    if (!auth || !auth->session) return std::nullopt;
    return auth->session->userId;
  };
  services.watchSignIn = [registry](std::function<void()> changed) -> std::shared_ptr<void> {
    return std::make_shared<state::Subscription>(
        registry->listen(authentication::authControllerProvider, [changed](const auto&) { changed(); }));
  };
  services.activeDevices = [registry] { return freshActiveDevices(registry); };
  services.loadMedia = [registry](std::string mediaId) { return mediaRecords(registry, std::move(mediaId)); };
  services.newKey = [] { return authentication::DeviceIdentityStore::newDeviceId(); };
  return services;
}

// ---- the inbox ----

PlaybackHandoffInbox::PlaybackHandoffInbox(state::ProviderContainer& container, std::string userId,
                                           Gtk::Widget& child, PlaybackHandoffServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      services_(std::move(services)) {
  set_name("playback-handoff-inbox");
  set_data(kInboxKey, this);
  pack_start(child, true, true);
  child.show();
  sentWatch_ = container_.listen(sentPlaybackHandoffProvider(userId_),
                                 [this](const std::optional<SentPlaybackHandoff>&) { sentChanged(); });
  // A return to the front starts a pass at once. Leaving it only clears the flag, which keeps
  // `tick` from starting passes in the background.
  lifecycle_ = container_.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState state) {
    foreground_ = state == platform::AppLifecycleState::resumed;
    if (foreground_) check();
  });
  foreground_ = container_.read(platform::appLifecycleProvider) == platform::AppLifecycleState::resumed;
  if (services_.watchSignIn) signIn_ = services_.watchSignIn([this] { userChanged(); });
  // The first pass waits for the first frame.
  signal_map().connect([this] {
    // A widget is mapped again after being hidden and shown, so the flag lets only the first time
    // count. The idle call is not tied to the widget's life, hence the weak `alive` test.
    if (firstFrame_) return;
    firstFrame_ = true;
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired()) check();
    });
  });
}

PlaybackHandoffInbox::~PlaybackHandoffInbox() {
  // Expires the weak copies, so a queued first pass or a later press on undo does nothing. The
  // timer goes as well, because its callback holds a bare pointer to this inbox.
  alive_.reset();
  timer_.reset();
  if (dialog_ && dialog_->isOpen()) {
    // The dialog sits on the root navigator, outside this wrapper: removed once this frame is over.
    std::weak_ptr<widgets::ModalRoute> dialog = dialog_;
    Glib::signal_idle().connect_once([dialog] {
      if (auto open = dialog.lock(); open && open->isOpen()) open->close();
    });
  }
}

PlaybackHandoffInbox* PlaybackHandoffInbox::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent())
    if (auto* inbox = static_cast<PlaybackHandoffInbox*>(w->get_data(kInboxKey))) return inbox;
  return nullptr;
}

bool PlaybackHandoffInbox::current() const {
  // The registry its services read may be gone before this widget (a frame still being taken down):
  // then nobody is signed in here any more.
  if (!alive_ || !sentWatch_.active() || !services_.signedInUserId) return false;
  const std::optional<std::string> signedIn = services_.signedInUserId();
  return signedIn && *signedIn == userId_;
}

widgets::ModalRoute* PlaybackHandoffInbox::incomingDialog() const {
  return dialog_ && dialog_->isOpen() ? dialog_.get() : nullptr;
}

bool PlaybackHandoffInbox::expired(const PlaybackHandoff& handoff) const { return handoff.expired(handoffNow()); }

std::optional<SentPlaybackHandoff> PlaybackHandoffInbox::sent() const {
  return container_.read(sentPlaybackHandoffProvider(userId_));
}

void PlaybackHandoffInbox::clearSent() { container_.controller(sentPlaybackHandoffProvider(userId_)).clear(); }

void PlaybackHandoffInbox::notice(const std::string& text) { widgets::MessengerRef::of(*this).show(text); }

void PlaybackHandoffInbox::check(std::function<void()> done) {
  if (busy_ || !current()) {
    if (done) done();
    return;
  }
  // Set, like the waiter, before the spawn: the task starts at once and could reach `finishPass`
  // before `spawn` returns.
  busy_ = true;
  ++passes_;
  if (done) waiters_.push_back(std::move(done));
  async::spawn(tasks_, pass(this));
}

void PlaybackHandoffInbox::finishPass() {
  // The flag is cleared and the list emptied before the waiters run, so a waiter may call `check`
  // again and start a new pass with its own waiters.
  busy_ = false;
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& waiter : waiters) waiter();
}

// Each change of the entry restarts the interval: a second send 3 s after the first puts the next
// tick at 8 s instead of 5 s. A cleared entry leaves no timer, so `following` turns false.
void PlaybackHandoffInbox::sentChanged() {
  timer_.reset();
  if (!sent()) return;
  PlaybackHandoffInbox* self = this;
  timer_ = async::currentClock().startRepeatingTimer(kFollowUpInterval, [self] { self->tick(); });
}

void PlaybackHandoffInbox::tick() {
  // Without an active subscription the registry may be gone, so this stops before `sent` would
  // read from it.
  if (!sentWatch_.active()) {
    timer_.reset();
    return;
  }
  const std::optional<SentPlaybackHandoff> entry = sent();
  if (current() && entry && !expired(entry->request)) {
    // In the background the follow-up waits for the return to the front.
    if (foreground_) check();
    return;
  }
  // Reached with no entry, an expired one or another user. The entry is cleared here only for the
  // current user; a change of user is handled in `userChanged`.
  timer_.reset();
  if (current()) clearSent();
}

void PlaybackHandoffInbox::userChanged() {
  const std::optional<std::string> signedIn = services_.signedInUserId ? services_.signedInUserId() : std::nullopt;
  // The sign-in state can change while the user stays the same; following and an open dialog then
  // go on untouched.
  if (signedIn && *signedIn == userId_) return;
  timer_.reset();
  // When the pass that waits for this dialog resumes, it finds `current` false and sends no
  // decision for the former user.
  if (dialog_ && dialog_->isOpen()) dialog_->close();
  dialog_.reset();
  clearSent();
}

async::Task<void> PlaybackHandoffInbox::pass(PlaybackHandoffInbox* self) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*self);
  // Copied before the first wait, so the error branch has its text at hand.
  const std::string unavailable = texts.handoffUnavailable();
  try {
    co_await followUp(self);
    if (self->current()) co_await receive(self);
  } catch (const std::exception&) {
    if (self->current()) self->notice(unavailable);
  }
  // Reached after a caught error too; otherwise `busy_` would stay set and no later check could
  // start a pass.
  self->finishPass();
}

async::Task<void> PlaybackHandoffInbox::followUp(PlaybackHandoffInbox* self) {
  const std::optional<SentPlaybackHandoff> entry = self->sent();
  if (!entry || self->expired(entry->request)) co_return;
  const PlaybackHandoff fresh = co_await self->services_.repository()->read(entry->request.id());
  if (!self->current()) co_return;
  HandoffPlayback& playback = *self->services_.playback;
  const PlaybackState state = playback.state();
  // Pauses here only if the other device started this very send and nothing was done here since:
  // same command generation, same item, still playing. With command 7 stored and 8 now, playback
  // goes on. The `playing` test matters because `toggle` would resume a paused player.
  if (fresh.state() == "started" && fresh.generation() == entry->request.generation() &&
      playback.commandGeneration() == entry->command && state.current() && state.current()->id() == fresh.mediaId() &&
      state.playing()) {
    co_await playback.toggle();
  }
  // Only the entry that was read is finished: a newer send stays followed.
  if (fresh.state() != "pending" && fresh.state() != "accepted" && self->sent() == entry) self->clearSent();
}

async::Task<void> PlaybackHandoffInbox::receive(PlaybackHandoffInbox* self) {
  const std::optional<PlaybackHandoff> offer = co_await self->services_.repository()->inbox();
  if (!self->current() || !offer || self->expired(*offer)) co_return;

  widgets::OverlayHost* host = widgets::Navigator::rootOf(*self);
  if (!host) host = widgets::OverlayHost::rootOf(*self);
  // With no host to show the dialog, no decision is sent and a later pass can ask for the offer
  // again.
  if (!host) co_return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*self);
  widgets::ConfirmQuestion question{.title = texts.handoffTitle(),
                                    .body = texts.handoffAcceptBody(),
                                    .noLabel = texts.cancel(),
                                    .yesLabel = texts.handoffAccept(),
                                    .name = "handoff-accept-dialog",
                                    .host = host};
  // `question` is captured by reference, which holds because it lives in this coroutine's frame
  // until the answer is in. A null dialog is answered with no here, so that the wait still ends.
  auto ask = [self, &question](async::Completion<bool> answered) {
    self->dialog_ = widgets::askToConfirm(*self, question, [answered](bool yes) { answered.resolve(yes); });
    if (!self->dialog_) answered.resolve(false);
  };
  // The pass stays busy while the dialog is open, so neither the timer nor a return to the front
  // can bring up a second one.
  const bool yes = co_await async::fromCallback<bool>(ask);
  self->dialog_.reset();
  // The dialog may have stood open for long: an offer that expired meanwhile gets neither an
  // acceptance nor a rejection.
  if (!self->current() || self->expired(*offer)) co_return;

  std::string key = self->services_.newKey();
  if (!yes) {
    co_await self->services_.repository()->decide(offer->id(), "reject", std::move(key));
    co_return;
  }
  co_await accept(self, *offer, std::move(key));
}

async::Task<void> PlaybackHandoffInbox::accept(PlaybackHandoffInbox* self, PlaybackHandoff offer, std::string key) {
  HandoffPlayback& playback = *self->services_.playback;
  auto repository = self->services_.repository();
  // Noted before the first wait. If a command changes it while the records load or the claim is
  // sent, the flow ends and leaves the queue alone.
  const std::int64_t generation = playback.commandGeneration();
  const auto records = co_await self->services_.loadMedia(offer.mediaId());
  if (!self->current() || self->expired(offer) || playback.commandGeneration() != generation) co_return;
  // None, or two and more, count as failure; `pass` turns the exception into the unavailable
  // notice.
  if (records.size() != 1) throw std::runtime_error("The offered media has no single record");
  const library::MediaItem item = library::mediaItemFromTelegram(records.front());
  // Tested before the claim, so a queue that could not be brought back fails while the offer is
  // still undecided. With no current item the test is skipped.
  if (playback.state().current() && !playback.canReplaceQueueForHandoff(item.kind()))
    throw std::logic_error("Queue cannot be restored");

  // The key is copied, not moved, because the "started" report at the end sends it again.
  const bool changed = co_await repository->decide(offer.id(), "accept", key);
  if (!changed || !self->current() || playback.commandGeneration() != generation) co_return;

  // Read before the continuation replaces the queue; both ways of undoing need the former kind.
  const std::optional<library::MediaKind> previousKind = playback.state().queueKind();
  auto continuation = startNow(self->tasks_, playback.playContinuation(item, offer.position()));
  // Noted while the continuation may still be running, so they include its own queue replacement
  // but no later change. If that takes the revision from 4 to 5, 5 is kept, and a 6 seen later
  // means that something else changed the queue.
  const std::int64_t revision = playback.queueRevision();
  const std::int64_t commands = playback.commandCount();
  co_await finished(continuation);
  // Only a changed queue ends the flow here. A changed command count still leaves the undo on
  // offer and is weighed after the wait for sound.
  if (!self->current() || playback.queueRevision() != revision) co_return;

  const l10n::AppLocalizations& texts = widgets::localizationsFor(*self);
  std::shared_ptr<HandoffPlayback> undoTarget = self->services_.playback;
  async::TaskScope* scope = &self->tasks_;
  std::weak_ptr<bool> alive = self->alive_;
  self->undoNotice_ = widgets::showUndoSnackBar(
      *self, texts.handoffUndo(),
      [undoTarget, scope, alive, revision, previousKind] {
        // `scope` points into the inbox, so it may be used only after this test. The playback
        // adapter is held by shared pointer.
        if (alive.expired()) return;
        // The values go in as parameters, not captures: the lambda is a temporary, and its
        // captures would be gone once the coroutine resumes after a wait.
        async::spawn(*scope, [](std::shared_ptr<HandoffPlayback> target, std::int64_t rev,
                                std::optional<library::MediaKind> kind) -> async::Task<void> {
          co_await target->undoContinuation(rev, kind);
        }(undoTarget, revision, previousKind));
      },
      widgets::UndoSnackBarOptions{.persist = true, .replaceCurrent = true});

  const std::optional<std::int64_t> firstSound = co_await playback.firstSound();
  if (!self->current()) co_return;
  // Three ends follow. No sound and nothing touched takes the continuation back and reports
  // failure; sound with nothing touched reports "started"; after any other queue change or command
  // the flow ends silently, leaving what was done since in place.
  const bool untouched = playback.queueRevision() == revision && playback.commandCount() == commands;
  if (!firstSound && untouched) {
    co_await playback.undoContinuation(revision, previousKind);
    // The undo it offered is spent.
    if (self->undoNotice_) self->undoNotice_->close();
    throw std::runtime_error("Playback did not start");
  }
  // The sender pauses on the "started" report, so it goes out only while the offered item is still
  // the current one.
  const PlaybackState now = playback.state();
  if (firstSound && untouched && now.current() && now.current()->id() == item.id())
    co_await repository->decide(offer.id(), "started", std::move(key));
}

// ---- the button ----

PlaybackHandoffButton::PlaybackHandoffButton(state::ProviderContainer& container, std::string userId,
                                             std::optional<PlaybackHandoffServices> services)
    : container_(container), userId_(std::move(userId)), own_(std::move(services)) {
  set_name("playback-handoff-button");
  get_style_context()->add_class("icon");
  set_relief(Gtk::RELIEF_NONE);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("computer-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(22);
  add(*image);
  image->show();
  // The button shows only an icon, so the title serves as both tooltip and accessible name, and
  // both follow a change of language.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.handoffTitle());
    widgets::setAccessibleName(*this, texts.handoffTitle());
  });
  signal_clicked().connect([this] { send(); });
}

PlaybackHandoffButton::~PlaybackHandoffButton() { alive_.reset(); }

// An enclosing inbox is looked up at each call and its services are not kept, so both share one
// set. The container's own are made at the first call without an inbox and then stay.
PlaybackHandoffServices& PlaybackHandoffButton::services() {
  if (own_) return *own_;
  if (auto* inbox = PlaybackHandoffInbox::of(*this)) return inbox->services();
  own_ = playbackHandoffServicesFor(container_);
  return *own_;
}

bool PlaybackHandoffButton::sameUser() {
  auto& s = services();
  const std::optional<std::string> signedIn = s.signedInUserId ? s.signedInUserId() : std::nullopt;
  return signedIn && *signedIn == userId_;
}

void PlaybackHandoffButton::notice(const std::string& text) {
  // Messages of a flow that ends after its user signed out are dropped, errors included.
  if (sameUser()) widgets::MessengerRef::of(*this).show(text);
}

void PlaybackHandoffButton::send() { async::spawn(tasks_, sendFlow(this)); }

async::Task<void> PlaybackHandoffButton::sendFlow(PlaybackHandoffButton* self) {
  // An offer to this device and the state of an earlier hand-off are settled first.
  if (auto* inbox = PlaybackHandoffInbox::of(*self)) {
    // If a pass is already running, `check` answers at once and the sending goes on without
    // waiting for that pass.
    auto start = [inbox](async::Completion<void> done) { inbox->check([done] { done.resolve(); }); };
    co_await async::fromCallback<void>(start);
  }
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*self);
  const std::string unavailable = texts.handoffUnavailable();
  try {
    if (!self->sameUser()) co_return;
    PlaybackHandoffServices& services = self->services();
    const authentication::ActiveDevices devices = co_await services.activeDevices();
    if (!self->sameUser()) co_return;

    const auto destinations = handoffDestinations(devices.sessions, devices.currentId);
    widgets::OverlayHost* host = widgets::OverlayHost::rootOf(*self);
    if (!host) co_return;
    auto* dialog = widgets::dialogColumn(texts.handoffTitle(), texts.handoffSendBody(), "handoff-send-dialog");
    auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    options->set_margin_bottom(16);
    // Keeps each button with its device id, because the click handlers can be connected only once
    // the modal route exists.
    std::vector<std::pair<Gtk::Button*, std::string>> choices;
    for (const auto& device : destinations) {
      auto* option = Gtk::make_managed<Gtk::Button>();
      option->set_name("handoff-device");
      option->set_relief(Gtk::RELIEF_NONE);
      auto* label = Gtk::make_managed<Gtk::Label>();
      // Platform texts come from other devices: never markup.
      label->set_use_markup(false);
      label->set_text(handoffDeviceLabel(device, texts.handoffTitle(), texts.localeName()));
      label->set_xalign(0);
      label->set_margin_start(12);
      label->set_margin_end(12);
      option->add(*label);
      options->pack_start(*option, Gtk::PACK_SHRINK);
      choices.emplace_back(option, device.deviceId);
    }
    dialog->pack_start(*options, Gtk::PACK_SHRINK);
    dialog->show_all();
    std::optional<std::string> chosen;
    auto ask = [self, host, dialog, &choices](async::Completion<std::optional<std::string>> answered) {
      self->dialog_ = host->pushModal(*dialog, {});
      std::weak_ptr<widgets::ModalRoute> route = self->dialog_;
      for (auto& [button, id] : choices) {
        // The handler holds the route weakly, so a button does not keep it alive, and a press
        // after it has gone does nothing.
        button->signal_clicked().connect([route, id = id] {
          if (auto open = route.lock()) open->close(id);
        });
      }
      self->dialog_->onClosed([answered](const std::any& result) {
        // A device button closes the route with its id as a string. The pointer form of the cast
        // gives null for any other result, so another way of closing counts as no choice instead
        // of throwing.
        const auto* id = std::any_cast<std::string>(&result);
        answered.resolve(id ? std::optional<std::string>(*id) : std::nullopt);
      });
    };
    chosen = co_await async::fromCallback<std::optional<std::string>>(ask);
    self->dialog_.reset();
    if (!self->sameUser() || !chosen) co_return;

    HandoffPlayback& playback = *services.playback;
    // Read after the dialog has closed, so the item and position sent are those at the time of the
    // choice, not of the press that opened it.
    const PlaybackState state = playback.state();
    if (!state.current()) co_return;
    // Noted before the send is awaited: a command given during that wait makes the comparison in
    // `followUp` fail, and playback here is not paused.
    const std::int64_t command = playback.commandGeneration();
    // Any kind other than video is sent as audio. The new `generation` key is what the follow-up
    // later compares with the hand-off it reads back.
    PlaybackHandoffRequest request{
        .destinationId = *chosen,
        .mediaId = state.current()->id(),
        .kind = state.current()->kind() == library::MediaKind::video ? "video" : "audio",
        .positionMs = handoffPositionMs(state.position()),
        .generation = services.newKey(),
    };
    PlaybackHandoff sent = co_await services.repository()->send(std::move(request));
    if (!self->sameUser()) co_return;
    // Stores the hand-off as the repository returned it, since the follow-up needs its id and
    // expiry. The inbox listens to this entry and starts its timer.
    self->container_.controller(sentPlaybackHandoffProvider(self->userId_))
        .set(SentPlaybackHandoff{.command = command, .request = std::move(sent)});
    self->notice(texts.handoffWaiting());
  } catch (const std::exception&) {
    self->notice(unavailable);
  }
}

// ---- start-up help ----

async::Task<bool> showBatteryPlaybackHelpIfDue(Gtk::Widget&, const BackgroundPlaybackWatch& watch) {
  // Nothing is awaited and the widget is not used. `watch` is held by reference, so it must live
  // until the task has run.
  co_return watch.due();
}

}  // namespace corvanta::playback
