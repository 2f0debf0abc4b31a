/*
 * Keeps sign-ins and account data in memory and leads a request's bearer token to the account
 * behind it. `openSession` stores a grant of user and device under two random tokens and makes the
 * account's data on its first sign-in. `forUser` wraps a route so that each request passes
 * `signedIn` and `grantOf` before the handler sees that data. Removing a device or an account
 * clears its grants from both token maps too.
 */
#include "tools/dev_service/dev_service_state.h"

#include <glib.h>

#include <cstdlib>

#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

DevSwitches DevSwitches::fromEnvironment() {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  DevSwitches switches;
  switches.syncState = variable("CORVANTA_DEV_SYNC_STATE");
  // Any value that is not empty switches this on, "0" included.
  switches.supportUnavailable = !variable("CORVANTA_DEV_SUPPORT_UNAVAILABLE").empty();
  switches.latestRelease = variable("CORVANTA_DEV_LATEST_RELEASE");
  return switches;
}

DevUser DevServiceState::userForPhone(const std::string& phone) {
  const std::string digits = digitsOf(phone);
  DevUser user;
  user.id = "dev-" + digits;
  // Fifteen digits fit in 64 bits, so `stoll` cannot overflow; on an empty text it would throw,
  // hence the 1. "+1 555 0100" gives 15550100.
  user.telegramId = digits.empty() ? 1 : std::stoll(digits.substr(0, 15));
  user.phone = phone;
  return user;
}

DevSession DevServiceState::openSession(const DevUser& user, const std::string& deviceId,
                                        const std::string& platform) {
  DevSession session{user, randomHex(24), randomHex(24)};
  refreshTokens_[session.refreshToken] = Grant{user.id, deviceId};
  accessTokens_[session.accessToken] = Grant{user.id, deviceId};
  // `try_emplace` leaves a known account's data as it is, so signing in again keeps its library
  // and settings.
  auto [entry, made] = users_.try_emplace(user.id, user);
  auto& data = entry->second;
  if (made) data.devices[kFakeDeviceId] = DevDevice{kFakeDevicePlatform, utcNow(), utcNow()};
  auto& device = data.devices[deviceId];
  if (device.firstSeenAt.empty()) device.firstSeenAt = utcNow();
  device.lastSeenAt = utcNow();
  if (!platform.empty()) device.platform = platform;
  return session;
}

std::optional<DevSession> DevServiceState::refreshSession(const std::string& refreshToken,
                                                          const std::string& platform) {
  auto it = refreshTokens_.find(refreshToken);
  if (it == refreshTokens_.end()) return std::nullopt;
  // Copied, because the erase frees the entry. Erasing makes a refresh token good for one use, and
  // `at` finds the account since `deleteAccount` removes the tokens along with it.
  const Grant grant = it->second;
  refreshTokens_.erase(it);
  return openSession(users_.at(grant.userId).user, grant.deviceId, platform);
}

void DevServiceState::endSession(const std::string& refreshToken) {
  auto it = refreshTokens_.find(refreshToken);
  if (it == refreshTokens_.end()) return;
  // Copied, because `forgetDevice` erases this entry while still comparing others with its ids.
  const Grant grant = it->second;
  forgetDevice(grant.userId, grant.deviceId);
}

void DevServiceState::endAllSessions() {
  accessTokens_.clear();
  refreshTokens_.clear();
}

void DevServiceState::forgetDevice(const std::string& userId, const std::string& deviceId) {
  for (auto* tokens : {&refreshTokens_, &accessTokens_}) {
    std::erase_if(*tokens, [&](const auto& entry) {
      return entry.second.userId == userId && entry.second.deviceId == deviceId;
    });
  }
  if (auto it = users_.find(userId); it != users_.end()) it->second.devices.erase(deviceId);
}

void DevServiceState::deleteAccount(const std::string& userId) {
  for (auto* tokens : {&refreshTokens_, &accessTokens_}) {
    std::erase_if(*tokens, [&](const auto& entry) { return entry.second.userId == userId; });
  }
  users_.erase(userId);
}

const DevServiceState::Grant* DevServiceState::grantOf(const DevRequest& request) const {
  auto header = request.headers.find("authorization");
  // Header names arrive in lower case from `DevService::handle`. The value must start with exactly
  // "Bearer ", 7 characters with the space; the rest is the token.
  if (header == request.headers.end() || header->second.rfind("Bearer ", 0) != 0) return nullptr;
  auto it = accessTokens_.find(header->second.substr(7));
  return it == accessTokens_.end() ? nullptr : &it->second;
}

DevUserData* DevServiceState::signedIn(const DevRequest& request) {
  const Grant* grant = grantOf(request);
  if (!grant) return nullptr;
  auto it = users_.find(grant->userId);
  return it == users_.end() ? nullptr : &it->second;
}

std::int64_t DevServiceState::unixNow() const {
  return clock ? clock() : g_get_real_time() / G_USEC_PER_SEC;
}

std::string DevServiceState::deviceOf(const DevRequest& request) const {
  const Grant* grant = grantOf(request);
  return grant ? grant->deviceId : std::string();
}

// On equal times the device met later in map order wins. `deviceId` stays untouched when no real
// device is found.
DevUserData* DevServiceState::latestDevice(std::string* deviceId) {
  DevUserData* latest = nullptr;
  std::string latestSeen;
  for (auto& [id, data] : users_) {
    for (const auto& [device, seen] : data.devices) {
      // ISO 8601 UTC texts of one form sort as their times.
      if (device == kFakeDeviceId || seen.lastSeenAt < latestSeen) continue;
      latestSeen = seen.lastSeenAt;
      latest = &data;
      if (deviceId) *deviceId = device;
    }
  }
  return latest;
}

DevHandler DevServiceState::forUser(DevUserHandler handler) {
  return [this, handler = std::move(handler)](const DevRequest& request) {
    // Looked up at each request, not when the route is wrapped, so a session ended in between is
    // refused from the next request on.
    DevUserData* data = signedIn(request);
    if (!data) return refusal(401, "not_authenticated");
    return handler(request, *data);
  };
}

}  // namespace corvanta::dev
