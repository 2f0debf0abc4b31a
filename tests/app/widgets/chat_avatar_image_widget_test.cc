/*
 * Exercises round chat avatars against a local HTTP server that has a photo for chat 7 and answers
 * 404 for chat 8, so a test picks photo or placeholder by the chat id it passes. The fixture hands
 * the server's address and a fixed token to the avatars through a provider container. Some tests
 * read the initial and sizes directly, others wait on the main loop for the photo, and the last
 * compares the painted placeholder pixel by pixel with a reference drawn by hand.
 */
#include "app/widgets/chat_avatar_image.h"

#include <gtest/gtest.h>
#include <gdkmm/general.h>
#include <gtkmm.h>

#include <cmath>
#include <functional>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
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
    // setCurrent is static, so each test points the whole process at its own temporary directory
    // before it builds an avatar.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
    test::ScriptedResponse photo = test::ScriptedResponse::json(200, test::pngBytes(24, 0x2080CCFF));
    photo.contentType = "image/png";
    server.on("GET", "/api/v1/telegram/chats/7/photo", photo);
    server.on("GET", "/api/v1/telegram/chats/8/photo", test::ScriptedResponse::json(404, ""));
  }
  // The order of these members matters: the container's overrides call server.url(), so the server
  // must be built first, and the reverse order of destruction ends the container before the server
  // and directory go.
  test::TempDir dir;
  test::TestHttpServer server;
  state::ProviderContainer container;
};

// Leading spaces are skipped, and what a reader sees as one character counts as one: the flag is
// two code points and the family five, three people held together by two joiners. Cutting at the
// first code point would break both.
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

// Were the title parsed as markup, the initial would be "x" and not "<".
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
  // A 404 changes nothing on screen, so the wait is for the server to have seen the request;
  // checking earlier would pass before the avatar had even asked.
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
  // No main loop turn runs between the rebind and these checks, so the old photo has to be dropped
  // inside rebind itself.
  EXPECT_FALSE(avatar->showsPhoto());
  EXPECT_EQ(avatar->initial(), "S");
  // Checked again after pending events, in case a late result for the earlier chat brings its
  // photo back.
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
  // The factory is static and would outlast this test, giving badges to images in later ones.
  ArtworkImage::setBadgeFactory({});
}

