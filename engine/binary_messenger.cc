#include "engine/binary_messenger.h"

#include <glib.h>

#include <map>

namespace corvanta::engine {
namespace {

// Runs `fn` on a later turn of the default main context.
void post(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// g_main_context_invoke runs at once when the caller owns the context; an idle source always defers.
void defer(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

struct MessengerPair::Shared {
  // handlers[side][channel]
  std::map<std::string, BinaryMessageHandler> handlers[2];
};

class MessengerPair::Endpoint : public BinaryMessenger {
 public:
  Endpoint(std::weak_ptr<Shared> shared, int side) : shared_(std::move(shared)), side_(side) {}

  void send(const std::string& channel, Bytes message, BinaryReply reply) override {
    std::weak_ptr<Shared> weak = shared_;
    int target = 1 - side_;
    defer([weak, target, channel, message = std::move(message), reply = std::move(reply)]() mutable {
      // The answer also arrives on a later turn, as it would from another engine thread.
      BinaryReply deliver = [reply](Bytes answer) mutable {
        if (!reply) return;
        post([reply, answer = std::move(answer)]() mutable { reply(std::move(answer)); });
      };
      auto shared = weak.lock();
      if (!shared) return deliver({});
      auto it = shared->handlers[target].find(channel);
      if (it == shared->handlers[target].end() || !it->second) return deliver({});
      // Copy: the handler may replace itself while it runs.
      auto handler = it->second;
      handler(message, std::move(deliver));
    });
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    auto shared = shared_.lock();
    if (!shared) return;
    if (handler)
      shared->handlers[side_][channel] = std::move(handler);
    else
      shared->handlers[side_].erase(channel);
  }

 private:
  std::weak_ptr<Shared> shared_;
  int side_;
};

MessengerPair::MessengerPair()
    : shared_(std::make_shared<Shared>()),
      platform_(std::make_unique<Endpoint>(shared_, 0)),
      application_(std::make_unique<Endpoint>(shared_, 1)) {}

MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::platform() { return *platform_; }
BinaryMessenger& MessengerPair::application() { return *application_; }

}  // namespace corvanta::engine
