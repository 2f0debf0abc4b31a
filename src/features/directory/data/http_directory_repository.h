#pragma once

// The client of the service's directory: a page of listings, the product's official places, and
// joining or leaving a listing. Pages and official places fail with DirectoryException (a message
// alone); joins and leaves with DirectoryJoinException. Replies are read strictly: a value of a wrong
// type fails with the reader's JsonFormatError. Nothing is retried and nothing is kept between calls.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/directory/domain/directory_entry.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::directory {

struct DirectoryPageQuery {
  std::optional<DirectoryTopic> topic;
  std::optional<std::string> genre;
  std::optional<std::string> language;
  std::optional<std::string> region;
  std::int64_t offset = 0;
};

class DirectoryRepository {
 public:
  virtual ~DirectoryRepository() = default;
  virtual async::Task<DirectoryPage> listEntries(std::string token, std::string locale, DirectoryPageQuery query) = 0;
  virtual async::Task<OfficialPlaces> officialPlaces(std::string token, std::string locale) = 0;
  virtual async::Task<MembershipResult> join(std::string token, std::string entryId, bool archive = true) = 0;
  virtual async::Task<MembershipResult> leave(std::string token, std::string entryId) = 0;
};

class HttpDirectoryRepository final : public DirectoryRepository {
 public:
  static constexpr std::chrono::seconds kPageTimeout{15};
  static constexpr std::chrono::seconds kMembershipTimeout{20};
  // The page size the service is asked for, which is also the pager's step.
  static constexpr std::int64_t kPageLimit = 30;

  // `baseUrl` loses one trailing "/". Without a client, a plain HTTP client is used.
  explicit HttpDirectoryRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<DirectoryPage> listEntries(std::string token, std::string locale, DirectoryPageQuery query) override;
  async::Task<OfficialPlaces> officialPlaces(std::string token, std::string locale) override;
  async::Task<MembershipResult> join(std::string token, std::string entryId, bool archive = true) override;
  async::Task<MembershipResult> leave(std::string token, std::string entryId) override;

 private:
  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::directory