// The placeholder is drawn once on an image and kept on the display: on a window's surface it shows
// what drawing the disc and its letter or icon there directly shows, again when painted a second
// time; the disc's rim may differ by a few levels where X fills the arc itself.
TEST_F(ChatAvatarImageTest, AKeptPlaceholderPaintsWhatDrawingItDirectlyPaints) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* letter = Gtk::make_managed<ChatAvatarImage>(container, "u1", 8, 36, "avatar-default-symbolic", "Sara");
  // The blank title leads to the icon branch below. Both avatars use chat 8, whose 404 keeps a
  // photo from covering the placeholder.
  auto* icon = Gtk::make_managed<ChatAvatarImage>(container, "u1", 8, 36, "avatar-default-symbolic", " ");
  box->pack_start(*letter, false, false);
  box->pack_start(*icon, false, false);
  auto window = test::showInWindow(*box, 200, 100);
  test::drainMainLoop();
  constexpr int kEdge = 36;
  const auto frameOf = [](ChatAvatarImage& avatar) -> Gtk::Widget& {
    for (auto* w : test::descendants(avatar))
      if (auto* frame = dynamic_cast<ArtworkFrame*>(w)) return *frame;
    return avatar;
  };
  // What `draw` leaves on a surface of the window (on X a pixmap), read back through an image.
  const auto onDisplay = [&](const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& draw) {
    auto display = window->get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, kEdge, kEdge);
    draw(Cairo::Context::create(display));
    auto copy = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kEdge, kEdge);
    auto read = Cairo::Context::create(copy);
    read->set_source(display, 0, 0);
    read->paint();
    copy->flush();
    return copy;
  };
  for (ChatAvatarImage* avatar : {letter, icon}) {
    SCOPED_TRACE(avatar->initial());
    Gtk::Widget& frame = frameOf(*avatar);
    // The reference disc is centred at (18, 18) with radius 18, which matches only a frame of
    // exactly this size.
    ASSERT_EQ(frame.get_allocated_width(), kEdge);
    const auto& tokens = theme::tokensFor(frame);
    auto direct = onDisplay([&](const Cairo::RefPtr<Cairo::Context>& cr) {
      setSourceArgb(cr, tokens.surface3);
      cr->arc(kEdge / 2.0, kEdge / 2.0, kEdge / 2.0, 0, 2 * M_PI);
      cr->fill();
      if (avatar->initial().empty()) {
        auto info = Gtk::IconTheme::get_default()->lookup_icon("avatar-default-symbolic", avatar->iconPixels(),
                                                              Gtk::ICON_LOOKUP_FORCE_SIZE);
        ASSERT_TRUE(info);
        bool symbolic = false;
        const Gdk::RGBA ink(theme::cssColor(tokens.textSecondary));
        auto pixbuf = info.load_symbolic(ink, ink, ink, ink, symbolic);
        // Rounding keeps the icon on whole pixels, where it is copied without resampling: 16
        // pixels wide starts at 10, and 17 would start at 10 rather than 9.5.
        Gdk::Cairo::set_source_pixbuf(cr, pixbuf, std::round((kEdge - pixbuf->get_width()) / 2.0),
                                      std::round((kEdge - pixbuf->get_height()) / 2.0));
        cr->paint();
        return;
      }
      auto layout = frame.create_pango_layout(avatar->initial());
      Pango::FontDescription font = frame.get_style_context()->get_font();
      // Pango counts 1024 units to a pixel, so 16.2 becomes 16588.8 and is rounded to 16589.
      font.set_absolute_size(std::round(avatar->glyphSize() * PANGO_SCALE));
      layout->set_font_description(font);
      int tw = 0, th = 0;
      layout->get_pixel_size(tw, th);
      setSourceArgb(cr, tokens.textSecondary);
      cr->move_to((kEdge - tw) / 2.0, (kEdge - th) / 2.0);
      layout->show_in_cairo_context(cr);
    });
    const auto widget = [&] { return onDisplay([&](const Cairo::RefPtr<Cairo::Context>& cr) { gtk_widget_draw(frame.gobj(), cr->cobj()); }); };
    auto first = widget(), again = widget();
    // The same pixels, but for the rim of the disc, where X's arc and the image's differ a little.
    int rim = 0, inside = 0, inked = 0;
    for (int y = 0; y < kEdge; ++y) {
      for (int x = 0; x < kEdge; ++x) {
        // A pixel is on the rim when its centre lies less than 1.5 from the circle. At y = 18, x =
        // 1 is 16.51 from the centre and counts as rim, while x = 2 at 15.51 does not. The empty
        // corners, 24.75 away at (0, 0), fall under inside too.
        const bool onRim = std::abs(std::hypot(x + 0.5 - kEdge / 2.0, y + 0.5 - kEdge / 2.0) - kEdge / 2.0) < 1.5;
        for (int c = 0; c < 4; ++c) {
          const int at = y * direct->get_stride() + x * 4 + c;
          const int a = direct->get_data()[at], b = first->get_data()[at];
          (onRim ? rim : inside) = std::max(onRim ? rim : inside, std::abs(a - b));
          inked += a != 0;
          EXPECT_EQ(b, again->get_data()[at]);
        }
      }
    }
    // inked counts bytes, four to a pixel. The disc covers fewer than 36 × 36 = 1296 pixels, so
    // alpha alone cannot pass; this keeps two blank pictures from agreeing.
    EXPECT_GT(inked, kEdge * kEdge);
    EXPECT_EQ(inside, 0);
    EXPECT_LE(rim, 8);  // of 255, on a few pixels: not to be seen
  }
}

}  // namespace
}  // namespace corvanta::widgets
