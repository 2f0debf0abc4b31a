/*
 * Loads, changes and saves the playback preferences and the resume positions. A preference
 * controller starts loading in its constructor, through a reader that replaces a missing value or
 * a logged failure with a default; its setter writes to the store and publishes the new value,
 * going back to the previous one when the write fails. Resume positions live in one map in memory,
 * which is saved whole as JSON after a change and merged with the stored map once that has been
 * read. Coroutines that may outlive their controller work on copied shared pointers and check the
 * alive flag before touching it.
 */
#include "features/playback/application/playback_preference_controllers.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "features/library/domain/media_item.h"
#include "features/playback/data/local_settings_exception.h"

namespace corvanta::playback {
namespace {

// Rethrows the stored exception to get at its message. The pointer must not be null, since
// rethrowing a null one is undefined.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Nothing stored counts as on, and so does a failed read. The shared pointer is taken by value so
// that the coroutine frame keeps the preferences alive while it is suspended.
async::Task<bool> readSkipDuplicatesOrDefault(std::shared_ptr<PlaybackPreferences> preferences) {
  try {
    co_return (co_await preferences->readSkipDuplicates()).value_or(true);
  } catch (const std::exception& e) {
    g_warning("Cannot read duplicate skipping: %s", e.what());
  }
  co_return true;
}

// Keeps "never chosen" apart from "no minimum": a missing value gives the default, a stored 0
// gives nullopt, and another number, such as 45, is returned as it is.
async::Task<std::optional<std::int64_t>> readMinimumDurationOrDefault(std::shared_ptr<PlaybackPreferences> preferences) {
  try {
    auto stored = co_await preferences->readMinimumDurationSeconds();
    if (!stored) co_return kDefaultMinimumDurationSeconds;
    if (*stored == 0) co_return std::nullopt;
    co_return *stored;
  } catch (const std::exception& e) {
    g_warning("Cannot read the minimum duration: %s", e.what());
  }
  co_return kDefaultMinimumDurationSeconds;
}

async::Task<bool> readLoudnessOrDefault(std::shared_ptr<PlaybackPreferences> preferences) {
  try {
    co_return (co_await preferences->readLoudnessNormalization()).value_or(false);
  } catch (const std::exception& e) {
    g_warning("Cannot read loudness normalisation: %s", e.what());
  }
  co_return false;
}

async::Task<EqualiserPreset> readEqualiserOrDefault(std::shared_ptr<PlaybackPreferences> preferences) {
  try {
    auto name = co_await preferences->readEqualiser();
    // The view points into name, which lives until the parse has returned.
    co_return parseEqualiserPreset(name ? std::optional<std::string_view>(*name) : std::nullopt);
  } catch (const std::exception& e) {
    g_warning("Cannot read the equaliser preset: %s", e.what());
  }
  co_return EqualiserPreset::off;
}

}  // namespace

SkipDuplicatesController::SkipDuplicatesController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences)
    : StoredPreferenceController(ref, std::move(preferences)) {
  startLoading(readSkipDuplicatesOrDefault(preferences_));
}

async::Task<void> SkipDuplicatesController::setEnabled(bool on) {
  // Copied before the first suspension: the controller may be disposed during the write, and its
  // members may then no longer be read.
  auto alive = alive_;
  auto preferences = preferences_;
  auto sink = sink_;
  const bool previous = current().value_or(false);
  std::exception_ptr failure;
  try {
    co_await preferences->writeSkipDuplicates(on);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (*alive) publish(previous);
    // Thrown whether or not the controller is still alive, so the caller learns of the failed
    // write; the account is not told of a value that was not stored.
    throw LocalSettingsException("Cannot store duplicate skipping: " + describe(failure));
  }
  if (*alive) publish(on);
  AccountSettingsChange change{.skipDuplicates = on};
  // Runs even when the controller has gone during the write, because the choice is already stored.
  // An exception from here reaches the caller with the new value kept locally.
  co_await sink->push(change);
}

MinimumDurationController::MinimumDurationController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences)
    : StoredPreferenceController(ref, std::move(preferences)) {
  startLoading(readMinimumDurationOrDefault(preferences_));
}

