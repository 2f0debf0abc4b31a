/*
 * Follows forwarding a media item to chats, from picking targets to reading the service's answer.
 * The first group checks the plain rules: outcome text, selection limit, search order, allowed
 * targets and note length. The second group sends through a scripted server and also reads and
 * grants the consent that forwarding needs. Both rely on one convention: a result with a done text
 * closes the view, and one without it keeps the view open with its refusals.
 */
#include "features/library/application/media_forward.h"

#include <gtest/gtest.h>

#include "core/localization/case_folding.h"
#include "core/localization/unicode_text.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

using telegram_sources::MediaForwardRefusal;

// sentTo keeps the order in which chats were sent, which decides whose refusal is reported when
// all fail. The done text is compared just for cases that close.
struct ForwardOutcomeCase {
  const char* name;
  std::vector<std::int64_t> delivered;
  std::map<std::int64_t, MediaForwardRefusal> refusals;
  std::vector<std::int64_t> sentTo;
  bool keepsOpen;
  std::string done;  // when it closes
};

TEST(MediaForwardRulesTest, OutcomeOfAnAnswer) {
  auto texts = l10n::lookupAppLocalizations("en");
  const auto& t = *texts;
  // A partial success stays open so the refused chats can be shown. When all are refused, one
  // reason closes it: sent as {9, 2}, chat 9 comes first, so its messageGone text wins although
  // the map orders 2 before 9. An answer that names no chat at all counts as an unexpected error.
  const std::vector<ForwardOutcomeCase> cases = {
      {"all delivered", {1, 2, 3}, {}, {1, 2, 3}, false, t.forwardSentToChats(3)},
      {"some refused", {1, 3}, {{2, MediaForwardRefusal::protected_}}, {1, 2, 3}, true, ""},
      // The first refused chat in the order sent, not the lowest id.
      {"all refused", {}, {{2, MediaForwardRefusal::protected_}, {9, MediaForwardRefusal::messageGone}}, {9, 2}, false,
       t.forwardRefusedGone()},
      {"names no chat", {}, {}, {1}, false, t.unexpectedError()},
  };
  for (const auto& c : cases) {
    telegram_sources::MediaForwardResult result{c.delivered, c.refusals};
    ForwardSendResult outcome = forwardOutcome(t, result, c.sentTo);
    EXPECT_EQ(!outcome.done.has_value(), c.keepsOpen) << c.name;
    if (c.keepsOpen) {
      EXPECT_EQ(outcome.refusals, c.refusals) << c.name;
    } else {
      EXPECT_EQ(outcome.done.value_or(""), c.done) << c.name;
      // A closing outcome carries no refusals, since nothing is left open to display them.
      EXPECT_TRUE(outcome.refusals.empty()) << c.name;
    }
  }
  EXPECT_EQ(forwardRefusalReason(t, MediaForwardRefusal::notAttempted), t.forwardInterrupted());
  EXPECT_EQ(forwardRefusalReason(t, MediaForwardRefusal::notAllowed), t.forwardRefusedNotAllowed());
}

