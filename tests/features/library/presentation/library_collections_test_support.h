#pragma once

// Scripted loaders for the collection views: every call is recorded and waits until the test
// answers or fails it.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"

namespace corvanta::library::test {

template <typename Call, typename Answer>
class ScriptedLoader {
 public:
  std::vector<Call> calls;

  async::Task<Answer> next(Call call) {
    calls.push_back(std::move(call));
    Start start{this};
    co_return co_await async::fromCallback<Answer>(start);
  }
  std::size_t pending() const { return waiting_.size() - answered_; }
  // Answers the oldest call not answered yet.
  void answer(Answer value) { waiting_.at(answered_++).resolve(std::move(value)); }
  void fail(std::exception_ptr error) { waiting_.at(answered_++).reject(std::move(error)); }

 private:
  struct Start {
    ScriptedLoader* self;
    void operator()(async::Completion<Answer> completion) const { self->waiting_.push_back(std::move(completion)); }
  };
  std::vector<async::Completion<Answer>> waiting_;
  std::size_t answered_ = 0;
};

}  // namespace corvanta::library::test
