/*
 * Fills a settings page with the cards and rows of one category. A switch picks the builder, which
 * adds a titled card and registers its rows under catalogue ids such as "account.limits", the ids
 * by which a search result or target finds its row. The context exists only while the page is
 * built, so callbacks that run later hold pointers to the container, the host and the task scope
 * instead. Values that load late arrive through provider watches or spawned tasks, and those
 * callbacks check that their widget still lives before touching it. Saves go back through the
 * controllers of the providers the rows display.
 */
#include "features/settings/presentation/settings_sections.h"

#include <atk/atk.h>
#include <gtkmm.h>

#include <memory>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/option_selector.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/authentication/presentation/active_devices_screen.h"
#include "features/authentication/presentation/delete_account_sheet.h"
#include "core/state/provider.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_formatters.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/application/keep_in_tray.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/domain/equaliser_preset.h"
#include "features/settings/presentation/async_settings_row.h"
#include "features/settings/presentation/settings_rows.h"
#include "features/settings/presentation/settings_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::settings {
namespace {

// Gives five lines: the subtitle, then one per limit. Only the four limit lines pass through
// localizeDigits, so the 20, 20, 100 and 1000 appear in the numerals of the locale.
std::string limitsText(const l10n::AppLocalizations& t) {
  const auto digits = [&](std::string text) { return localization::localizeDigits(text, t.localeName()); };
  return t.limitsSubtitle() + "\n" + digits(t.limitChatsPerFolder(20)) + "\n" + digits(t.limitFolders(20)) + "\n" +
         digits(t.limitPlaylists(100)) + "\n" + digits(t.limitPlaylistItems(1000));
}

// The sign-out button: asks first, then shows "Signing out…" until the sign-out returns.
class SignOutButton : public Gtk::Button {
 public:
  // Builds icon, spinner and label side by side in one box, so that run() can swap icon for
  // spinner and change the text without rebuilding the button.
  SignOutButton(const l10n::AppLocalizations& t, std::function<async::Task<void>()> signOut)
      : signOut_(std::move(signOut)) {
    set_name("settings-sign-out");
    set_halign(Gtk::ALIGN_START);
    set_margin_start(16);
    set_margin_top(8);
    set_margin_bottom(8);
    get_style_context()->add_class("outlined");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    icon_ = Gtk::make_managed<Gtk::Image>();
    icon_->set_from_icon_name("system-log-out-symbolic", Gtk::ICON_SIZE_BUTTON);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    spinner_->set_size_request(16, 16);
    label_ = Gtk::make_managed<Gtk::Label>(t.signOut());
    widgets::setLiveRegion(*label_);  // "Signing out…" is announced
    box->pack_start(*icon_, false, false);
    box->pack_start(*spinner_, false, false);
    box->pack_start(*label_, false, false);
    add(*box);
    box->show_all();
    // The order matters: show_all() above has just shown the spinner, so it is hidden after that
    // call. The no-show-all flag then keeps a later show_all() on the page from bringing it back
    // while no sign-out is running.
    spinner_->hide();
    spinner_->set_no_show_all(true);
    signal_clicked().connect([this] { ask(); });
  }

 private:
  // The texts are looked up at each click, not kept from construction, so the question follows the
  // language in use at that moment. A click during a running sign-out asks nothing.
  void ask() {
    if (running_) return;
    const l10n::AppLocalizations& t = widgets::localizationsFor(*this);
    widgets::ConfirmQuestion question{t.signOutConfirmTitle(), t.signOutConfirmBody(), t.cancel(), t.signOut(),
                                      true, "settings-sign-out-dialog"};
    // The answer may come after the page and this button are gone. The life token is tested before
    // run(), because the captured pointer would dangle by then.
    widgets::askToConfirm(*this, question, [this, life = widgets::lifeOf(*this)](bool yes) {
      if (yes && !life.expired()) run();
    });
  }

