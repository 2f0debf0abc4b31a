/*
 * Exercises method calls across a MessengerPair, whose platform and application ends play the two
 * sides of a channel. A call made with invokeMethod on one end reaches the handler set under the
 * same channel name on the other, and its result returns to the caller's callback. Delivery waits
 * for the main loop, so each test turns it with runUntil before reading an answer.
 */
#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include "tests/support/main_loop.h"

namespace corvanta::engine {
namespace {

using corvanta::test::runUntil;

TEST(MethodChannel, CallsTravelBothWaysAsynchronously) {
  MessengerPair pair;
  MethodChannel runnerSide(pair.platform(), "corvanta/links");
  MethodChannel appSide(pair.application(), "corvanta/links");

  std::vector<std::string> runnerSaw;
  runnerSide.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    runnerSaw.push_back(call.method);
    result->success();
  });
  std::string appGotLink;
  appSide.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method != "open") return result->notImplemented();
    // getIf yields a pointer that is dereferenced unchecked, so "open" must carry a string, as the
    // call further down does.
    appGotLink = *call.arguments.getIf<std::string>();
    result->success(true);
  });

  // The optional separates "no answer yet" from an answer of any kind, which gives runUntil its
  // condition.
  std::optional<MethodResponse> readyAnswer;
  appSide.invokeMethod("ready", {}, [&](const MethodResponse& r) { readyAnswer = r; });
  EXPECT_TRUE(runnerSaw.empty()) << "delivery must not happen inside invokeMethod";
  ASSERT_TRUE(runUntil([&] { return readyAnswer.has_value(); }));
  EXPECT_EQ(readyAnswer->kind, MethodResponse::Kind::success);
  EXPECT_EQ(runnerSaw, std::vector<std::string>{"ready"});

  std::optional<MethodResponse> openAnswer;
  runnerSide.invokeMethod("open", "corvanta://open/library", [&](const MethodResponse& r) { openAnswer = r; });
  ASSERT_TRUE(runUntil([&] { return openAnswer.has_value(); }));
  EXPECT_EQ(appGotLink, "corvanta://open/library");
  EXPECT_EQ(openAnswer->value, EncodableValue(true));
}

TEST(MethodChannel, ErrorsNotImplementedAndMissingHandlers) {
  MessengerPair pair;
  MethodChannel runnerSide(pair.platform(), "corvanta/mpris");
  MethodChannel appSide(pair.application(), "corvanta/mpris");
  runnerSide.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == "fail") result->error("boom", "it failed", "details");
    // any other call: the result is dropped unanswered, which answers "not implemented"
  });

  std::vector<MethodResponse> answers;
  // Answers are stored as they arrive, and the checks by index below expect them in the order of
  // the calls: "fail", "unknown", then "anything".
  auto collect = [&](const MethodResponse& r) { answers.push_back(r); };
  appSide.invokeMethod("fail", {}, collect);
  appSide.invokeMethod("unknown", {}, collect);
  // The platform end has no handler under this name, yet the caller must still get an answer
  // rather than wait forever.
  MethodChannel nobody(pair.application(), "no/such/channel");
  nobody.invokeMethod("anything", {}, collect);
  ASSERT_TRUE(runUntil([&] { return answers.size() == 3; }));

  EXPECT_EQ(answers[0].kind, MethodResponse::Kind::error);
  EXPECT_EQ(answers[0].code, "boom");
  EXPECT_EQ(answers[0].message, "it failed");
  EXPECT_EQ(answers[0].details, EncodableValue("details"));
  EXPECT_EQ(answers[1].kind, MethodResponse::Kind::notImplemented);
  EXPECT_EQ(answers[2].kind, MethodResponse::Kind::notImplemented);
}

TEST(MethodChannel, MalformedCallIsAnsweredWithAnError) {
  MessengerPair pair;
  MethodChannel runnerSide(pair.platform(), "c");
  bool handlerRan = false;
  runnerSide.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    handlerRan = true;
    r->success();
  });
  std::optional<Bytes> raw;
  // The raw send bypasses the call encoder. Tag 5 announces a string of 9 bytes, but only 'x'
  // follows, so decoding fails before the handler can be reached.
  pair.application().send("c", Bytes{5, 9, 'x'}, [&](Bytes b) { raw = std::move(b); });
  ASSERT_TRUE(runUntil([&] { return raw.has_value(); }));
  EXPECT_FALSE(handlerRan);
  // The failure comes back as an ordinary error envelope, so a caller needs no special path for
  // it.
  auto response = StandardMethodCodec::decodeResponse(*raw);
  EXPECT_EQ(response.kind, MethodResponse::Kind::error);
  EXPECT_EQ(response.code, "malformed_call");
}

TEST(MethodChannel, DestroyedChannelStopsHandling) {
  MessengerPair pair;
  auto runnerSide = std::make_unique<MethodChannel>(pair.platform(), "c");
  runnerSide->setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(1); });
  // The pair outlives the channel, so this shows that the handler goes with its channel: the call
  // below gets "not implemented" and not the 1 the handler would have sent.
  runnerSide.reset();
  MethodChannel appSide(pair.application(), "c");
  std::optional<MethodResponse> answer;
  appSide.invokeMethod("x", {}, [&](const MethodResponse& r) { answer = r; });
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->kind, MethodResponse::Kind::notImplemented);
}

}  // namespace
}  // namespace corvanta::engine