async::Task<void> MinimumDurationController::setSeconds(std::optional<std::int64_t> seconds) {
  auto alive = alive_;
  auto preferences = preferences_;
  auto sink = sink_;
  // A stored 0 reads back as no minimum; publish it the same way.
  if (seconds == 0) seconds.reset();
  // The state has two levels of optional. value_or replaces only the outer one, a value not loaded
  // yet; a loaded "no minimum" stays nullopt and is restored as such.
  const auto previous = current().value_or(kDefaultMinimumDurationSeconds);
  try {
    co_await preferences->writeMinimumDurationSeconds(seconds);
  } catch (...) {
    if (*alive) publish(previous);
    throw;
  }
  if (*alive) publish(seconds);
  // The account change carries no minimum as 0: a call with 0 or nullopt publishes nullopt and
  // pushes 0, while a call with 45 publishes and pushes 45.
  AccountSettingsChange change{.minimumDurationSeconds = seconds.value_or(0)};
  co_await sink->push(change);
}

LoudnessNormalizationController::LoudnessNormalizationController(state::Ref& ref,
                                                                 std::shared_ptr<PlaybackPreferences> preferences)
    : StoredPreferenceController(ref, std::move(preferences)) {
  startLoading(readLoudnessOrDefault(preferences_));
}

async::Task<void> LoudnessNormalizationController::setEnabled(bool on) {
  auto alive = alive_;
  auto preferences = preferences_;
  const bool previous = current().value_or(false);
  // Published before the write, so that listeners such as the audio filters follow without waiting
  // for the store; a failed write takes it back below.
  publish(on);
  std::exception_ptr failure;
  try {
    co_await preferences->writeLoudnessNormalization(on);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (*alive) publish(previous);
    throw LocalSettingsException("Cannot store loudness normalisation: " + describe(failure));
  }
  // Published again, so that the stored choice replaces whatever was published while the write was
  // pending.
  if (*alive) publish(on);
}

EqualiserController::EqualiserController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences)
    : StoredPreferenceController(ref, std::move(preferences)) {
  startLoading(readEqualiserOrDefault(preferences_));
}

// Publishes first and stores afterwards, by name, the form the reader parses. On failure the
// previous preset returns and the store's own exception goes on to the caller.
async::Task<void> EqualiserController::choose(EqualiserPreset preset) {
  auto alive = alive_;
  auto preferences = preferences_;
  const EqualiserPreset previous = current().value_or(EqualiserPreset::off);
  publish(preset);
  try {
    co_await preferences->writeEqualiser(std::string(equaliserPresetName(preset)));
  } catch (...) {
    if (*alive) publish(previous);
    throw;
  }
}

// ---- resume positions ----------------------------------------------------------------------------

namespace {
constexpr std::int64_t kLongAudioSeconds = 600;
constexpr auto kShortestRemembered = std::chrono::seconds(30);
}  // namespace

ResumePositionsController::ResumePositionsController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences)
    : Controller({}), ref_(ref), preferences_(std::move(preferences)) {
  // The map stays empty until this finishes, so a lookup made before then finds nothing for a
  // position that exists only in the store.
  async::spawn(scope_, restore(this));
}

std::optional<std::chrono::milliseconds> ResumePositionsController::positionFor(const std::string& mediaId) const {
  auto found = state().find(mediaId);
  if (found == state().end()) return std::nullopt;
  return std::chrono::milliseconds(found->second);
}

// Videos qualify at any length, other items only with a known duration above 600 seconds; the rest
// return here without changing the map. A position under 30 seconds or from 95 percent of the
// duration on removes the entry instead. For 1,000 seconds, 949.9 is cut to 949 and remembered,
// while 950 is forgotten. Without a known duration the end cannot be detected, so a video is then
// remembered from 30 seconds on.
void ResumePositionsController::remember(const library::MediaItem& item, std::chrono::microseconds position) {
  const auto& duration = item.durationSeconds();
  if (item.kind() != library::MediaKind::video && !(duration && *duration > kLongAudioSeconds)) return;
  const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(position).count();
  const bool nearEnd = duration && *duration > 0 && static_cast<double>(wholeSeconds) >= 0.95 * static_cast<double>(*duration);
  if (position < kShortestRemembered || nearEnd) {
    forget(item.id());
    return;
  }
  changedIds_.insert(item.id());
  auto next = state();
  next[item.id()] = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
  setState(std::move(next));
  write();
}