  // Tests for a missing callback before changing anything: returning later would leave the button
  // insensitive with its spinner turning, as only the completion callback below undoes that state.
  void run() {
    if (!signOut_) return;
    running_ = true;
    set_sensitive(false);
    label_->set_text(widgets::localizationsFor(*this).signingOut());
    icon_->hide();
    spinner_->show();
    spinner_->start();
    // The completion runs for success and failure alike. The widget part is skipped when the
    // button has been destroyed, while the logging needs no member and so happens either way,
    // which is why logSignOutFailure is static.
    async::spawn(scope_, signOut_(), [this, life = widgets::lifeOf(*this)](async::Outcome<void> outcome) {
      if (!life.expired()) {
        // A failed sign-out leaves the button usable again.
        running_ = false;
        set_sensitive(true);
        label_->set_text(widgets::localizationsFor(*this).signOut());
        spinner_->stop();
        spinner_->hide();
        icon_->show();
      }
      // Signed out all the same: the sign-in screen tells the user what could not be removed.
      if (outcome.error) logSignOutFailure(outcome.error);
    });
  }

  // An exception_ptr cannot be inspected directly, so it is rethrown here to reach its message.
  // The second handler covers thrown types that do not derive from std::exception; without it they
  // would escape into the completion callback.
  static void logSignOutFailure(std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      g_warning("Sign-out: %s", e.what());
    } catch (...) {
      g_warning("Sign-out failed");
    }
  }

  std::function<async::Task<void>()> signOut_;
  Gtk::Image* icon_;
  Gtk::Spinner* spinner_;
  Gtk::Label* label_;
  bool running_ = false;
  // Declared last, so it is destroyed first, while the callback and the other members its tasks
  // may refer to still exist.
  async::TaskScope scope_;
};

// Both parameters are taken by value: they move into the coroutine's frame, so the cache and the
// user id stay alive while the call is suspended. A reference to the caller's shared pointer would
// dangle once askUsedBytes returns.
async::Task<std::int64_t> usedBytesOf(std::shared_ptr<offline_media::OfflineMediaCache> cache, std::string userId) {
  co_return co_await cache->usedBytes(std::move(userId));
}

// Asks the offline cache how much the signed-in user's files take; `apply` gets it while `owner` lives.
void askUsedBytes(Gtk::Widget& owner, const SectionContext& context, std::function<void(std::int64_t)> apply) {
  // Without a cache nothing is spawned and `apply` is never called. A failed count is dropped in
  // the same way, so callers must already show something sensible for an unknown size.
  auto cache = context.container.read(offline_media::offlineMediaCacheProvider);
  if (!cache) return;
  async::spawn(context.tasks, usedBytesOf(std::move(cache), context.callbacks.session.userId),
               [life = widgets::lifeOf(owner), apply = std::move(apply)](async::Outcome<std::int64_t> used) {
                 if (!life.expired() && used.ok()) apply(*used.value);
               });
}

