/*
 * Checks the listing and joining of directory entries through the application's own directory
 * client. Listing is tested for pages, filters and the way an empty match is widened, joining for
 * its need of consent and for what the service remembers afterwards. The join test depends on its
 * order of calls: leave, refused join, grant, join, leave, join.
 */
#include <gtest/gtest.h>

#include "core/network/soup_http_client.h"
#include "features/consent/data/forward_consent_repository.h"
#include "features/directory/data/http_directory_repository.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using directory::DirectoryJoinException;
using directory::DirectoryJoinFailure;
using directory::DirectoryPageQuery;
using directory::DirectoryTopic;

class DevDirectoryRoutesTest : public ::testing::Test {
 protected:
  test::DevServiceHost host_;
  const std::string token_ = host_.signIn();
  // The token and the base URL both come from host_, which therefore has to be declared first.
  directory::HttpDirectoryRepository repository_{host_.service.baseUrl(), std::make_shared<network::SoupHttpClient>()};
};

TEST_F(DevDirectoryRoutesTest, ListsFiltersPagesAndRelaxes) {
  auto first = corvanta::test::runTask(repository_.listEntries(token_, "en", {})).get();
  EXPECT_EQ(first.items.size(), 30u);
  EXPECT_GT(first.total, 40);
  DirectoryPageQuery later;
  later.offset = 30;
  auto second = corvanta::test::runTask(repository_.listEntries(token_, "en", later)).get();
  // The second page must hold exactly what the first left over: with a total of 45 that is 15
  // entries. This works as long as the rest fits on one page.
  EXPECT_EQ(static_cast<std::int64_t>(second.items.size()), first.total - 30);

  DirectoryPageQuery pop;
  pop.topic = DirectoryTopic::music;
  pop.genre = "pop";
  auto music = corvanta::test::runTask(repository_.listEntries(token_, "en", pop)).get();
  EXPECT_EQ(music.total, 2);
  DirectoryPageQuery japan;
  japan.topic = DirectoryTopic::news;
  japan.region = "JP";
  // The answer has entries although the region filter was given up for it, and the relaxed field
  // says which filter that was.
  auto relaxed = corvanta::test::runTask(repository_.listEntries(token_, "en", japan)).get();
  EXPECT_EQ(relaxed.relaxed, directory::DirectoryRelaxed::region);
  EXPECT_FALSE(relaxed.items.empty());

  auto places = corvanta::test::runTask(repository_.officialPlaces(token_, "en")).get();
  EXPECT_TRUE(places.group.has_value());
  EXPECT_TRUE(places.channel.has_value());
}

TEST_F(DevDirectoryRoutesTest, JoiningNeedsConsentAndIsRemembered) {
  // The stand-in keeps each account's joined listings for the process: start from not joined.
  corvanta::test::runTask(repository_.leave(token_, "dir-1")).get();
  // The outcome is kept without calling get(), so that the error can be examined for its failure
  // kind.
  auto refused = corvanta::test::runTask(repository_.join(token_, "dir-1"));
  ASSERT_TRUE(refused.error);
  try {
    std::rethrow_exception(refused.error);
  } catch (const DirectoryJoinException& e) {
    EXPECT_EQ(e.failure(), DirectoryJoinFailure::consentRequired);
  } catch (...) {
    ADD_FAILURE() << "not a DirectoryJoinException";
  }

  consent::HttpForwardConsentRepository consents(host_.service.baseUrl(), std::make_shared<network::SoupHttpClient>());
  corvanta::test::runTask(consents.grant(token_, consent::ForwardConsentScope::directoryJoin, 1)).get();
  auto joined = corvanta::test::runTask(repository_.join(token_, "dir-1")).get();
  EXPECT_TRUE(joined.joinedNow);
  EXPECT_EQ(joined.chatIds.size(), 1u);
  // Joining again succeeds but reports that nothing new was joined. After the leave below, the
  // same call counts as a new join.
  EXPECT_FALSE(corvanta::test::runTask(repository_.join(token_, "dir-1")).get().joinedNow);
  corvanta::test::runTask(repository_.leave(token_, "dir-1")).get();
  EXPECT_TRUE(corvanta::test::runTask(repository_.join(token_, "dir-1")).get().joinedNow);

  auto pack = corvanta::test::runTask(repository_.join(token_, "dir-15")).get();
  // A listing can stand for several chats: this one yields 25 ids from a single join, where dir-1
  // yields one.
  EXPECT_EQ(pack.chatIds.size(), 25u);
}

}  // namespace
}  // namespace corvanta::dev
