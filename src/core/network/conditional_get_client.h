#pragma once

#include <memory>
#include <string>

#include "core/network/etag_memo.h"
#include "core/network/http_client.h"

namespace corvanta::network {

// Remembers small JSON answers to GET requests with their entity tags, revalidates them with
// "if-none-match" and answers a 304 from memory as if the full answer had come.
class ConditionalGetClient final : public HttpClient {
 public:
  ConditionalGetClient(std::shared_ptr<HttpClient> inner, size_t budget = EtagMemo::kDefaultBudget);

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override;

  // Drops every remembered answer (a change of account, the local data wipe).
  void forgetAll() { memo_.clear(); }
  const EtagMemo& memo() const { return memo_; }

 private:
  std::shared_ptr<HttpClient> inner_;
  EtagMemo memo_;
};

}  // namespace corvanta::network