TEST(MediaForwardRulesTest, PickingKeepsTheLimit) {
  std::vector<std::int64_t> selected;
  // The return value says whether the pick was accepted. Five fit; the sixth is refused and leaves
  // the list as it was. Unpicking 2 frees a place, and 6 is then appended, so the list stays in
  // the order of picking.
  for (std::int64_t id = 1; id <= 5; ++id) EXPECT_TRUE(pickForwardChat(selected, id, true, 5));
  EXPECT_FALSE(pickForwardChat(selected, 6, true, 5));
  EXPECT_EQ(selected, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(pickForwardChat(selected, 2, false, 5));
  EXPECT_TRUE(pickForwardChat(selected, 6, true, 5));
  EXPECT_EQ(selected, (std::vector<std::int64_t>{1, 3, 4, 5, 6}));

  // With a limit of 1 a new pick replaces the old one instead of being refused, like a radio
  // button.
  std::vector<std::int64_t> single;
  pickForwardChat(single, 7, true, 1);
  EXPECT_TRUE(pickForwardChat(single, 8, true, 1));
  EXPECT_EQ(single, (std::vector<std::int64_t>{8}));
}

TEST(MediaForwardRulesTest, VisibleChatsFoldAndPutTheSelectedFirst) {
  const std::vector<std::string> titles = {"Jazz Club", "Band ۱۲", "Family", "JAZZ fans"};
  std::vector<std::string> folded;
  // The titles are folded once by the caller, and the query has to be folded the same way, or
  // "JaZz" would not match.
  for (const auto& title : titles) folded.push_back(localization::localeAwareLowerCase(title));
  const std::vector<std::int64_t> ids = {10, 20, 30, 40};
  // The result holds indexes into the lists, not chat ids. Selected ids 30 and 40 are at 2 and 3,
  // so these lead, followed by 0 and 1 in their original order.
  EXPECT_EQ(visibleForwardChats(folded, ids, {30, 40}, ""), (std::vector<std::size_t>{2, 3, 0, 1}));
  // A ticked chat that does not match is not shown.
  EXPECT_EQ(visibleForwardChats(folded, ids, {30}, localization::localeAwareLowerCase("JaZz")),
            (std::vector<std::size_t>{0, 3}));
  // Folding must leave the Persian digits intact on both sides for this match to work.
  EXPECT_EQ(visibleForwardChats(folded, ids, {}, localization::localeAwareLowerCase("band ۱۲")),
            (std::vector<std::size_t>{1}));
}

TEST(MediaForwardRulesTest, TargetsLeaveChannelsOutAndSubtitleIsolates) {
  auto chat = [](std::int64_t id, telegram_sources::TelegramChatKind kind) {
    telegram_sources::TelegramChat::Fields f;
    f.id = id;
    f.kind = kind;
    return telegram_sources::TelegramChat(f);
  };
  // Channels are left out as targets, while private chats and groups stay in the given order.
  auto targets = forwardTargets({chat(1, telegram_sources::TelegramChatKind::channel),
                                 chat(2, telegram_sources::TelegramChatKind::private_),
                                 chat(3, telegram_sources::TelegramChatKind::group)});
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].id(), 2);
  EXPECT_EQ(targets[1].id(), 3);

  auto texts = l10n::lookupAppLocalizations("en");
  MediaItem::Fields f;
  f.artist = "Shajarian";
  // Title and artist are isolated separately, with the dash outside, so mixed text directions keep
  // their order. Without an artist the dash disappears too.
  EXPECT_EQ(mediaForwardSubtitle(item("m1", f), *texts), "\u2068Song m1\u2069 — \u2068Shajarian\u2069");
  EXPECT_EQ(mediaForwardSubtitle(item("m1"), *texts), "\u2068Song m1\u2069");
}

TEST(MediaForwardRulesTest, NoteCapCountsGraphemes) {
  const std::string flag = "\U0001F1EE\U0001F1F7";  // one flag, two code points
  // The string has three code points but two graphemes. Cutting by code points could split the
  // flag in half.
  EXPECT_EQ(localization::graphemeCount(flag + "a"), 2u);
  EXPECT_EQ(localization::firstGraphemes(flag + "ab", 2), flag + "a");
  // A limit beyond the length returns the whole text, and 0 returns an empty one.
  EXPECT_EQ(localization::firstGraphemes("ab", 5), "ab");
  EXPECT_EQ(localization::firstGraphemes("ab", 0), "");
}

class MediaForwardSendTest : public LibraryTest {
 protected:
  // Sends media m1 and waits for the result. The tests call start() first, because the send works
  // on container_.
  ForwardSendResult sendTo(std::vector<std::int64_t> chats, std::string note = "") {
    auto& container = *container_;
    auto outcome = runTask(mediaForwardSend("m1")(container, *texts_, "tok", std::move(chats), std::move(note)));
    return outcome.get();
  }
  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
};

