/*
 * Turns exceptions and player messages into short fault words. An exception is rethrown from its
 * pointer so that the catch clauses can sort it by type. The checks are layered: transferFault
 * picks out the media refusals and hands the rest to openFault, which asks isStorageFailure before
 * it looks at timeouts, TLS and the network. Player failures arrive only as text and are matched
 * by keyword.
 */
#include "features/playback/data/media_transfer_errors.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>

#include "core/glib/unique_ptrs.h"
#include "core/network/network_errors.h"
#include "core/storage/storage_error.h"

namespace corvanta::playback {

bool isStorageFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const storage::StorageError&) {
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return true;
  } catch (const glib::GLibError& e) {
    if (e.domain() == G_FILE_ERROR) return true;
    if (e.domain() != G_IO_ERROR) return false;
    // G_IO_ERROR covers both files and sockets, so only codes that point to the file system count.
    // No space gives true; connection refused gives false and becomes "network" in openFault.
    switch (e.code()) {
      case G_IO_ERROR_NOT_FOUND:
      case G_IO_ERROR_EXISTS:
      case G_IO_ERROR_IS_DIRECTORY:
      case G_IO_ERROR_NOT_DIRECTORY:
      case G_IO_ERROR_NO_SPACE:
      case G_IO_ERROR_PERMISSION_DENIED:
      case G_IO_ERROR_READ_ONLY:
      case G_IO_ERROR_FILENAME_TOO_LONG:
      case G_IO_ERROR_INVALID_FILENAME:
      case G_IO_ERROR_NOT_REGULAR_FILE:
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

std::string openFault(const std::exception_ptr& error) {
  if (!error) return "other";
  // Has to come first: the G_IO_ERROR test further down would report a full disk as "network".
  if (isStorageFailure(error)) return "storage";
  try {
    std::rethrow_exception(error);
  } catch (const network::TimeoutException&) {
    return "timeout";
  } catch (const network::TlsException&) {
    return "tls";
  } catch (const network::HttpClientException&) {
    return "network";
  } catch (const glib::GLibError& e) {
    // The timeout code belongs to G_IO_ERROR as well, so it is tested before that whole domain
    // maps to "network".
    if (e.domain() == G_IO_ERROR && e.code() == G_IO_ERROR_TIMED_OUT) return "timeout";
    if (e.domain() == G_TLS_ERROR) return "tls";
    if (e.domain() == G_IO_ERROR || e.domain() == G_RESOLVER_ERROR) return "network";
    return "other";
  } catch (...) {
    return "other";
  }
}

std::string transferFault(const std::exception_ptr& error) {
  if (!error) return "other";
  try {
    std::rethrow_exception(error);
  } catch (const OfflineMediaGoneException&) {
    return "gone";
  } catch (const MediaUnauthorizedException&) {
    return "unauthorized";
  } catch (const MediaRateLimitedException&) {
    return "throttled";
  } catch (...) {
    // Passes on the original pointer, so openFault can rethrow and sort the same exception again.
    return openFault(error);
  }
}

std::string classifyPlayerFailure(const std::string& message) {
  std::string text = message;
  // ASCII only: the markers are English words, and a locale-aware lowering would bend "I" in Turkish.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Looks in the lowered text, so the words passed in must be lower case.
  auto has = [&text](const char* word) { return text.find(word) != std::string::npos; };
  // The first match wins, so the order ranks the causes: "HTTP connection timed out" gives
  // "timeout", not "network", and "Decoder output failed" gives "decoder".
  if (has("codec") || has("decoder")) return "decoder";
  if (has("output") || has("surface")) return "output";
  if (has("timed out") || has("timeout")) return "timeout";
  if (has("http") || has("connection") || has("network")) return "network";
  return "player";
}

std::string errorText(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace corvanta::playback
