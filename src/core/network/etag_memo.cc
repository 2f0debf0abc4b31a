/*
 * Keeps the answers in a list in the order they were stored, with a map from key to list position
 * for lookup. The two and the byte count change together; the count covers bodies only, not tags
 * or headers. A find() does not renew an entry's place.
 */
#include "core/network/etag_memo.h"

namespace corvanta::network {

std::string EtagMemo::keyFor(const std::string& url, const std::string& authorization) {
  // A NUL cannot occur in either part, so two different pairs never share a key.
  std::string key = url;
  key.push_back('\0');
  key += authorization;
  return key;
}

const EtagMemo::Answer* EtagMemo::find(const std::string& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &it->second->answer;
}

void EtagMemo::remember(const std::string& key, Answer answer) {
  forget(key);
  bytes_ += answer.body.size();
  order_.push_back({key, std::move(answer)});
  index_[key] = std::prev(order_.end());
  // A body larger than the whole budget evicts every entry, its own included.
  while (bytes_ > budget_ && !order_.empty()) {
    auto& oldest = order_.front();
    bytes_ -= oldest.answer.body.size();
    index_.erase(oldest.key);
    order_.pop_front();
  }
}

void EtagMemo::forget(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  bytes_ -= it->second->answer.body.size();
  order_.erase(it->second);
  index_.erase(it);
}

void EtagMemo::clear() {
  order_.clear();
  index_.clear();
  bytes_ = 0;
}

}  // namespace corvanta::network