// One line under the profile: the library's tracks and chats and, once known and above zero, the size
// of the downloads. Nothing while the library has no chats.
Gtk::Widget& libraryFacts(const SectionContext& context) {
  auto* line = Gtk::make_managed<Gtk::Label>();
  line->set_name("settings-library-facts");
  line->set_justify(Gtk::JUSTIFY_CENTER);
  line->set_line_wrap(true);
  // Keeps a show_all() on the page from revealing an empty line; from here on only render()
  // decides whether it is visible.
  line->set_no_show_all(true);
  line->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*line, theme::TextRole::bodySmall);
  struct Facts {
    std::int64_t tracks = 0;
    std::int64_t chats = 0;
    std::int64_t bytes = 0;
  };
  // Shared by two sources that finish in either order, the library watch and the byte count. Each
  // writes only its own fields and then renders the whole line, so neither overwrites what the
  // other has delivered.
  auto facts = std::make_shared<Facts>();
  auto render = [line, facts] {
    const l10n::AppLocalizations& t = widgets::localizationsFor(*line);
    const auto digits = [&](std::string text) { return localization::localizeDigits(text, t.localeName()); };
    std::vector<std::string> parts{digits(t.chatTrackCount(facts->tracks)), digits(t.folderChatCount(facts->chats))};
    // Zero covers both "not counted yet" and "no downloads", and the size is left out in both
    // cases. With 3 chats, 120 tracks and 0 bytes the line has two parts; a later count above zero
    // adds the third.
    if (facts->bytes > 0) parts.push_back(library::formatStorageSize(facts->bytes, t, t.localeName()));
    line->set_text(localization::joinFacts(parts, t.localeName()));
    // Visibility depends on the chats alone. A byte count that arrives before the library
    // therefore sets the text but leaves the line hidden until chats are known.
    line->set_visible(facts->chats > 0);
  };
  bindWatchWithTexts(*line, context.container, library::libraryControllerProvider(context.callbacks.session.userId),
                     [facts, render](const state::AsyncValue<library::LibraryState>& value) {
                       const library::LibraryState* state = value.valueOrNull();
                       // While the library is loading or has failed without a value, the state is
                       // null and counts as zero chats, which hides the line.
                       facts->chats = state ? static_cast<std::int64_t>(state->chatSummaries().size()) : 0;
                       // The callback runs again on library changes and the captured total
                       // survives between runs, so it starts from zero each time. Chats with 10
                       // and 5 items give 15; without the reset a second run would give 30.
                       facts->tracks = 0;
                       if (state)
                         for (const auto& chat : state->chatSummaries()) facts->tracks += chat.mediaCount();
                       render();
                     });
  askUsedBytes(*line, context, [facts, render](std::int64_t bytes) {
    facts->bytes = bytes;
    render();
  });
  return *line;
}

void accountSections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  const authentication::AuthSession& session = context.callbacks.session;
  // The profile header, read as one item.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  header->set_name("settings-profile");
  header->set_margin_top(16);
  auto* avatar = Gtk::make_managed<widgets::ChatAvatarImage>(context.container, session.userId, session.telegramId,
                                                             72, "avatar-default-symbolic", session.firstName);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  header->pack_start(*avatar, false, false);
  std::vector<std::string> names{session.firstName};
  // An absent or empty last name is left out, so the join adds no trailing space.
  if (session.lastName && !session.lastName->empty()) names.push_back(*session.lastName);
  auto* name = Gtk::make_managed<Gtk::Label>(localization::bidiIsolateJoin(names, " "));
  theme::applyTextStyle(*name, theme::TextRole::titleLarge);
  header->pack_start(*name, false, false);
  // Collects the spoken text in the order of the labels, adding the handle only when there is one.
  // It is read back from the label so that the two cannot differ.
  std::string spoken = name->get_text();
  if (session.username && !session.username->empty()) {
    auto* handle = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate("@" + *session.username));
    handle->get_style_context()->add_class("fg-textSecondary");
    header->pack_start(*handle, false, false);
    spoken += ", " + handle->get_text();
  }
  auto* note = Gtk::make_managed<Gtk::Label>(t.profileFromTelegram());
  note->set_line_wrap(true);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*note, theme::TextRole::bodySmall);
  header->pack_start(*note, false, false);
  header->pack_start(libraryFacts(context), false, false);
  // Replaces separate reading of the labels with name, handle and note in one string. The library
  // facts are not part of it, since they are filled in later and can change.
  widgets::setAccessibleName(*header, spoken + ", " + note->get_text());
  page.pack_start(*header, false, false);

  Gtk::Box& card = addSection(page, t.accountSettings(), "settings-section-account");
  // Plain pointers for the click handler below, which runs long after `context` has gone. The
  // container must outlive the page.
  state::ProviderContainer* container = &context.container;
  Gtk::Box* pageBox = &page;
  addTarget(card, context, "account.activeDevices",
      navRow("computer-symbolic", t.activeDevices(), t.activeDevicesSubtitle(), [container, pageBox] {
        // The navigator is looked up at the click, starting from the page. If there is none the
        // click does nothing, and no screen is created that would have no parent to own it.
        if (auto* navigator = widgets::Navigator::rootOf(*pageBox)) {
          auto* devices = Gtk::make_managed<authentication::ActiveDevicesScreen>(*container);
          devices->show_all();
          navigator->push(*devices, "active_devices");
        }
      }));
  // This row only informs, so it has no action. Its subtitle holds several lines, and wrapping
  // lets long translations break instead of widening the page.
  auto& limits = navRow("view-list-symbolic", t.limitsTitle(), limitsText(t), nullptr);
  limits.subtitle().set_line_wrap(true);
  addTarget(card, context, "account.limits", limits);
  addTarget(card, context, "account.signOut",
      *Gtk::make_managed<SignOutButton>(t, context.callbacks.onSignOut));
  auto* remove = Gtk::make_managed<authentication::DeleteAccountButton>(context.container);
  remove->set_halign(Gtk::ALIGN_START);
  remove->set_margin_start(16);
  remove->set_margin_bottom(8);
  addTarget(card, context, "account.deleteAccount", *remove);
}

