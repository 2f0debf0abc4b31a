#pragma once

// A link launcher for tests: records what it was asked to open and answers as told.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/telegram/telegram_share.h"

namespace corvanta::test {

class RecordingLinkLauncher final : public telegram::ExternalLinkLauncher {
 public:
  bool canLaunch(const std::string&) override { return true; }
  async::Task<bool> launch(std::string uri, bool) override {
    launched.push_back(uri);
    if (fails) throw std::runtime_error("no handler");
    co_return opens;
  }
  bool opens = true;
  bool fails = false;
  std::vector<std::string> launched;
};

}  // namespace corvanta::test
