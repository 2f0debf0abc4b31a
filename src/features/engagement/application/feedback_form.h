#pragma once

// The feedback form's rules without a screen: the chosen kind, the resemblance query that follows
// the body's first line after a typing pause, the notice, the sending flag and the shortest body
// sent; and the lookup of roadmap requests that resemble a query.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::async {
class Timer;
}

namespace corvanta::engagement {

class FeedbackFormModel {
 public:
  static constexpr int kMaxBodyLength = 2000;
  static constexpr int kMinBodyLength = 3;
  static constexpr int kQueryPauseMs = 400;

  // `changed` runs after every change of the kind, the query, the notice or the sending flag.
  explicit FeedbackFormModel(FeedbackKind initialKind, std::function<void()> changed = {});
  ~FeedbackFormModel();

  FeedbackKind kind() const { return kind_; }
  const std::string& query() const { return query_; }
  const std::optional<std::string>& notice() const { return notice_; }
  bool sending() const { return sending_; }
  bool queryPending() const;

  // Clears the notice and follows the first line after the pause, unless its query stays the same.
  void bodyChanged(const std::string& body);
  // Makes `kind` the chosen kind, then runs the body-change step with `body`.
  void chooseKind(FeedbackKind kind, const std::string& body);
  void setNotice(std::optional<std::string> notice);
  void setSending(bool sending);

  // The body to send: trimmed, or none when fewer than kMinBodyLength characters remain.
  static std::optional<std::string> sendableBody(const std::string& body);
  // The query of a body: its first line, folded and shortened for a search.
  static std::string queryOf(const std::string& body);
  // What the resemblance list shows of a lookup's items: the ones not yet released.
  static std::vector<RoadmapItem> shownSuggestions(const std::vector<RoadmapItem>& items);

 private:
  void notify();

  FeedbackKind kind_;
  std::string query_;
  std::optional<std::string> notice_;
  bool sending_ = false;
  std::unique_ptr<async::Timer> pause_;
  std::function<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The roadmap items resembling a query; empty without asking the service when the trimmed query is
// shorter than two characters. Looked up again when the app language changes.
extern const state::Family<state::FutureProvider<std::vector<RoadmapItem>>, std::string> roadmapSuggestionsProvider;

}  // namespace corvanta::engagement
