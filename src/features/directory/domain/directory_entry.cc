/*
 * Maps the directory's enum values to their wire names, finds a topic by its name, builds the link
 * of a listing and words the two exceptions. The name functions hold no state and return views of
 * string literals, so the results stay valid for the whole run. Topic lookup goes through nameOf,
 * which keeps the two directions in step.
 */
#include "features/directory/domain/directory_entry.h"

#include <utility>

#include "core/config/build_constants.h"
#include "core/network/domain/uri_escape.h"

namespace corvanta::directory {

std::string_view nameOf(DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::channel: return "channel";
    case DirectoryKind::group: return "group";
    case DirectoryKind::bot: return "bot";
    case DirectoryKind::chatlist: return "chatlist";
  }
  // Reached by a value outside the enumerators, such as a cast integer; the switch has no default,
  // so a compiler can warn when a new kind lacks its case.
  return "channel";
}

std::string_view nameOf(DirectoryTopic topic) {
  switch (topic) {
    case DirectoryTopic::news: return "news";
    case DirectoryTopic::education: return "education";
    case DirectoryTopic::entertainment: return "entertainment";
    case DirectoryTopic::music: return "music";
    case DirectoryTopic::technology: return "technology";
    case DirectoryTopic::sports: return "sports";
    case DirectoryTopic::art: return "art";
    case DirectoryTopic::business: return "business";
    case DirectoryTopic::lifestyle: return "lifestyle";
    case DirectoryTopic::tools: return "tools";
  }
  return "tools";
}

std::string_view nameOf(DirectoryRelaxed relaxed) {
  return relaxed == DirectoryRelaxed::region ? "region" : "language";
}

std::string_view nameOf(DirectoryJoinFailure failure) {
  switch (failure) {
    case DirectoryJoinFailure::linkBroken: return "linkBroken";
    case DirectoryJoinFailure::tooManyChats: return "tooManyChats";
    case DirectoryJoinFailure::notAllowed: return "notAllowed";
    case DirectoryJoinFailure::consentRequired: return "consentRequired";
    case DirectoryJoinFailure::rateLimited: return "rateLimited";
    case DirectoryJoinFailure::sessionExpired: return "sessionExpired";
    case DirectoryJoinFailure::connection: return "connection";
    case DirectoryJoinFailure::unexpected: return "unexpected";
  }
  return "unexpected";
}

// The match is exact: "music" is found, "Music" is not. A topic left out of kDirectoryTopics would
// not be found either, even with a case in nameOf.
std::optional<DirectoryTopic> directoryTopicNamed(std::string_view name) {
  for (DirectoryTopic topic : kDirectoryTopics) {
    if (nameOf(topic) == name) return topic;
  }
  return std::nullopt;
}

std::string telegramLink(const DirectoryEntry& entry) {
  std::string link = "https://" + std::string(config::BuildConstants::telegramLinkHost());
  // A pack returns here, so a thread id on it is ignored.
  if (entry.kind == DirectoryKind::chatlist) return link + "/addlist/" + network::encodePathSegment(entry.username);
  link += "/" + network::encodePathSegment(entry.username);
  // Presence is tested, not the value: username "abc" with thread 7 ends in "/abc/7", and thread 0
  // would still add "/0".
  if (entry.threadId) link += "/" + std::to_string(*entry.threadId);
  return link;
}

// The base is built first and copies the text, so the move into message_ comes after its last use.
// what() carries the prefix, message() does not.
DirectoryException::DirectoryException(std::string message)
    : std::runtime_error("DirectoryException: " + message), message_(std::move(message)) {}

DirectoryJoinException::DirectoryJoinException(DirectoryJoinFailure failure)
    : std::runtime_error("DirectoryJoinException(DirectoryJoinFailure." + std::string(nameOf(failure)) + ")"),
      failure_(failure) {}

}  // namespace corvanta::directory
