#include "app/widgets/chat_avatar_image.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/artwork_image.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/network/access_token_source.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::widgets {
namespace {

async::Task<std::string> avatarTestToken() { co_return std::string("tok"); }

class ChatAvatarImageTest : public ::testing::Test {
 protected:
  ChatAvatarImageTest()
      : container({network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
                   network::accessTokenSourceProvider.overrideWithValue(
                       network::AccessTokenSource(avatarTestToken))}) {
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
    test::ScriptedResponse photo = test::ScriptedResponse::json(200, test::pngBytes(24, 0x2080CCFF));
    photo.contentType = "image/png";
    server.on("GET", "/api/v1/telegram/chats/7/photo", photo);
    server.on("GET", "/api/v1/telegram/chats/8/photo", test::ScriptedResponse::json(404, ""));
  }
  test::TempDir dir;
  test::TestHttpServer server;
  state::ProviderContainer container;
};

TEST_F(ChatAvatarImageTest, ThePlaceholderShowsTheFirstCharacterWhole) {
  const struct {
    std::optional<std::string> title;
    const char* initial;
  } cases[] = {
      {"  Ali", "A"},
      {"\u0639\u0644\u06CC", "\u0639"},
      {"\U0001F1EE\U0001F1F7 Tehran", "\U0001F1EE\U0001F1F7"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467 Family", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {" \t ", ""},  // blank: the fallback icon
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.value_or("(none)"));
    ChatAvatarImage avatar(container, "u1", 8, 36, "avatar-default-symbolic", c.title);
    EXPECT_EQ(avatar.initial(), c.initial);
    EXPECT_EQ(avatar.iconPixels(), 16);  // 0.45 × 36 = 16.2, whole pixels for an icon
    EXPECT_DOUBLE_EQ(avatar.glyphSize(), 16.2);
  }
}

TEST_F(ChatAvatarImageTest, AMarkupTitleStaysText) {
  ChatAvatarImage avatar(container, "u1", 8, 36, "avatar-default-symbolic", "<b>x</b>");
  EXPECT_EQ(avatar.initial(), "<");
}

TEST_F(ChatAvatarImageTest, TheCachedPhotoReplacesThePlaceholderWhenItArrives) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* withPhoto = Gtk::make_managed<ChatAvatarImage>(container, "u1", 7, 36, "avatar-default-symbolic", "Ali");
  auto* without = Gtk::make_managed<ChatAvatarImage>(container, "u1", 8, 36, "avatar-default-symbolic", "Sara");
  box->pack_start(*withPhoto, false, false);
  box->pack_start(*without, false, false);
  auto window = test::showInWindow(*box, 200, 100);
  EXPECT_TRUE(test::runUntil([&] { return withPhoto->showsPhoto(); }));
  EXPECT_TRUE(test::runUntil([&] { return server.count("GET", "/api/v1/telegram/chats/8/photo") == 1; }));
  test::drainMainLoop();
  EXPECT_FALSE(without->showsPhoto());
}

TEST_F(ChatAvatarImageTest, ARecycledAvatarFollowsItsNewChatOnly) {
  auto* avatar = Gtk::make_managed<ChatAvatarImage>(container, "u1", 8, 36, "avatar-default-symbolic", "Sara");
  auto window = test::showInWindow(*avatar, 100, 100);
  avatar->rebind("u1", 7, "Ali");
  EXPECT_EQ(avatar->initial(), "A");
  EXPECT_TRUE(test::runUntil([&] { return avatar->showsPhoto(); }));
  // Back to a chat without a photo: the placeholder, with the new chat's letter, at once.
  avatar->rebind("u1", 8, "Sara");
  EXPECT_FALSE(avatar->showsPhoto());
  EXPECT_EQ(avatar->initial(), "S");
  test::drainMainLoop();
  EXPECT_FALSE(avatar->showsPhoto());
}

TEST_F(ChatAvatarImageTest, IsTheSourceBadgeOfSeals) {
  ChatAvatarImage::registerAsSealBadge();
  ArtworkImage image(container, "u1", "m1", false, 120, 12, ArtworkSource{7, "Ali"});
  ChatAvatarImage* badge = nullptr;
  for (auto* w : test::descendants(image))
    if (auto* avatar = dynamic_cast<ChatAvatarImage*>(w)) badge = avatar;
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->initial(), "A");
  ArtworkImage::setBadgeFactory({});
}

}  // namespace
}  // namespace corvanta::widgets
