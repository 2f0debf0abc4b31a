#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "core/network/http_headers.h"

namespace corvanta::network {

// Small JSON answers remembered with their entity tags, oldest stored first out.
class EtagMemo {
 public:
  static constexpr size_t kPerAnswerLimit = 524'288;  // 512 KiB
  static constexpr size_t kDefaultBudget = 4'194'304;  // 4 MiB

  struct Answer {
    std::string etag;
    std::string body;
    HttpHeaders headers;
  };

  explicit EtagMemo(size_t budget = kDefaultBudget) : budget_(budget) {}

  // The key of a request: its full URL and the caller's authorization, so that one account's
  // remembered answer is never handed to another.
  static std::string keyFor(const std::string& url, const std::string& authorization);

  const Answer* find(const std::string& key) const;
  // Stores the answer as the newest, then evicts the oldest until the budget holds.
  void remember(const std::string& key, Answer answer);
  void forget(const std::string& key);
  void clear();

  size_t bytesHeld() const { return bytes_; }
  size_t size() const { return order_.size(); }

 private:
  struct Entry {
    std::string key;
    Answer answer;
  };
  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> order_;
  std::map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace corvanta::network
