#pragma once

// The stand-in service's one state: who is signed in on which token, and each account's own data.
// It lives on the main loop next to the server and is read and changed only by route handlers, so
// it needs no lock. A route that keeps something per account adds a member to `DevUserData`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/dev_service/demo_library.h"
#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

struct DevUser {
  std::string id;
  std::int64_t telegramId = 0;
  std::string phone;
};

struct DevDevice {
  std::string platform;
  std::string firstSeenAt;
  std::string lastSeenAt;
};

struct DevConsent {
  bool granted = false;
  std::optional<int> textVersion;
  std::string decidedAt;  // of the last grant or withdrawal; empty before any
};

// The account's side of the referral program.
struct DevReferral {
  bool redeemed = false;  // a friend's code was accepted
  int refusedTries = 0;   // codes tried that matched nobody
};

// Every account has this device besides its real ones: it takes hand-offs sent to it (accepted and
// started within a few seconds) and sends the offers of "/dev/handoff-offer".
inline constexpr char kFakeDeviceId[] = "dev-fake-device";
inline constexpr char kFakeDevicePlatform[] = "android";

struct DevHandoff {
  nlohmann::json record;
  std::string senderToken;  // the sending device's "X-Device-Token"
  std::int64_t expiresAt = 0;  // Unix seconds
  std::vector<std::string> keys;  // "<key>/<action>" of the decisions taken
};

// One account's data, made on its first sign-in.
// A simulated scan of a chat's older messages: it reports indexing for a few reads, then a larger
// window; the second finished run completes the history.
struct DevChatIndexRun {
  int readsLeft = 3;
  int runsDone = 0;
};

// An invite to another account's partner playlist, as the invited account holds it.
struct DevPartnerInvite {
  std::string id;
  std::string playlistId;
  std::string name;
  std::string ownerName;
  std::int64_t ownerTelegramId = 0;
  std::int64_t chatId = 0;  // the private chat the two share
  bool accepted = false;
  bool answered = false;  // accepted, declined or gone with a block
};

// The account's side of partner playlists.
struct DevPartnerData {
  bool seeded = false;
  std::vector<DevPartnerInvite> invites;
  std::vector<std::int64_t> blocked;  // Telegram ids
  std::map<std::string, bool> listening;  // the account's opt-in, by playlist id
};

// The account's Home layout: its shelves are null until the layout is first read or changed.
struct DevHomeLayout {
  std::int64_t revision = 1;
  nlohmann::json shelves;
  nlohmann::json discoveryChatIds;  // null until the account picks some
};

struct DevUserData {
  explicit DevUserData(DevUser user) : user(std::move(user)), library(makeDemoLibrary(this->user.telegramId)) {}

  DevUser user;
  std::map<std::string, DevDevice> devices;  // by device id
  DemoLibrary library;
  std::vector<std::string> recentPlays;  // media ids, the latest first
  std::map<std::string, std::int64_t> playsThisMonth;  // by media id
  nlohmann::json settings;  // null until the account's settings are first read or written
  std::map<std::string, DevConsent> consents;  // by scope
  DevReferral referral;
  std::vector<DevHandoff> handoffs;
  std::map<std::int64_t, DevChatIndexRun> chatIndexRuns;  // by chat id
  DevPartnerData partner;
  DevHomeLayout home;
  std::vector<std::shared_ptr<DevStream>> updateStreams;  // the open media update streams
  int addedDemoItems = 0;
};

// The tokens of one signed-in device.
struct DevSession {
  DevUser user;
  std::string accessToken;
  std::string refreshToken;
};

using DevUserHandler = std::function<DevResponse(const DevRequest&, DevUserData&)>;

// Rare states of the service to look at by hand, chosen by environment variables when the stand-in
// starts (`make run`); tests set them on the state itself. Read at each request.
struct DevSwitches {
  // CORVANTA_DEV_SYNC_STATE: the scan state the summary reports: "running", "failed" (a Telegram
  // error), "failed:<code>" (any scan error code, "auth_expired" for instance), "rate-limited" or
  // "throttled" (the summary stays fine but starting a scan is refused with too many requests).
  // Empty: fine.
  std::string syncState;
  // CORVANTA_DEV_SUPPORT_UNAVAILABLE set and not empty: support messages are refused with 503.
  bool supportUnavailable = false;
  // CORVANTA_DEV_LATEST_RELEASE: the newest release: "offered" (a newer version with a download
  // page), "forced" (the build's version is no longer supported; with a download page),
  // "forced-no-link" (the same without one). Anything else: none (JSON null).
  std::string latestRelease;

  static DevSwitches fromEnvironment();
};

class DevServiceState {
 public:
  // The account of a phone number: "dev-" and its digits.
  static DevUser userForPhone(const std::string& phone);

  // New tokens for `user` on `deviceId`, which joins the account's devices.
  DevSession openSession(const DevUser& user, const std::string& deviceId, const std::string& platform);
  // Trades a refresh token for new tokens of the same device; none when the token is unknown.
  std::optional<DevSession> refreshSession(const std::string& refreshToken, const std::string& platform);
  // Ends the device that holds `refreshToken`, if any.
  void endSession(const std::string& refreshToken);
  // Ends every token of every device (the devices stay known).
  void endAllSessions();
  // Ends every token of one device and forgets it.
  void forgetDevice(const std::string& userId, const std::string& deviceId);
  // Ends every token of the account and drops its data.
  void deleteAccount(const std::string& userId);

  // The account behind the request's bearer token; null when the token is missing or unknown.
  DevUserData* signedIn(const DevRequest& request);
  // The device behind the request's bearer token; empty when the token is missing or unknown.
  std::string deviceOf(const DevRequest& request) const;
  // The account and device id of the real device seen last; null when nobody signed in.
  DevUserData* latestDevice(std::string* deviceId);

  // Unix seconds as the routes that age records read them (tests move it on).
  std::function<std::int64_t()> clock;
  std::int64_t unixNow() const;

  // Runs `handler` with the data of the account behind the bearer token; a missing or unknown
  // token is refused with 401.
  DevHandler forUser(DevUserHandler handler);

  DevSwitches switches = DevSwitches::fromEnvironment();

 private:
  struct Grant {
    std::string userId;
    std::string deviceId;
  };
  const Grant* grantOf(const DevRequest& request) const;

  std::map<std::string, Grant> accessTokens_;
  std::map<std::string, Grant> refreshTokens_;
  std::map<std::string, DevUserData> users_;  // by user id
};

// Adds the Home shelf of a new source group to the account's layout (a new version): on while
// fewer than the most shelves allowed are on.
void addHomeShelfForGroup(DevUserData& account, const std::string& groupId);

// Registers every endpoint of the stand-in service over `state`, which outlives `service`.
void registerDefaultRoutes(DevService& service, DevServiceState& state);

}  // namespace corvanta::dev