void appearanceSections(Gtk::Box& page, const SectionContext& context) {
  Gtk::Box& card = addSection(page, context.texts.settingsAppearance(), "settings-section-appearance");
  // Leaves the card with its heading only. The return must come before the dereferences below, and
  // it also means that no appearance entry registers a row to be found.
  if (!context.callbacks.appearance || !context.callbacks.appearanceTexts) return;
  const widgets::AppearanceDeps deps{*context.callbacks.appearance, *context.callbacks.appearanceTexts};
  addTarget(card, context, "appearance.language", *Gtk::make_managed<widgets::LanguageSettingsTile>(deps));
  addTarget(card, context, "appearance.theme", *Gtk::make_managed<widgets::ThemeSettingsTile>(deps));
  addTarget(card, context, "appearance.highContrast", *Gtk::make_managed<widgets::HighContrastSettingsTile>(deps));
  addTarget(card, context, "appearance.pureBlack", *Gtk::make_managed<widgets::PureBlackSettingsTile>(deps));
}

void librarySections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  Gtk::Box& card = addSection(page, t.librarySettings(), "settings-section-library");
  addTarget(card, context, "library.monthRecap",
      navRow("x-office-presentation-symbolic", t.monthRecapTitle(), t.monthRecapSubtitle(),
             context.callbacks.openMonthRecap));
  addTarget(card, context, "library.customizeHome",
      navRow("corvanta-tune-symbolic", t.customizeHome(), t.manageShelvesSubtitle(),
             context.callbacks.openShelfManager));
}

// The keys (isolated, left to right) and what they do, one per line.
std::string shortcutsText(const l10n::AppLocalizations& t) {
  // The test is on the prefix, so regional locales such as "ar_EG" take the same text as plain
  // "ar".
  const std::string searchLabel = t.localeName().starts_with("ar") ? t.roadmapCategorySearch() : t.search();
  const std::pair<const char*, std::string> lines[] = {
      {"Space · Ctrl+Space", t.shortcutPlayPause()}, {"Ctrl+→ · Ctrl+←", t.shortcutNextPrevious()},
      {"/ · Ctrl+F", searchLabel},                   {"S · R", t.shortcutShuffleRepeat()},
      {"F5", t.shortcutRefresh()},
  };
  std::string text;
  for (const auto& [keys, label] : lines) {
    // The break goes before each line except the first, so the text neither starts nor ends with
    // an empty line.
    if (!text.empty()) text += "\n";
    text += localization::bidiIsolate(keys) + " — " + label;
  }
  return text;
}

// No value means no minimum and reads as "any duration". The division is by whole minutes: 180
// gives 3, and anything below 60 would read as zero minutes.
std::string durationLabel(const l10n::AppLocalizations& t, const std::optional<std::int64_t>& seconds) {
  // Minutes with the remainder dropped: 90 s stored elsewhere reads "1 min".
  return seconds ? localization::localizeDigits(t.minuteCount(*seconds / 60), t.localeName()) : t.anyDuration();
}