void ResumePositionsController::forget(const std::string& mediaId) {
  // Recorded even when the map has no such entry: restore may still be waiting for the stored map,
  // and without this mark it would bring the forgotten position back.
  changedIds_.insert(mediaId);
  if (!state().count(mediaId)) return;
  auto next = state();
  next.erase(mediaId);
  setState(std::move(next));
  write();
}

// Saves the whole map as it is at this moment; an empty map is passed on as nullopt instead of an
// empty JSON object. The text is built before the task starts, so later changes do not alter it.
void ResumePositionsController::write() {
  std::optional<std::string> json;
  if (!state().empty()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [id, ms] : state()) object[id] = ms;
    json = object.dump();
  }
  async::spawn(scope_, writeMap(preferences_, std::move(json)));
}

async::Task<void> ResumePositionsController::writeMap(std::shared_ptr<PlaybackPreferences> preferences,
                                                      std::optional<std::string> json) {
  try {
    co_await preferences->writePositions(std::move(json));
  } catch (const std::exception& e) {
    g_warning("Cannot store the resume positions: %s", e.what());
  }
}

async::Task<void> ResumePositionsController::restore(ResumePositionsController* self) {
  auto alive = self->alive_;
  auto preferences = self->preferences_;
  try {
    auto text = co_await preferences->readPositions();
    if (!*alive || !text) co_return;
    // While the read was pending the provider may have moved to another preferences object;
    // positions from the old one must not enter this map.
    if (self->ref_.read(playbackPreferencesProvider) != preferences) co_return;
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // next check ends the restore without a warning.
    auto decoded = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!decoded.is_object()) co_return;
    std::map<std::string, std::int64_t> merged;
    for (const auto& [id, value] : decoded.items()) {
      if (self->changedIds_.count(id)) continue;
      // Only whole numbers that fit a signed 64-bit value are taken: 90000 passes, 90000.5 and a
      // quoted number are skipped. The unsigned check comes first because larger values would not
      // survive the conversion.
      if (value.is_number_integer() && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= INT64_MAX)) {
        merged[id] = value.get<std::int64_t>();
      }
    }
    // Positions set since the start win over stored ones. With a at 40000 and b at 50000 in the
    // store, remembering a at 70000 and forgetting b during the read leaves only a at 70000.
    for (const auto& [id, ms] : self->state()) merged[id] = ms;
    self->setState(std::move(merged));
    // Writes made during the read held only the entries known by then, so the merged map is saved
    // again; without changes the store needs no write.
    if (!self->changedIds_.empty()) self->write();
  } catch (const std::exception& e) {
    g_warning("Cannot restore the resume positions: %s", e.what());
  }
}

// ---- providers -----------------------------------------------------------------------------------

const state::ControllerProvider<SkipDuplicatesController> skipDuplicatesControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<SkipDuplicatesController>(ref, ref.watch(playbackPreferencesProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<MinimumDurationController> minimumDurationControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<MinimumDurationController>(ref, ref.watch(playbackPreferencesProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<LoudnessNormalizationController> loudnessNormalizationControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<LoudnessNormalizationController>(ref, ref.watch(playbackPreferencesProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<EqualiserController> equaliserControllerProvider(
    [](state::Ref& ref) { return std::make_unique<EqualiserController>(ref, ref.watch(playbackPreferencesProvider)); },
    state::Lifetime::keepAlive);

// The playback controller's services reach this one by single lookups without a subscription.
// keepAlive prevents its disposal between them, which would lose the map in memory and the set of
// changed ids.
const state::ControllerProvider<ResumePositionsController> resumePositionsControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<ResumePositionsController>(ref, ref.watch(playbackPreferencesProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
