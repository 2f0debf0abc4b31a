#pragma once

#include <string>
#include <vector>

#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::telegram_sources::test {

// Hands out the tokens it is given: `current` the first, each `refresh` the next one.
class FakeAccessTokenResolver final : public AccessTokenResolver {
 public:
  explicit FakeAccessTokenResolver(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  async::Task<std::string> current() override {
    ++currentCalls;
    co_return tokens_.at(index_);
  }
  async::Task<std::string> refresh() override {
    ++refreshCalls;
    if (index_ + 1 < tokens_.size()) ++index_;
    co_return tokens_.at(index_);
  }

  int currentCalls = 0;
  int refreshCalls = 0;

 private:
  std::vector<std::string> tokens_;
  std::size_t index_ = 0;
};

}  // namespace corvanta::telegram_sources::test