// Catches whatever the save throws, so the spawned task ends without an error. The container is
// held by plain pointer across the wait and has to outlive the task.
async::Task<void> storeMinimumDuration(state::ProviderContainer* container, std::optional<std::int64_t> seconds) {
  // The controller restores the shown value itself; this row shows no message.
  try {
    co_await container->controller(playback::minimumDurationControllerProvider).setSeconds(seconds);
  } catch (...) {
  }
}

// The last function builds the control from a loaded value and may run long after this one has
// returned. It therefore captures the container and task scope as pointers and takes its texts
// from the widget it is given, not from `context`.
Gtk::Widget& minimumDurationRow(const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  state::ProviderContainer* container = &context.container;
  async::TaskScope* tasks = &context.tasks;
  return asyncValueRow(
      context.container, playback::minimumDurationControllerProvider, "alarm-symbolic", t.minimumMediaDuration(),
      [container] { container->invalidate(playback::minimumDurationControllerProvider); },
      [container, tasks](Gtk::Widget& shown, const std::optional<std::int64_t>& current, bool refreshing) -> Gtk::Widget* {
        auto* row = Gtk::make_managed<widgets::SettingsRow>("alarm-symbolic", false);
        row->set_name("settings-minimum-duration");
        const l10n::AppLocalizations& texts = widgets::localizationsFor(shown);
        row->setTexts(texts.minimumMediaDuration(), durationLabel(texts, current));
        // While a refresh is under way the old value stays readable but cannot be clicked, so no
        // choice is made against a value about to be replaced.
        row->set_sensitive(!refreshing);
        row->signal_clicked().connect([row, container, tasks, current] {
          const l10n::AppLocalizations& texts = widgets::localizationsFor(*row);
          using Seconds = std::optional<std::int64_t>;
          // An empty value is a real choice here, "any duration". The selector's result is
          // therefore an optional around an optional: the outer one empty means nothing was
          // chosen, the inner one empty means no minimum.
          std::vector<widgets::AppOption<Seconds>> options{{std::nullopt, texts.anyDuration(), ""}};
          // The labels come from the same function as the row's subtitle: 1, 3 and 5 minutes. A
          // stored 90 s reads as 1 minute but equals none of these, so picking 1 minute then still
          // saves 60.
          for (std::int64_t s : {60, 180, 300}) options.push_back({s, durationLabel(texts, s), ""});
          widgets::showAppOptionSelector<Seconds>(
              *row, texts.minimumMediaDuration(), options, std::optional<Seconds>(current), texts.close(),
              [container, tasks, current, life = widgets::lifeOf(*row)](std::optional<Seconds> chosen) {
                // Tests the outer optional before reading the inner one. With 180 current, picking
                // 180 again saves nothing, while picking "any duration" passes on and stores an
                // empty value.
                if (!chosen || *chosen == current || life.expired()) return;
                async::spawn(*tasks, storeMinimumDuration(container, *chosen));
              });
        });
        return row;
      });
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a preset is added. The return after it covers values outside the enumeration.
std::string presetLabel(const l10n::AppLocalizations& t, playback::EqualiserPreset preset) {
  switch (preset) {
    case playback::EqualiserPreset::off: return t.equaliserOff();
    case playback::EqualiserPreset::bass: return t.equaliserBass();
    case playback::EqualiserPreset::voice: return t.equaliserVoice();
    case playback::EqualiserPreset::treble: return t.equaliserTreble();
  }
  return t.equaliserOff();
}

// Works like the minimum duration row, except that the save goes through saveSetting with the host
// widget, where the other row swallows failures.
Gtk::Widget& equaliserRow(const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  state::ProviderContainer* container = &context.container;
  // The context lives while the page is built; the rows keep the screen and its tasks.
  Gtk::Widget* host = &context.host;
  async::TaskScope* tasks = &context.tasks;
  return asyncValueRow(
      context.container, playback::equaliserControllerProvider, "corvanta-tune-symbolic", t.equaliser(),
      [container] { container->invalidate(playback::equaliserControllerProvider); },
      [container, host, tasks](Gtk::Widget& shown, const playback::EqualiserPreset& current,
                               bool refreshing) -> Gtk::Widget* {
        auto* row = Gtk::make_managed<widgets::SettingsRow>("corvanta-tune-symbolic", false);
        row->set_name("settings-equaliser");
        const l10n::AppLocalizations& texts = widgets::localizationsFor(shown);
        // The chosen preset comes first and the description goes on a second line, so the current
        // value stays at the start of the subtitle.
        row->setTexts(texts.equaliser(), presetLabel(texts, current) + "\n" + texts.equaliserDescription());
        row->set_sensitive(!refreshing);
        row->signal_clicked().connect([row, container, host, tasks, current] {
          const l10n::AppLocalizations& texts = widgets::localizationsFor(*row);
          using playback::EqualiserPreset;
          std::vector<widgets::AppOption<EqualiserPreset>> options;
          for (EqualiserPreset p : {EqualiserPreset::off, EqualiserPreset::bass, EqualiserPreset::voice,
                                    EqualiserPreset::treble})
            options.push_back({p, presetLabel(texts, p), ""});
          widgets::showAppOptionSelector<EqualiserPreset>(
              *row, texts.equaliser(), options, current, texts.close(),
              [container, host, tasks, current, life = widgets::lifeOf(*row)](std::optional<EqualiserPreset> chosen) {
                // Choosing the preset already in use starts no save, and neither does an answer
                // that arrives after the row was replaced or destroyed.
                if (!chosen || *chosen == current || life.expired()) return;
                saveSetting(*host, *tasks, container->controller(playback::equaliserControllerProvider).choose(*chosen));
              });
        });
        return row;
      });
}

void playbackSections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  state::ProviderContainer& container = context.container;
  Gtk::Box& card = addSection(page, t.settingsPlayback(), "settings-section-playback");
  state::ProviderContainer* owner = &container;
  addTarget(card, context, "playback.minimumDuration", minimumDurationRow(context));
  // Both subtitles are copied into the function as strings, and the switch's value picks one. The
  // setter goes through `owner`, because `context` is gone by the time the switch is used.
  addTarget(card, context, "playback.skipDuplicates",
      asyncSwitch(container, playback::skipDuplicatesControllerProvider,
                  {"edit-copy-symbolic", t.skipDuplicatesSetting(),
                   [on = t.skipDuplicatesSettingOn(), off = t.skipDuplicatesSettingOff()](bool v) { return v ? on : off; },
                   [owner](bool v) { return owner->controller(playback::skipDuplicatesControllerProvider).setEnabled(v); },
                   nullptr, nullptr}));
  addTarget(card, context, "playback.loudness",
      asyncSwitch(container, playback::loudnessNormalizationControllerProvider,
                  {"audio-volume-medium-symbolic", t.loudnessNormalization(),
                   [text = t.loudnessNormalizationDescription()](bool) { return text; },
                   [owner](bool v) {
                     return owner->controller(playback::loudnessNormalizationControllerProvider).setEnabled(v);
                   },
                   nullptr, nullptr}));
  // The equaliser takes no space while the player cannot filter audio (its target then fails).
  auto* equaliser = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  equaliser->pack_start(equaliserRow(context), false, false);
  // The widget returned here, not the inner box, goes into the card, so hiding it also removes
  // whatever the target adds around the row.
  Gtk::Widget* equaliserTarget = context.targetRow("playback.equaliser", *equaliser);
  // A show_all() on the page stops at a widget with this flag and does not reach its children. The
  // inner box is therefore shown by its own call below, and the watch then only has to toggle the
  // outer widget.
  equaliserTarget->set_no_show_all(true);
  card.pack_start(*equaliserTarget, false, false);
  equaliser->show_all();
  // Follows the playback state for as long as the page is up, so the row appears or disappears
  // when filter support changes, without rebuilding the page.
  widgets::bindWatch(*equaliserTarget, container, playback::playbackControllerProvider,
                     [equaliserTarget](const playback::PlaybackState& state) {
                       equaliserTarget->set_visible(state.audioFiltersSupported());
                     });
  auto& shortcuts = navRow("input-keyboard-symbolic", t.keyboardShortcuts(), shortcutsText(t), nullptr);
  addTarget(card, context, "playback.keyboardShortcuts", shortcuts);

  // The tray switch's controller holds a plain value: shown as loaded at once.
  AsyncSwitchConfig tray{"focus-legacy-systray-symbolic", t.keepInTray(),
                         [text = t.keepInTraySubtitle()](bool) { return text; },
                         [owner](bool v) { return owner->controller(playback::keepInTrayProvider).set(v); }, nullptr,
                         [owner] { owner->invalidate(playback::keepInTrayProvider); }};
  auto* trayRow = Gtk::make_managed<AsyncSwitchRow>(std::move(tray));
  // The listener receives a bare bool and wraps it as loaded data, the form the switch row's
  // update() takes. The subscription is handed to the row itself, because the listener captures
  // that row by plain pointer and must not outlast it.
  trayRow->keep(container.listen(
      playback::keepInTrayProvider,
      [trayRow](const bool& keep) { trayRow->update(state::AsyncValue<bool>::data(keep)); }, true));
  addTarget(card, context, "playback.keepInTray", *trayRow);
}

