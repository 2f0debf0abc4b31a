// The media update stream: a streamed GET whose body carries one event per "data: " line.

#include <glib.h>

#include "core/json/json_reader.h"
#include "features/telegram_sources/data/http_telegram_sources_repository.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"

namespace corvanta::telegram_sources {

namespace {

// A refusal's body is read only this far for its detail.
constexpr std::size_t kRefusalBodyLimit = 64 * 1024;
constexpr std::size_t kReadSize = 16 * 1024;

class HttpMediaUpdateStream final : public MediaUpdateStream {
 public:
  HttpMediaUpdateStream(std::shared_ptr<network::HttpClient> client, std::string url, std::string token)
      : client_(std::move(client)), url_(std::move(url)), token_(std::move(token)),
        abort_(std::make_shared<network::AbortSignal>()) {}
  ~HttpMediaUpdateStream() override { cancel(); }

  async::Task<std::optional<TelegramMediaUpdate>> next() override {
    if (finished_) co_return std::nullopt;
    if (!body_) co_await open();
    while (true) {
      std::optional<std::string> line = takeLine();
      if (!line) {
        if (ended_) {
          finished_ = true;
          co_return std::nullopt;
        }
        std::string piece = co_await body_->read(kReadSize);
        if (piece.empty()) {
          ended_ = true;
        } else {
          buffer_ += piece;
        }
        continue;
      }
      if (auto update = eventOf(*line)) co_return update;
    }
  }

  void cancel() override {
    finished_ = true;
    abort_->fire();
    body_.reset();
  }

 private:
  async::Task<void> open() {
    network::HttpRequest request;
    request.url = url_;
    request.headers.set("authorization", "Bearer " + token_);
    request.abort = abort_;
    request.withoutIoTimeout = true;  // the stream lasts as long as the service keeps it open
    network::HttpResponse response = co_await client_->send(std::move(request));
    if (response.status < 200 || response.status > 299) {
      std::string body;
      while (body.size() < kRefusalBodyLimit) {
        std::string piece = co_await response.body->read(kRefusalBodyLimit - body.size());
        if (piece.empty()) break;
        body += piece;
      }
      finished_ = true;
      throw refusalException(response.status, response.headers.get("retry-after"), body,
                             "Watching Telegram media failed (" + std::to_string(response.status) + ")");
    }
    body_ = response.body;
  }

  // The next whole line (at "\n", "\r\n" or a lone "\r"); at the body's end also the unterminated
  // rest. A "\r" at the end of what has arrived waits for the next byte.
  std::optional<std::string> takeLine() {
    std::size_t end = buffer_.find_first_of("\r\n");
    if (end == std::string::npos) {
      if (!ended_ || buffer_.empty()) return std::nullopt;
      std::string rest = std::move(buffer_);
      buffer_.clear();
      return checked(std::move(rest));
    }
    std::size_t skip = 1;
    if (buffer_[end] == '\r') {
      if (end + 1 == buffer_.size() && !ended_) return std::nullopt;
      if (end + 1 < buffer_.size() && buffer_[end + 1] == '\n') skip = 2;
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + skip);
    return checked(std::move(line));
  }

  std::string checked(std::string line) {
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
      fail();
      throw std::runtime_error("The media update stream is not valid UTF-8");
    }
    return line;
  }

  std::optional<TelegramMediaUpdate> eventOf(const std::string& line) {
    static constexpr std::string_view kPrefix = "data: ";
    if (line.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    try {
      auto document = json::JsonDocument::parse(std::string_view(line).substr(kPrefix.size()));
      return TelegramMediaUpdate::fromJson(document.root().asObject());
    } catch (...) {
      fail();
      throw;
    }
  }

  // A bad event ends the request before the error reaches the reader.
  void fail() { cancel(); }

  std::shared_ptr<network::HttpClient> client_;
  std::string url_;
  std::string token_;
  network::AbortSignalPtr abort_;
  network::ByteStreamPtr body_;
  std::string buffer_;
  bool ended_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<MediaUpdateStream> HttpTelegramSourcesRepository::watchMediaUpdates(std::string token) {
  return std::make_unique<HttpMediaUpdateStream>(client_, baseUrl_ + "/telegram/media/updates", std::move(token));
}

}  // namespace corvanta::telegram_sources
