/*
 * Wraps the repository's media update stream so that it opens lazily: the first read asks the
 * resolver for a token and opens the inner stream with it, and later reads go straight to that
 * same stream.
 */
#include "features/telegram_sources/application/guarded_media_updates.h"

namespace corvanta::telegram_sources {

namespace {

class GuardedMediaUpdateStream final : public MediaUpdateStream {
 public:
  GuardedMediaUpdateStream(std::shared_ptr<HomeTelegramSourcesRepository> repository,
                           std::shared_ptr<AccessTokenResolver> resolver)
      : repository_(std::move(repository)), resolver_(std::move(resolver)) {}

  async::Task<std::optional<TelegramMediaUpdate>> next() override {
    if (cancelled_) co_return std::nullopt;
    if (inner_) co_return co_await inner_->next();
    // When this fails, `inner_` is still null, so the error goes to the reader and another next()
    // asks for a token again.
    std::string token = co_await resolver_->current();
    inner_ = repository_->watchMediaUpdates(std::move(token));
    co_return co_await inner_->next();
  }

  void cancel() override {
    cancelled_ = true;
    if (inner_) inner_->cancel();
  }

 private:
  std::shared_ptr<HomeTelegramSourcesRepository> repository_;
  std::shared_ptr<AccessTokenResolver> resolver_;
  // Null until a token was obtained, which is why cancel() checks it.
  std::unique_ptr<MediaUpdateStream> inner_;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<MediaUpdateStream> watchMediaUpdatesWithToken(std::shared_ptr<HomeTelegramSourcesRepository> repository,
                                                              std::shared_ptr<AccessTokenResolver> resolver) {
  return std::make_unique<GuardedMediaUpdateStream>(std::move(repository), std::move(resolver));
}

}  // namespace corvanta::telegram_sources