void downloadsSections(Gtk::Box& page, const SectionContext& context) {
  const l10n::AppLocalizations& t = context.texts;
  Gtk::Box& card = addSection(page, t.downloadsSettings(), "settings-section-downloads");
  // Starts with an empty subtitle, which also remains when there is no cache or the count fails.
  auto& manage = navRow("folder-download-symbolic", t.downloads(), "", context.callbacks.openDownloads);
  manage.set_name("settings-downloads");
  widgets::SettingsRow* manageRow = &manage;
  // The size once the cache has counted it; nothing before.
  askUsedBytes(manage, context, [manageRow](std::int64_t bytes) {
    // The texts are looked up when the count arrives, since the context's are only for building.
    // Unlike the line under the profile, a size of zero is shown here too.
    const l10n::AppLocalizations& texts = widgets::localizationsFor(*manageRow);
    manageRow->setTexts(texts.downloads(), library::formatStorageSize(bytes, texts, texts.localeName()));
  });
  addTarget(card, context, "downloads.manage", manage);
  state::ProviderContainer* owner = &context.container;
  addTarget(card, context, "downloads.wifiOnly",
      asyncSwitch(context.container, playback::downloadsWifiOnlyControllerProvider,
                  {"network-wireless-symbolic", t.downloadsWifiOnly(),
                   [text = t.downloadsWifiOnlySubtitle()](bool) { return text; },
                   [owner](bool v) {
                     return owner->controller(playback::downloadsWifiOnlyControllerProvider).setEnabled(v);
                   },
                   nullptr, nullptr}));
}

}  // namespace

// Only appends to `page`, so the caller must pass an empty one to avoid doubled sections. A value
// outside the enumeration matches no case and adds nothing.
void buildCategorySections(Gtk::Box& page, SettingsCategory category, const SectionContext& context) {
  switch (category) {
    case SettingsCategory::account: accountSections(page, context); return;
    case SettingsCategory::appearance: appearanceSections(page, context); return;
    case SettingsCategory::library: librarySections(page, context); return;
    case SettingsCategory::playback: playbackSections(page, context); return;
    case SettingsCategory::downloads: downloadsSections(page, context); return;
    case SettingsCategory::privacy: privacySections(page, context); return;
    case SettingsCategory::notifications: notificationSections(page, context); return;
    case SettingsCategory::help: helpSections(page, context); return;
    case SettingsCategory::about: aboutSections(page, context); return;
  }
}

}  // namespace corvanta::settings
