#pragma once

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

namespace corvanta::network {

// Errors of the HTTP client's own family. Every one of them counts as a network failure.
class HttpClientException : public std::runtime_error {
 public:
  HttpClientException(const std::string& message, std::string url)
      : std::runtime_error(message), url_(std::move(url)) {}
  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

// The request was aborted (its scope was cancelled, or its own abort signal fired).
class RequestAbortedException : public HttpClientException {
 public:
  explicit RequestAbortedException(std::string url)
      : HttpClientException("Request aborted: " + url, std::move(url)) {}
};

// A socket-level failure: refused, reset, unreachable host, name resolution, closed early.
class SocketException : public HttpClientException {
 public:
  using HttpClientException::HttpClientException;
};

// A TLS failure; `handshake` tells a failed handshake from certificate and other TLS errors.
// Not of the client's own family: the transport log names a certificate error "other".
class TlsException : public std::runtime_error {
 public:
  TlsException(const std::string& message, std::string url, bool handshake)
      : std::runtime_error(message), url_(std::move(url)), handshake_(handshake) {}
  const std::string& url() const { return url_; }
  bool handshake() const { return handshake_; }

 private:
  std::string url_;
  bool handshake_;
};

// The limit of a service call passed first.
class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(std::chrono::milliseconds duration)
      : std::runtime_error("API request timed out"), duration_(duration) {}
  std::chrono::milliseconds duration() const { return duration_; }

 private:
  std::chrono::milliseconds duration_;
};

// Implemented by the program's own exception types whose failure kind may be "connection".
class NetworkFailure {
 public:
  virtual ~NetworkFailure() = default;
  virtual bool isNetworkFailure() const = 0;
};

// The one predicate for network failures: socket, HTTP client (aborts included), time-out and
// TLS errors, and the program's exceptions that say so. False for no error at all.
bool isNetworkFailure(const std::exception_ptr& error);

}  // namespace corvanta::network