TEST_F(MediaForwardSendTest, SendsToTheServiceAndReadsItsAnswer) {
  server_.on("POST", api("/telegram/media/m1/forward"),
             ScriptedResponse::json(200, R"({"delivered_chat_ids":[7],"failed":[{"chat_id":8,"reason":"protected"}]})"));
  start();
  // Chat 8 is listed before 7 on purpose: the request body must keep the order of picking and not
  // sort the ids.
  ForwardSendResult result = sendTo({8, 7}, "hi");
  // Chat 7 was reached but 8 was refused, so there is no done text and the refusal is kept under
  // its chat id.
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.refusals, (std::map<std::int64_t, MediaForwardRefusal>{{8, MediaForwardRefusal::protected_}}));
  auto sent = requestsTo("POST", "/telegram/media/m1/forward");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"chat_ids":[8,7],"message":"hi"})");
}

TEST_F(MediaForwardSendTest, FailuresCloseWithTheirText) {
  const auto& t = *texts_;
  // Status codes map to their own texts. The last two answer 200 yet still fail: one body is cut
  // off in the middle of the JSON, the other delivers to nobody and reports no refusals.
  const std::vector<std::pair<ScriptedResponse, std::string>> cases = {
      {ScriptedResponse::json(409, R"({"detail":"consent"})"), t.forwardConsentRequired()},
      {ScriptedResponse::json(429, R"({"detail":"slow"})"), t.tooManyRequests()},
      {ScriptedResponse::json(503, R"({"detail":"down"})"), t.telegramUnavailableError()},
      {ScriptedResponse::json(401, R"({"detail":"who"})"), t.chatsSessionExpired()},
      {ScriptedResponse::json(200, R"({"delivered":)"), t.unexpectedError()},
      {ScriptedResponse::json(200, R"({"delivered_chat_ids":[]})"), t.unexpectedError()},
  };
  start();
  for (const auto& [response, text] : cases) {
    // Each round sets a new response for the same address, which the next send then receives.
    server_.on("POST", api("/telegram/media/m1/forward"), response);
    // The "(open)" fallback makes a result that wrongly stays open fail with a readable
    // difference.
    EXPECT_EQ(sendTo({1}).done.value_or("(open)"), text);
  }
}

TEST_F(MediaForwardSendTest, ConsentIsReadAndGranted) {
  server_.on("GET", api("/account/forward-consent"),
             ScriptedResponse::json(200, R"({"granted":false,"current_text_version":3})"));
  server_.on("POST", api("/account/forward-consent"),
             ScriptedResponse::json(200, R"({"granted":true,"current_text_version":3})"));
  start();
  ForwardConsentAnswer answer = runTask(readMediaForwardConsent(*container_)).get();
  EXPECT_EQ(answer.read, ForwardConsentRead::notGranted);
  EXPECT_EQ(answer.currentTextVersion, 3);
  // The version just read is passed back, so the consent is recorded for the text that the user
  // saw.
  EXPECT_TRUE(runTask(grantMediaForwardConsent(*container_, 3)).get());
  auto grants = requestsTo("POST", "/account/forward-consent");
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_NE(grants[0].body.find("3"), std::string::npos);
}

TEST_F(MediaForwardSendTest, ConsentThatCannotBeReadIsUnavailable) {
  server_.on("GET", api("/account/forward-consent"), ScriptedResponse::json(500, R"({"detail":"x"})"));
  server_.on("POST", api("/account/forward-consent"), ScriptedResponse::json(500, R"({"detail":"x"})"));
  start();
  // A server error is reported as unavailable and not as notGranted, so a failed read is not
  // mistaken for a missing consent. A failed grant returns false.
  EXPECT_EQ(runTask(readMediaForwardConsent(*container_)).get().read, ForwardConsentRead::unavailable);
  EXPECT_FALSE(runTask(grantMediaForwardConsent(*container_, 1)).get());
}

}  // namespace
}  // namespace corvanta::library::test
