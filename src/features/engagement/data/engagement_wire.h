#pragma once

// The strict readers of the engagement service's records. A value of another JSON type than its key
// allows, a missing required key or a list element that is not an object raises
// json::JsonFormatError; absent keys take their defaults and unknown enumeration texts their fallback.

#include <optional>
#include <string>

#include "core/json/json_reader.h"
#include "core/time/date_time.h"
#include "features/engagement/domain/app_release.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::engagement::wire {

// "reviewing", "planned", "in_development", "beta", "released", "declined", "duplicate"; anything
// else, "received" included, gives received.
FeedbackStatus feedbackStatusFrom(const std::optional<std::string>& text);

FeedbackItem feedbackFrom(const json::JsonObject& o);
// An absent or null object gives all zeros.
FeedbackImpact impactFrom(const std::optional<json::JsonObject>& o);
RoadmapItem roadmapItemFrom(const json::JsonObject& o);
AppNotification notificationFrom(const json::JsonObject& o);
Announcement announcementFrom(const json::JsonObject& o);
RoadmapComment commentFrom(const json::JsonObject& o);
NotificationPreferences preferencesFrom(const json::JsonObject& o);
AppRelease releaseFrom(const json::JsonObject& o);
// Text or none, read as ISO 8601 and shown as local time; none or unparsable gives the current time.
time::DateTime localTimeOf(const json::JsonObject& o, std::string_view key);

}  // namespace corvanta::engagement::wire
