/*
 * Turns the engagement enums into their text names, turns two of them back, and derives changed
 * copies of roadmap items and announcements. Both parsers compare against what nameOf returns, so
 * a name edited there changes reading and writing together. The record methods are const: each
 * copies its object, adjusts the copy and returns it, so a caller can hold on to the earlier value
 * and go back to it.
 */
#include "features/engagement/domain/engagement.h"

#include <algorithm>

namespace corvanta::engagement {

// The switches in these functions have no default label, which lets a compiler warn when a new
// enumerator is left out. The return after the switch is reached only by a value outside the
// listed ones.
std::string_view nameOf(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::feedback: return "feedback";
    case FeedbackKind::bug: return "bug";
    case FeedbackKind::feature: return "feature";
  }
  return "feedback";
}

std::string_view nameOf(FeedbackStatus status) {
  switch (status) {
    case FeedbackStatus::received: return "received";
    case FeedbackStatus::reviewing: return "reviewing";
    case FeedbackStatus::planned: return "planned";
    case FeedbackStatus::inDevelopment: return "inDevelopment";
    case FeedbackStatus::beta: return "beta";
    case FeedbackStatus::released: return "released";
    case FeedbackStatus::declined: return "declined";
    case FeedbackStatus::duplicate: return "duplicate";
  }
  return "received";
}

// A new category also needs an entry in kAllFeedbackCategories. feedbackCategoryFrom searches that
// list and would not recognise the name otherwise.
std::string_view nameOf(FeedbackCategory category) {
  switch (category) {
    case FeedbackCategory::playback: return "playback";
    case FeedbackCategory::playlists: return "playlists";
    case FeedbackCategory::offline: return "offline";
    case FeedbackCategory::search: return "search";
    case FeedbackCategory::telegram: return "telegram";
    case FeedbackCategory::desktop: return "desktop";
    case FeedbackCategory::mobile: return "mobile";
    case FeedbackCategory::appearance: return "appearance";
    case FeedbackCategory::sharing: return "sharing";
    case FeedbackCategory::performance: return "performance";
    case FeedbackCategory::other: return "other";
  }
  return "other";
}

std::string_view nameOf(RoadmapSort sort) {
  switch (sort) {
    case RoadmapSort::updated: return "updated";
    case RoadmapSort::top: return "top";
    case RoadmapSort::newest: return "newest";
    case RoadmapSort::trending: return "trending";
  }
  return "updated";
}

std::string_view nameOf(AppNotificationKind kind) {
  switch (kind) {
    case AppNotificationKind::announcement: return "announcement";
    case AppNotificationKind::requestStatus: return "requestStatus";
    case AppNotificationKind::roadmapUpdate: return "roadmapUpdate";
    case AppNotificationKind::broadcast: return "broadcast";
    case AppNotificationKind::partnerPlaylist: return "partnerPlaylist";
    case AppNotificationKind::newMedia: return "newMedia";
    case AppNotificationKind::teamReply: return "teamReply";
  }
  return "announcement";
}

std::string_view nameOf(AnnouncementCategory category) {
  switch (category) {
    case AnnouncementCategory::release: return "release";
    case AnnouncementCategory::feature: return "feature";
    case AnnouncementCategory::notice: return "notice";
  }
  return "release";
}

std::string_view nameOf(AnnouncementReaction reaction) {
  switch (reaction) {
    case AnnouncementReaction::loved: return "loved";
    case AnnouncementReaction::good: return "good";
    case AnnouncementReaction::problem: return "problem";
  }
  return "good";
}

std::string_view nameOf(TelegramMessagesStatus status) {
  switch (status) {
    case TelegramMessagesStatus::off: return "off";
    case TelegramMessagesStatus::waiting: return "waiting";
    case TelegramMessagesStatus::on: return "on";
    case TelegramMessagesStatus::unreachable: return "unreachable";
  }
  return "off";
}

std::string_view segmentOf(CommentTarget target) {
  return target == CommentTarget::releaseNote ? "announcements" : "roadmap";
}

// Absent text and unknown text both give none, so a caller cannot tell them apart. Case counts:
// "search" is found, "Search" is not.
std::optional<FeedbackCategory> feedbackCategoryFrom(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  for (FeedbackCategory category : kAllFeedbackCategories) {
    if (nameOf(category) == *text) return category;
  }
  return std::nullopt;
}

std::optional<AnnouncementReaction> announcementReactionFrom(std::string_view text) {
  // The reactions are listed by hand, so a new enumerator must be added here too or its name reads
  // as none.
  for (auto reaction : {AnnouncementReaction::loved, AnnouncementReaction::good, AnnouncementReaction::problem}) {
    if (nameOf(reaction) == text) return reaction;
  }
  return std::nullopt;
}

// The count moves by one without a look at the present hasVoted, so call this only for a real
// change: from 5 votes, withVote(true) gives 6, and the same call on that result gives 7.
RoadmapItem RoadmapItem::withVote(bool voted) const {
  RoadmapItem next = *this;
  next.voteCount = voted ? voteCount + 1 : voteCount - 1;
  next.hasVoted = voted;
  if (voted) next.isFollowing = true;
  return next;
}

// The follow state is overwritten on every call, while the vote fields change only when given. The
// test is for presence, so a given false or 0 does replace the old value.
RoadmapItem RoadmapItem::copyWith(bool following, std::optional<bool> voted, std::optional<std::int64_t> votes) const {
  RoadmapItem next = *this;
  next.isFollowing = following;
  if (voted) next.hasVoted = *voted;
  if (votes) next.voteCount = *votes;
  return next;
}

std::optional<std::string> AppNotification::broadcastId() const {
  if (kind != AppNotificationKind::broadcast) return std::nullopt;
  // Searching from the end keeps earlier colons out of the result: "a:b:42" gives "42". An id that
  // ends in a colon gives an empty string, not none.
  const auto colon = id.rfind(':');
  return colon == std::string::npos ? id : id.substr(colon + 1);
}

std::int64_t Announcement::countOf(AnnouncementReaction reaction) const {
  for (const auto& [r, n] : reactionCounts) {
    if (r == reaction) return n;
  }
  return 0;
}

// The old reaction is lowered before the new one is raised. With loved 3, good 1 and good held,
// choosing loved drops the good entry and gives loved 4. Choosing the held reaction again leaves
// its count as it was, though a count of 1 is erased and appended again, which can move it to the
// end of the list.
Announcement Announcement::withReaction(std::optional<AnnouncementReaction> reaction) const {
  Announcement next = *this;
  auto& counts = next.reactionCounts;
  // Each step searches afresh because erasing from a vector invalidates iterators from that point
  // on.
  auto find = [&counts](AnnouncementReaction r) {
    return std::find_if(counts.begin(), counts.end(), [r](const auto& entry) { return entry.first == r; });
  };
  if (myReaction) {
    auto it = find(*myReaction);
    // A held reaction with no entry is taken as a count of 1, so lowered becomes 0. That keeps the
    // else branch, which writes through the iterator, from running with end().
    const std::int64_t lowered = (it == counts.end() ? 1 : it->second) - 1;
    if (lowered <= 0) {
      // An entry that reaches zero is removed, not kept at 0; countOf gives 0 either way.
      if (it != counts.end()) counts.erase(it);
    } else {
      it->second = lowered;
    }
  }
  if (reaction) {
    auto it = find(*reaction);
    if (it == counts.end()) {
      counts.emplace_back(*reaction, 1);
    } else {
      ++it->second;
    }
  }
  next.myReaction = reaction;
  return next;
}

}  // namespace corvanta::engagement
