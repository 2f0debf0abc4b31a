#pragma once

// An application object that is never registered or run, for testing the runner's state rules
// without a window or a bus; and the application's side of the engine's messenger.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "runner/links_channel.h"
#include "runner/mpris/mpris.h"
#include "runner/my_application_private.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {

class FakeClock {
 public:
  FakeClock() {
    now_ = 1000000000;
    mpris_set_clock_for_testing([] { return now_; });
  }
  ~FakeClock() { mpris_set_clock_for_testing(nullptr); }
  void advanceUs(gint64 us) { now_ += us; }

 private:
  static inline gint64 now_ = 0;
};

class RunnerAppTest : public testing::Test {
 protected:
  RunnerAppTest() : app_(MY_APPLICATION(g_object_new(my_application_get_type(), nullptr))) {}
  ~RunnerAppTest() override { g_object_unref(app_); }

  // Opens both channels on the runner's side and records what reaches the application's side.
  void connectChannels() {
    links_channel_create(app_, messengers_.platform());
    mpris_channel_create(app_, messengers_.platform());
    appLinks_ = std::make_unique<engine::MethodChannel>(messengers_.application(), "corvanta/links");
    appMpris_ = std::make_unique<engine::MethodChannel>(messengers_.application(), "corvanta/mpris");
    for (auto* channel : {appLinks_.get(), appMpris_.get()}) {
      channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
        received_.push_back(call);
        r->success();
      });
    }
  }

  // Calls a method from the application's side and waits for the answer.
  engine::MethodResponse call(engine::MethodChannel& channel, const std::string& method,
                              engine::EncodableValue argument = {}) {
    std::optional<engine::MethodResponse> answer;
    channel.invokeMethod(method, std::move(argument), [&](const engine::MethodResponse& r) { answer = r; });
    runUntil([&] { return answer.has_value(); });
    drainMainLoop();
    return answer.value_or(engine::MethodResponse::error("no_answer"));
  }

  MyApplication* app_;
  engine::MessengerPair messengers_;
  std::unique_ptr<engine::MethodChannel> appLinks_;
  std::unique_ptr<engine::MethodChannel> appMpris_;
  std::vector<engine::MethodCall> received_;
};

}  // namespace corvanta::test
