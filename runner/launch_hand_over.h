#pragma once

// A launch of the program when an instance already runs in the session: this process hands its
// command line to that instance over the session bus, or becomes the instance itself when there is
// none (or it ends meanwhile).
//
// The decisions of a hand-over are kept apart from the bus (`HandOverDecisions`), so that every
// order in which the instance's answer, its end and the waiting time can arrive is decided in one
// place.

#include <gio/gio.h>
#include <sys/types.h>

#include <optional>
#include <string>

// What the running instance answers a launch it can no longer take: it is ending, and the launch
// starts an instance of its own once it is gone.
inline constexpr int kLaunchRefused = 75;
// How long a launch waits for an instance of another build to answer before it activates it, or
// hands it the link, the way GLib does. An instance of this build is waited for as long as it runs:
// the command line stays queued in it, so anything sent on top would reach it twice.
inline constexpr guint kHandOverTimeoutMs = 3000;

// The object path GLib gives an application's object: the id with its dots as slashes.
std::string application_object_path(const char* application_id);

// Whether process `pid` runs the file at `path`: the same file, not one that was replaced (an
// upgrade) or removed since the process started.
bool process_runs_executable(pid_t pid, const char* path);

// What a launch does next while it waits for the running instance.
enum class HandOverStep {
  kWait,           // nothing to do yet
  kCheckOwner,     // ask the bus whether the instance still owns the name, then `owner_checked`
  kTaken,          // the instance has the launch: this process ends with success
  kSendFallback,   // activate the instance, or hand it the link, without a command line; then end
  kWaitForEnd,     // the instance refused (it is ending): start an instance once the name is free
  kStartInstance,  // the instance is gone: this process registers as the instance
};

// The decisions of one hand-over to one running instance. Each event answers the step to take; the
// first step that ends the hand-over (all but kWait and kCheckOwner) is kept, and events after it
// change nothing.
class HandOverDecisions {
 public:
  explicit HandOverDecisions(bool same_build) : same_build_(same_build) {}

  // The instance answered the command line with `status`.
  HandOverStep answered(int status);
  // The command line failed: the instance never takes it (an error, or the instance ended).
  HandOverStep failed();
  // The time an instance of another build is given to answer is up.
  HandOverStep fallback_due();
  // The instance no longer owns the application's name.
  HandOverStep name_vanished();
  // The answer to kCheckOwner: whether the instance addressed still owns the name.
  HandOverStep owner_checked(bool still_owner);

  bool finished() const { return final_.has_value(); }

 private:
  HandOverStep step(HandOverStep next);

  bool same_build_;
  std::optional<HandOverStep> final_;
};

// How a launch ended up.
enum class LaunchOutcome {
  kHandedOver,   // the running instance has it: end with success
  kFailed,       // neither handed over nor registered: end with status 1 (the reason is logged)
  kInstance,     // this process is the instance: open the link or activate
  kLaunchAgain,  // another launch became the instance meanwhile: start over with a new application
};

// The launch protocol of a starting process, run from the application's local command line:
// `arguments` is the whole command line, `first` the first argument after the program's name.
LaunchOutcome launch_hand_over_or_register(GApplication* application, char** arguments, const char* first);

// Opens the link when `first` is one of the program's own, else activates.
void launch_locally(GApplication* application, const char* first);
