#pragma once

// One write chain per user id: a user's changes run one after another, in the order they were
// appended; different users' changes run independently. A user's entry exists only while changes of
// that user run or wait, so a chain that emptied starts afresh.
//
//   static UserWriteChains chains(async::SerialChain::OnPreviousError::fail);
//   co_await chains.run(userId, writeItems(userId, items));

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"

namespace corvanta::storage {

class UserWriteChains {
 public:
  // `fail`: a change that fails makes the changes already waiting behind it fail with its error.
  // `run`: each change runs whatever became of the one before.
  explicit UserWriteChains(async::SerialChain::OnPreviousError mode) : mode_(mode) {}
  UserWriteChains(const UserWriteChains&) = delete;
  UserWriteChains& operator=(const UserWriteChains&) = delete;

  template <typename T>
  async::Task<T> run(std::string userId, async::Task<T> work) {
    return runLink<T>(this, std::move(userId), std::move(work));
  }

  // Ends when every change of the user appended so far has ended.
  async::Task<void> flush(std::string userId);
  // The users whose changes run or wait now.
  std::vector<std::string> busyUsers() const;

 private:
  struct Chain {
    async::SerialChain chain;
    std::size_t pending = 0;
  };
  // Counts the change in; the last one out removes the user's entry.
  class Entry {
   public:
    Entry(UserWriteChains* owner, const std::string& userId);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    async::SerialChain& chain() { return chain_->chain; }

   private:
    UserWriteChains* owner_;
    std::string userId_;
    std::shared_ptr<Chain> chain_;
  };

  template <typename T>
  static async::Task<T> runLink(UserWriteChains* self, std::string userId, async::Task<T> work) {
    Entry entry(self, userId);
    co_return co_await entry.chain().run(std::move(work), self->mode_);
  }

  async::SerialChain::OnPreviousError mode_;
  std::map<std::string, std::shared_ptr<Chain>> chains_;
};

}  // namespace corvanta::storage
