// The shared small views under a real GTK: frosted panes, seals, artwork images, banners.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/theme/theme_applier.h"
#include "app/domain/artwork/track_seal_geometry.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/banners.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/glass_pane.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/small_views.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/fake_clock.h"
#include "core/network/access_token_source.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/app_directories.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/gallery.h"

namespace corvanta::widgets {
namespace {

using corvanta::test::runUntil;

// Lays a widget out in an offscreen window of the given size and direction.
class Offscreen {
 public:
  // Returns with the child already sized and mapped, because the main loop is drained last; the
  // tests can read allocations and live states straight afterwards.
  Offscreen(Gtk::Widget& child, int width = 400, int height = 300, Gtk::TextDirection dir = Gtk::TEXT_DIR_LTR) {
    window.set_default_size(width, height);
    window.set_direction(dir);
    // GTK does not pass a direction down to children, so window and child each get it. Deeper
    // descendants still follow the default direction unless a test sets that too.
    child.set_direction(dir);
    window.add(child);
    window.show_all();
    corvanta::test::drainMainLoop();
  }
  // Held by value, so the window goes away at the end of the test's scope. A child that must
  // outlive it, or go into another window, has to be taken out with remove() first.
  Gtk::OffscreenWindow window;
};

// Takes away one condition for blurring at a time and gives it back, so each failing line points
// at one cause: the host's permission, a covering route, the high contrast theme. The states are
// read without turning the main loop, so the pane has to react at once.
TEST(GlassPaneTest, BlursOnlyWhereItCanBeSeen) {
  auto* surfaces = Gtk::make_managed<GlassSurfaces>();
  GlassPaneOptions options;
  options.height = 64;
  auto* pane = Gtk::make_managed<GlassPane>(options);
  pane->setChild(*Gtk::make_managed<Gtk::Label>("Now playing"));
  surfaces->pack_start(*pane);
  Navigator navigator;
  navigator.push(*surfaces);
  // Declared after the navigator, so the window is destroyed before the navigator, which lives on
  // the stack, and not the other way round.
  Offscreen screen(navigator);

  EXPECT_TRUE(pane->isLive());
  surfaces->setBlurAllowed(false);
  EXPECT_FALSE(pane->isLive());
  // Passing nullopt rather than true checks that the pane turns live again by itself once the ban
  // is lifted, without an explicit permission.
  surfaces->setBlurAllowed(std::nullopt);
  EXPECT_TRUE(pane->isLive());

  // The pane stays in the navigator under the new route, so it is the covering alone that ends the
  // blur; the same pane is live again after the pop.
  navigator.push(*Gtk::make_managed<Gtk::Label>("covering route"));
  EXPECT_FALSE(pane->isLive());
  navigator.pop();
  EXPECT_TRUE(pane->isLive());

  // It draws (blurred backdrop included) without trouble.
  EXPECT_TRUE(static_cast<bool>(screen.window.get_pixbuf()));

  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::darkFor("en", /*highContrast=*/true));
  EXPECT_FALSE(pane->isLive());
  applier.apply(theme::CorvantaTheme::darkFor("en"));
  EXPECT_TRUE(pane->isLive());
}

// With the last argument true the translucent fill comes back unchanged. With false the result has
// to be fully opaque, since no blurred backdrop lies behind it, and a tint (here opaque red) must
// still alter that opaque colour.
TEST(GlassPaneTest, FillFollowsTintAndForm) {
  const auto& t = theme::CorvantaTokens::dark();
  EXPECT_EQ(glassFill(t.glassFill, t.surface2, std::nullopt, true), t.glassFill);
  theme::Argb opaque = glassFill(t.glassFill, t.surface2, std::nullopt, false);
  EXPECT_EQ(theme::alphaOf(opaque), 255);
  EXPECT_NE(glassFill(t.glassFill, t.surface2, 0xFFFF0000, false), opaque);
}

// A free function and not a coroutine lambda: the parameter is copied into the coroutine's own
// frame, so the path stays valid even if the task runs after the provider callback has returned.
async::Task<artwork::ArtworkFile> sealTestArtwork(artwork::ArtworkFile file) { co_return file; }

// Items without artwork show their seal; with `picture`, the items whose id starts with "pic" have it.
state::ProviderContainer sealTestContainer(std::optional<std::string> picture = std::nullopt) {
  return state::ProviderContainer({artwork::mediaArtworkFileProvider.overrideWith(
      [picture](state::Ref&, const artwork::MediaArtworkKey& key) {
        // With a picture given, "pic-1" gets its path while "seal" and "seal-2" get nullopt.
        // Without one the choice makes no difference and every id resolves to nullopt.
        return sealTestArtwork(key.mediaId.starts_with("pic") ? picture : std::nullopt);
      })});
}

// Badges that record what they were made for.
struct SealTestBadges {
  // The factory is a static setting shared by all images, so an image gets these badges only while
  // this object is in place, and two such objects at once would replace each other's factory.
  SealTestBadges() {
    ArtworkImage::setBadgeFactory([this](state::ProviderContainer&, const std::string&, std::int64_t chatId,
                                         const std::string&, double) -> Gtk::Widget* {
      // The chat id is noted on every call, so the size of the list tells how often a badge was
      // built and not merely whether one is there.
      made.push_back(chatId);
      last = Gtk::make_managed<Gtk::EventBox>();
      return last;
    });
  }
  // The installed lambda holds this object's address, so it must be gone before the object is, or
  // the next image made would call into a dead object.
  ~SealTestBadges() { ArtworkImage::setBadgeFactory({}); }
  std::vector<std::int64_t> made;
  // Points at the newest badge and does not own it. Once an image has dropped that badge, the
  // pointer may be compared but not followed.
  Gtk::Widget* last = nullptr;
};

TEST(ArtworkImageWidgetTest, SealBadgeFromFiftySixPixelsInTheEndCornerFollowingTheSource) {
  auto container = sealTestContainer();
  SealTestBadges badges;
  // At 55 pixels the factory must not be called at all; the image of 100 pixels below gets its
  // badge during construction, before it is in any window.
  auto* small = Gtk::make_managed<ArtworkImage>(container, "u1", "m", false, 55, 12, ArtworkSource{1, "Ali"});
  EXPECT_TRUE(badges.made.empty());
  EXPECT_TRUE(small->get_children().empty());  // the seal is painted, not a widget
  auto* big = Gtk::make_managed<ArtworkImage>(container, "u1", "m", true, 100, 12, ArtworkSource{2, "Sara"});
  ASSERT_EQ(badges.made, std::vector<std::int64_t>{2});
  Gtk::Widget* badge = badges.last;
  auto* box = Gtk::make_managed<Gtk::Box>();
  // Without this the horizontal box would stretch the image to the full height of the window, and
  // the distance of the badge from the bottom edge could not be worked out from 100.
  big->set_valign(Gtk::ALIGN_START);
  box->pack_start(*big, false, false);
  box->pack_start(*small, false, false);
  // The badge is a grandchild of the window and gets no direction from Offscreen, so the default
  // has to be right-to-left while the layout runs. It is put back directly after the layout and
  // before the first assertion that could leave the test, so later tests start left-to-right.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_RTL);  // as the root view does for Persian
  Offscreen rtl(*box, 300, 200, Gtk::TEXT_DIR_RTL);
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  int x = -1, y = -1;
  ASSERT_TRUE(badge->translate_coordinates(*big, 0, 0, x, y));
  EXPECT_EQ(badge->get_allocated_width(), 26);
  EXPECT_EQ(x, 6);        // 0.06 × 100 from the left edge in right-to-left
  // This comes to 68: the image's 100 less the margin of 6 and the badge's 26, so the badge ends 6
  // pixels above the bottom edge.
  EXPECT_EQ(y, 100 - 6 - 26);
  EXPECT_TRUE(badge->get_visible());

  // A recycled image keeps the badge of the same chat, makes the next chat's and drops it for none.
  big->rebind("u1", "m2", false, ArtworkSource{2, "Sara"});
  EXPECT_EQ(badges.made.size(), 1u);
  big->rebind("u1", "m3", false, ArtworkSource{3, "Reza"});
  EXPECT_EQ(badges.made, (std::vector<std::int64_t>{2, 3}));
  // Exactly one child: the badge of chat 2 has to be removed when that of chat 3 comes in, not
  // left lying beneath it.
  EXPECT_EQ(big->get_children(), std::vector<Gtk::Widget*>{badges.last});
  big->rebind("u1", "m4", false);
  EXPECT_TRUE(big->get_children().empty());
  EXPECT_EQ(big->mediaId(), "m4");
}

// The badge marks the seal: a picture shows without it, also after a show_all of the row.
TEST(ArtworkImageWidgetTest, APictureShowsWithoutTheSealBadge) {
  corvanta::test::TempDir dir;
  // A real PNG on disk, because the image has to read and decode the file before it counts as
  // showing a picture.
  dir.write("cover.png", corvanta::test::pngBytes());
  auto container = sealTestContainer(dir.file("cover.png"));
  SealTestBadges badges;
  auto* image = Gtk::make_managed<ArtworkImage>(container, "u1", "seal", false, 100, 12, ArtworkSource{2, "Sara"});
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->pack_start(*image, false, false);
  Offscreen screen(*box);
  Gtk::Widget* badge = badges.last;
  // Mapped, not merely visible: this also proves that the badge is on a shown window, so the later
  // change to unmapped means something.
  EXPECT_TRUE(badge->get_mapped());
  image->rebind("u1", "pic-1", false, ArtworkSource{2, "Sara"});
  // The picture arrives asynchronously, so the test turns the main loop until the frame reports it
  // and does not expect it right after the rebind.
  ASSERT_TRUE(runUntil([&] { return image->frame().showsPicture(); }));
  // show_all makes hidden descendants visible again, so a badge that was simply hidden would come
  // back on top of the picture here.
  box->show_all();
  corvanta::test::drainMainLoop();
  // The chat has not changed, so the badge is kept while it is out of sight and no second one is
  // built.
  EXPECT_EQ(badges.last, badge);
  EXPECT_FALSE(badge->get_mapped());
  // Going back to an item without artwork is checked with no turn of the main loop: the picture
  // must leave and the badge return within rebind itself, or a recycled row would briefly show the
  // wrong cover.
  image->rebind("u1", "seal-2", false, ArtworkSource{2, "Sara"});
  EXPECT_FALSE(image->frame().showsPicture());
  EXPECT_TRUE(badge->get_mapped());
  screen.window.remove();
}

// The pixels of an image alone in an offscreen window.
std::string sealPixels(ArtworkImage& image) {
  Offscreen screen(image, 48, 48);
  image.queue_draw();
  corvanta::test::drainMainLoop();
  auto picture = screen.window.get_pixbuf();
  // The image belongs to the caller and a widget can have one parent at a time, so it is taken out
  // to let the next call put it into a new window.
  screen.window.remove();
  // An empty result stands for failure. Two failures would compare as equal, so the caller first
  // asserts that its first picture is not empty.
  if (!picture) return {};
  const auto* bytes = reinterpret_cast<const char*>(picture->get_pixels());
  return std::string(bytes, static_cast<std::size_t>(picture->get_rowstride()) * picture->get_height());
}

// Seals keep the picture they drew: a recycled image must not show the item it showed before, nor the
// brightness it was drawn in.
TEST(ArtworkImageWidgetTest, AKeptSealFollowsTheItemAndTheBrightness) {
  auto container = sealTestContainer();
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::darkFor("en"));
  ArtworkImage first(container, "u1", "first", false, 48);
  ArtworkImage second(container, "u1", "second", false, 48);
  const std::string firstDark = sealPixels(first);
  const std::string secondDark = sealPixels(second);
  ASSERT_FALSE(firstDark.empty());
  // If the two ids drew the same seal, the comparisons after the rebind would pass whatever the
  // recycled image showed.
  ASSERT_NE(firstDark, secondDark);

  ArtworkImage recycled(container, "u1", "first", false, 48);
  EXPECT_EQ(sealPixels(recycled), firstDark);
  recycled.rebind("u1", "second", false);
  EXPECT_EQ(sealPixels(recycled), secondDark);

  applier.apply(theme::CorvantaTheme::lightFor("en"));
  // Lets the change of theme reach the widgets before anything is drawn in the new brightness.
  corvanta::test::drainMainLoop();
  ArtworkImage secondLight(container, "u1", "second", false, 48);
  const std::string light = sealPixels(secondLight);
  EXPECT_NE(light, secondDark);
  // The recycled image is not rebound after the change of theme, so it has to notice by itself
  // that the seal it kept is a dark one; an image built after the change serves as the reference.
  EXPECT_EQ(sealPixels(recycled), light);
}

// Seals are kept for every painter, and the surface of one let go takes the next: never one a
// painter still shows.
TEST(TrackSealPainterWidgetTest, ASealShownStaysWhileManyOthersAreDrawn) {
  Gtk::Label on;
  auto target = scaledImageSurface(48, 48, 1);
  auto snapshot = [&target] {
    // Cairo may hold drawing back, so the surface is flushed before its bytes are read directly.
    target->flush();
    return std::string(reinterpret_cast<const char*>(target->get_data()),
                       static_cast<std::size_t>(target->get_stride()) * target->get_height());
  };
  auto cr = Cairo::Context::create(target);
  TrackSealPainter shown("shown", false, 8);
  shown.paint(cr, on, 0, 0, 48, 48);
  const std::string first = snapshot();
  // Each painter dies at the end of its turn and lets its seal go, while "shown" lives on through
  // all 600. That puts pressure on the kept surfaces without ever releasing the one under test.
  for (int i = 0; i < 600; ++i) {
    TrackSealPainter other("other-" + std::to_string(i), i % 3 == 0, 8);
    other.paint(cr, on, 0, 0, 48, 48);
  }
  // Proves that the target now holds another seal, so the final match can come only from painting
  // "shown" again.
  ASSERT_NE(snapshot(), first);
  cr->save();
  // The first paint went onto an empty surface, so the target is emptied before the second:
  // otherwise the last seal would show through wherever the new one is not opaque. The save and
  // restore keep the clear operator from affecting later paints.
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  cr->paint();
  cr->restore();
  shown.paint(cr, on, 0, 0, 48, 48);
  EXPECT_EQ(snapshot(), first);
}

// Many seals share one surface on the display: a seal drawn again after it was let go, into
// whatever room is free by then, shows what it showed the first time, on a window's surface (on X a
// pixmap) as on an image, at either scale; and the display's are the image's.
TEST(TrackSealPainterWidgetTest, ASealDrawnAgainAmongOthersLooksTheSame) {
  Gtk::Window window;
  window.set_default_size(64, 64);
  // The window has to be realized before get_window() returns something to make a similar surface
  // from.
  window.show();
  corvanta::test::drainMainLoop();
  ASSERT_TRUE(window.get_window());
  Gtk::Label on;
  constexpr int kEdge = 44;  // a size of its own: its seals start a surface of their own
  struct Target {
    const char* name;
    Cairo::RefPtr<Cairo::Surface> surface;
    int scale;
  };
  const std::vector<Target> targets{
      {"display", window.get_window()->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, kEdge, kEdge), 1},
      {"image", scaledImageSurface(kEdge, kEdge, 1), 1},
      {"image at 2x", scaledImageSurface(kEdge, kEdge, 2), 2},
  };
  // Keeps the first seal drawn on each target, so that the targets can be compared with one
  // another after the loop.
  std::map<std::string, std::string> firstOn;
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    auto cr = Cairo::Context::create(target.surface);
    // The target's pixels, read back through an image.
    auto pixels = [&] {
      // The copy has the scale of its target, so each pixel is read back as it is; at another
      // scale the comparison would be of resampled pixels.
      auto copy = scaledImageSurface(kEdge, kEdge, target.scale);
      auto read = Cairo::Context::create(copy);
      read->set_source(target.surface, 0, 0);
      read->paint();
      copy->flush();
      return std::string(reinterpret_cast<const char*>(copy->get_data()),
                         static_cast<std::size_t>(copy->get_stride()) * copy->get_height());
    };
    auto paintSeal = [&](const std::string& id, bool video) {
      cr->save();
      cr->set_operator(Cairo::OPERATOR_CLEAR);
      cr->paint();
      cr->restore();
      // The painter is a temporary that ends with this statement, so once it has painted, nothing
      // shows the seal any longer and its room may be given to another.
      TrackSealPainter(id, video, 8).paint(cr, on, 0, 0, kEdge, kEdge);
      return pixels();
    };
    const std::string first = paintSeal("again", false);
    const std::string video = paintSeal("again-video", true);
    ASSERT_NE(first, video);
    // More than are kept: the two are let go, and others take their room.
    std::string other;
    for (int i = 0; i < 450; ++i) other = paintSeal("other-" + std::to_string(i), i % 3 == 0);
    // Makes sure that the last of the 450 left a different picture behind, so the two repaints
    // below are not compared with leftovers.
    EXPECT_NE(other, first);
    EXPECT_EQ(paintSeal("again", false), first);
    EXPECT_EQ(paintSeal("again-video", true), video);
    firstOn[target.name] = first;
  }
  // The display holds the very pixels drawn on an image.
  EXPECT_EQ(firstOn["display"], firstOn["image"]);
}

// A seal drawn ahead (at bind, on the worker) paints what one drawn at its paint does: done before
// the paint or not, for many rows at once, and when the row, size or brightness changed in between.
TEST(TrackSealPainterWidgetTest, ASealDrawnAheadPaintsAsOneDrawnAtOnce) {
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::darkFor("en"));
  Gtk::Label on;
  // Paints through the painter, which may use a seal that was prepared or kept; the brightness is
  // not passed but has to come from the theme in force.
  auto painted = [&on](TrackSealPainter& painter, int edge) {
    auto target = scaledImageSurface(edge, edge, 1);
    painter.paint(Cairo::Context::create(target), on, 0, 0, edge, edge);
    target->flush();
    return std::string(reinterpret_cast<const char*>(target->get_data()),
                       static_cast<std::size_t>(target->get_stride()) * target->get_height());
  };
  // The reference: it draws straight into a fresh image and goes round the painter and whatever it
  // keeps, with the brightness stated by the caller. A stale seal therefore cannot appear on both
  // sides of a comparison.
  auto drawn = [](const std::string& id, bool video, int edge, bool dark) {
    auto image = scaledImageSurface(edge, edge, 1);
    drawTrackSeal(image, artwork::seedOf(id), video, dark, 8);
    image->flush();
    return std::string(reinterpret_cast<const char*>(image->get_data()),
                       static_cast<std::size_t>(image->get_stride()) * image->get_height());
  };
  // Ids of this test only: no seal is kept for them yet.
  std::vector<std::unique_ptr<TrackSealPainter>> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(std::make_unique<TrackSealPainter>("ahead-" + std::to_string(i), i % 4 == 0, 8));
    // All forty are asked for before the first is painted, so the requests pile up and the first
    // paints may come before their seal is ready.
    rows.back()->prepare(on, 40, 40);
  }
  // Half painted at once, the rest after the worker is surely done.
  for (int i = 0; i < 40; ++i) {
    // Rows 0 to 19 are painted straight after the requests and may overtake the worker; the pause
    // before row 20 gives it time to finish the rest, so both paths are taken in one loop.
    if (i == 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SCOPED_TRACE(i);
    EXPECT_EQ(painted(*rows[static_cast<std::size_t>(i)], 40), drawn("ahead-" + std::to_string(i), i % 4 == 0, 40, true));
  }

  // Prepared at 40 but painted at 44: the finished seal has the wrong size and must be drawn anew,
  // not scaled or cut to fit.
  TrackSealPainter resized("ahead-resized", false, 8);
  resized.prepare(on, 40, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(painted(resized, 44), drawn("ahead-resized", false, 44, true));

  TrackSealPainter rebound("ahead-before", false, 8);
  rebound.prepare(on, 40, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The seal for "ahead-before" is finished by now, and both the id and the video flag change.
  // Using what was prepared would paint the previous row's seal.
  rebound.reseed("ahead-after", true);
  EXPECT_EQ(painted(rebound, 40), drawn("ahead-after", true, 40, true));

  TrackSealPainter restyled("ahead-restyled", false, 8);
  restyled.prepare(on, 40, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The seal was prepared in dark and the theme turns light before the paint, so the reference
  // below is drawn with dark set to false.
  applier.apply(theme::CorvantaTheme::lightFor("en"));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(painted(restyled, 40), drawn("ahead-restyled", false, 40, false));
}

async::Task<std::string> fixedArtworkToken() { co_return std::string("tok"); }

TEST(ArtworkImageWidgetTest, ShowsTheSealThenThePicture) {
  corvanta::test::TempDir dir;
  // The directories are a setting of the whole process: they point into the temporary folder for
  // this test and are reset at its end, so other tests do not look into a folder that has been
  // deleted.
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
  corvanta::test::TestHttpServer server;
  // The json helper is used here just to carry the raw bytes, which is why the content type is set
  // to PNG on the next line.
  corvanta::test::ScriptedResponse picture = corvanta::test::ScriptedResponse::json(200, corvanta::test::pngBytes());
  picture.contentType = "image/png";
  server.on("GET", "/api/v1/telegram/media/cover/artwork", picture);
  server.on("GET", "/api/v1/telegram/media/bare/artwork", corvanta::test::ScriptedResponse::json(404, ""));
  state::ProviderContainer container({
      network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
      network::accessTokenSourceProvider.overrideWithValue(network::AccessTokenSource(fixedArtworkToken)),
  });
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* withCover = Gtk::make_managed<ArtworkImage>(container, "u1", "cover", false, 64, 12);
  auto* without = Gtk::make_managed<ArtworkImage>(container, "u1", "bare", false, 64, 0);
  // A row's image before its first item: no item, so nothing to ask the service for.
  auto* unbound = Gtk::make_managed<ArtworkImage>(container, "u1", "", false, 64, 12);
  box->pack_start(*withCover, false, false);
  box->pack_start(*without, false, false);
  box->pack_start(*unbound, false, false);
  EXPECT_FALSE(withCover->frame().showsPicture());
  Offscreen screen(*box);
  ASSERT_TRUE(runUntil([&] { return withCover->frame().showsPicture(); }));
  EXPECT_TRUE(withCover->frame().castsShadow());
  EXPECT_FALSE(without->frame().castsShadow());  // square corners cast none
  // Waiting for the request and then draining the loop gives the 404 time to be handled; checking
  // earlier would show the seal merely because no answer had come yet.
  EXPECT_TRUE(runUntil([&] { return server.count("GET", "/api/v1/telegram/media/bare/artwork") == 1; }));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(without->frame().showsPicture());
  EXPECT_FALSE(unbound->frame().showsPicture());
  // One request for "cover" and one for "bare": the image with the empty id sent none, and the 404
  // was not asked for again.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(withCover->frame().decodePixels(), 64);
  // The size on screen times the scale, with a ceiling: 40 at 2 gives 80, while 300 at 2 would be
  // 600 and is held to 512.
  EXPECT_EQ(artwork::artworkDecodePixels(40, 2), 80);
  EXPECT_EQ(artwork::artworkDecodePixels(300, 2), 512);
  screen.window.remove();
  storage::AppDirectories::resetCurrent();
}

// ---- banners ----

class BannerTest : public ::testing::Test {
 protected:
  // Starts out online over wifi. The callback handed to the status controller finishes at once
  // without an error, so no test here touches a real network.
  BannerTest()
      : connectivity(std::make_shared<network::ManualConnectivitySource>(
            std::vector<network::LinkTransport>{network::LinkTransport::wifi})),
        container({
            network::connectivitySourceProvider.overrideWithValue(connectivity),
            network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
              return std::make_unique<network::NetworkStatusController>(
                  connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
            }),
        }),
        english(l10n::lookupAppLocalizations("en")) {}

  // Reports the server as unreachable while the link itself stays up, which is a different case
  // from having no link at all.
  void goOffline() { container.controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt); }

  // The clock and its override come first among the members, so they are in place before the
  // container is built and are removed after it is gone; a timer started by the controller then
  // never meets the real clock.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  std::shared_ptr<network::ManualConnectivitySource> connectivity;
  state::ProviderContainer container;
  std::unique_ptr<l10n::AppLocalizations> english;
};

class FakeSnapshots final : public OfflineSnapshotSource {
 public:
  // Set directly by a test. The banner learns of it through signalChanged(), which the test has to
  // emit afterwards.
  OfflineSnapshotInfo info;
  OfflineSnapshotInfo snapshotInfo(const std::string&) const override { return info; }
};

TEST_F(BannerTest, OfflineBannerSaysWhatIsGone) {
  FakeSnapshots snapshots;
  auto* banner = Gtk::make_managed<OfflineBanner>(container, "u1", &snapshots);
  Offscreen screen(*banner);
  EXPECT_TRUE(banner->lines().empty());
  EXPECT_FALSE(banner->get_reveal_child());
  // whenOnline hands the callback back while online and an empty one while offline, as the check
  // after goOffline() shows.
  EXPECT_TRUE(whenOnline(container, [] {}) != nullptr);

  goOffline();
  EXPECT_EQ(banner->lines(), std::vector<std::string>{english->serverUnreachable()});
  EXPECT_TRUE(banner->get_reveal_child());
  EXPECT_FALSE(whenOnline(container, [] {}));
  EXPECT_EQ(offlineActionHint(container, *banner), english->offlineActionUnavailable());

  // An empty list means no link is left, so the first line changes from the unreachable server to
  // the saved copy that can still be used.
  connectivity->report({});
  // The time is counted back from the fake clock, so the age is exactly five minutes however long
  // the test takes to run.
  snapshots.info = {time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock.now()) -
                                        std::chrono::minutes(5)),
                    true};
  snapshots.signalChanged().emit();
  auto lines = banner->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], english->offlineSnapshotAvailable());
  EXPECT_EQ(lines[1], english->offlineLastSaved(english->minutesAgo(5, "5")));
  EXPECT_EQ(lines[2], english->offlineCacheTruncated(500));
}

class FakeNotices final : public ServiceNoticesSource {
 public:
  std::vector<std::string> issues;
  std::vector<ServiceBannerNotice> notices;
  std::vector<std::string> dismissed;
  std::vector<std::string> knownIssues() const override { return issues; }
  std::vector<ServiceBannerNotice> banners() const override { return notices; }
  // Records the id and by default leaves the notices alone, so the positions of the strips hold
  // still while a test presses several buttons. With removesDismissed set it also drops the notice
  // and emits, so the strips change while the click is still being handled.
  void dismissBroadcast(const std::string& id) override {
    dismissed.push_back(id);
    if (!removesDismissed) return;
    // A notice without a broadcast id is matched by its own id, the same fallback the banner uses
    // when it dismisses one.
    std::erase_if(notices, [&](const ServiceBannerNotice& n) { return n.broadcastId.value_or(n.id) == id; });
    signalChanged().emit();
  }
  bool removesDismissed = false;
};

TEST(ServiceBannerTest, IssuesHaveNoCloseAndBannersDismissByBroadcast) {
  FakeNotices source;
  auto* banner = Gtk::make_managed<ServiceBanner>(source);
  Offscreen screen(*banner);
  EXPECT_EQ(banner->stripCount(), 0);
  EXPECT_FALSE(banner->get_visible());
  source.issues = {"Uploads are slow today."};
  source.signalChanged().emit();
  ASSERT_EQ(banner->stripCount(), 1);
  EXPECT_EQ(banner->dismissButton(0), nullptr);
  source.notices = {{"n1", "b7", "Maintenance", "Tonight"}, {"n2", std::nullopt, "", "Hello"}};
  source.signalChanged().emit();
  // One issue and two notices. The issue comes first at index 0 and has no close button, so the
  // notices' buttons are at 1 and 2.
  ASSERT_EQ(banner->stripCount(), 3);
  static_cast<Gtk::Button*>(banner->dismissButton(1))->clicked();
  static_cast<Gtk::Button*>(banner->dismissButton(2))->clicked();
  // The first notice is dismissed by its broadcast id "b7" and not by "n1"; the second has no
  // broadcast id, so its own id "n2" is sent.
  EXPECT_EQ(source.dismissed, (std::vector<std::string>{"b7", "n2"}));
}

// The close button is an icon: a screen reader reads its name, in the page's language, also after
// the language changes while the banner is shown.
TEST(ServiceBannerTest, TheCloseButtonIsNamedInThePagesLanguage) {
  FakeNotices source;
  source.notices = {{"n1", "b7", "Maintenance", "Tonight"}};
  l10n::LocalizationScope scope;
  scope.setLocale("en");
  auto* banner = Gtk::make_managed<ServiceBanner>(source);
  provideLocalizationScope(*banner, scope);
  Offscreen screen(*banner);
  const auto nameOf = [&] {
    // Asked for afresh on every call, because the banner may build its strips anew when the
    // language changes and an old pointer could then be dead.
    Gtk::Widget* button = banner->dismissButton(0);
    // ATK returns null for a widget without a name, which becomes an empty string here; "none"
    // tells a missing button apart from one that has no name.
    return button ? std::string(atk_object_get_name(gtk_widget_get_accessible(button->gobj())) ?: "") : std::string("none");
  };
  // Going back to "en" at the end shows that the name follows every change, not just the first.
  for (const char* locale : {"en", "fa", "en"}) {
    scope.setLocale(locale);
    EXPECT_EQ(nameOf(), l10n::lookupAppLocalizations(locale)->close()) << locale;
  }
}

// Return on a strip's close takes the strip away: the keyboard goes to the next strip's close in
// its place, and from the last strip to the control after the banner.
TEST(ServiceBannerTest, ClosingAStripByKeyboardLeavesTheFocusOnItsNeighbour) {
  // Keyboard focus is shared by everything on a display, so the test is skipped unless the
  // environment says that it has one to itself.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  FakeNotices source;
  source.removesDismissed = true;
  source.notices = {{"n1", "b1", "Syncing is slower today", "New chats can take a few minutes to appear."},
                    {"n2", "b2", "Maintenance", "Tonight"}};
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* banner = Gtk::make_managed<ServiceBanner>(source);
  auto* after = Gtk::make_managed<Gtk::Button>("After the banner");
  column->pack_start(*banner, false, false);
  column->pack_start(*after, false, false);
  source.signalChanged().emit();
  auto window = corvanta::test::showInWindow(*column, 600, 400);
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window));
  // The button is looked up on each call, since the strip closed before is gone and index 0 is now
  // the next one. An ASSERT in here leaves just the lambda, so the checks after each call must
  // hold on their own.
  const auto closeByReturn = [&] {
    Gtk::Widget* close = banner->dismissButton(0);
    close->grab_focus();
    ASSERT_EQ(window->get_focus(), close);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window, type, GDK_KEY_Return, corvanta::test::keycodeOf(GDK_KEY_Return), 0);
    corvanta::test::settle();
  };
  closeByReturn();
  ASSERT_EQ(banner->stripCount(), 1);
  // The strip of "b2" has moved up to index 0, so the focus has to be on its close button without
  // any further key.
  EXPECT_EQ(window->get_focus(), banner->dismissButton(0));
  closeByReturn();
  ASSERT_EQ(banner->stripCount(), 0);
  // No strip is left to take the focus, so it moves on to the button after the banner and is not
  // lost.
  EXPECT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(after));
  EXPECT_EQ(source.dismissed, (std::vector<std::string>{"b1", "b2"}));
}

TEST(SmallViewsTest, FieldFollowsTheDirectionOfItsText) {
  AutoDirectionTextField field;
  field.set_text("سلام");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_RTL);
  field.set_text("hello");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_LTR);
  field.set_text("");
  // Empty text has no direction of its own, so the field reports none and does not keep the one of
  // the text before.
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_NONE);
}

TEST(SmallViewsTest, FieldKeepsThePageDirectionWhateverItsTextIs) {
  // The icons sit on the page's sides: Latin text on a Persian page turns only the text.
  AutoDirectionTextField field;
  field.set_direction(Gtk::TEXT_DIR_RTL);
  field.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  field.set_text("Anna");
  EXPECT_EQ(field.ownDirection(), Gtk::TEXT_DIR_LTR);
  // ownDirection() speaks for the text and get_direction() for the widget. The second has to stay
  // as the page set it, since GTK places the entry's icons by it.
  EXPECT_EQ(field.get_direction(), Gtk::TEXT_DIR_RTL);
  field.set_text("");
  EXPECT_EQ(field.get_direction(), Gtk::TEXT_DIR_RTL);
}

TEST(SmallViewsTest, BrandMarkStyleAndStaticPulse) {
  EXPECT_FALSE(BrandMark(40, "/nowhere").usesTitleStyle());
  EXPECT_TRUE(BrandMark(48, "/nowhere").usesTitleStyle());
  auto settings = Gtk::Settings::get_default();
  // With animations switched off in GTK's settings the placeholder has to stand still at full
  // opacity, not stop somewhere within a pulse.
  settings->property_gtk_enable_animations() = false;
  PulsePlaceholder pulse(100, 20);
  corvanta::test::drainMainLoop();
  EXPECT_DOUBLE_EQ(pulse.opacityNow(), 1.0);
  settings->property_gtk_enable_animations() = true;
}

TEST(SmallViewsTest, PlaceholdersPulseTogetherAtAFewStepsASecondAndOnlyOnScreen) {
  async::FakeClock clock;
  // In force before the first placeholder is made, so the pulse timer lands on the fake clock,
  // where it can be counted and advanced.
  async::ScopedClockOverride useClock(clock);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  std::vector<PulsePlaceholder*> placeholders;
  for (int i = 0; i < 8; ++i) {
    placeholders.push_back(Gtk::make_managed<PulsePlaceholder>(100, 12));
    column->pack_start(*placeholders.back(), false, false);
  }
  auto window = corvanta::test::showInWindow(*column, 120, 200);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  // The placeholders were mapped before animations were switched on, so they are unmapped and
  // mapped once more to start the pulse under the new setting.
  for (auto* p : placeholders) {
    p->unmap();
    p->map();
  }
  // One timer for all; each steps at most twenty times a second, and still visibly pulses.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  const double before = placeholders[0]->opacityNow();
  // Twenty steps a second over 1000 ms make 20 steps; the upper limit of 21 leaves room for one at
  // the edge, and the lower limit of 10 catches a pulse that hardly moves.
  clock.advance(std::chrono::milliseconds(1000));
  for (auto* p : placeholders) {
    EXPECT_GE(p->stepsAsked(), 10);
    EXPECT_LE(p->stepsAsked(), 21);
    // All placeholders read the same opacity, so they share one phase and do not each pulse from
    // the moment they were mapped.
    EXPECT_DOUBLE_EQ(p->opacityNow(), placeholders[0]->opacityNow());
  }
  EXPECT_NE(placeholders[0]->opacityNow(), before);

  // A minimised window's placeholders stop the pulse; brought back, they go on.
  auto minimise = [&](bool minimised) {
    // The event is built by hand and given to GTK directly, so the test does not depend on a
    // window manager that really minimises windows.
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the real window would lose one on every call.
    event->window_state.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
    event->window_state.send_event = TRUE;
    event->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
    event->window_state.new_window_state = minimised ? GDK_WINDOW_STATE_ICONIFIED : static_cast<GdkWindowState>(0);
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  minimise(true);
  // Stopping may wait for the next step, so the timer gets 100 ms of fake time to run out; when
  // the window is brought back, the timer has to be there at once.
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(clock.pendingTimers(), 0u);
  minimise(false);
  EXPECT_EQ(clock.pendingTimers(), 1u);
  // Gone from the screen, they leave it.
  window->hide();
  EXPECT_EQ(clock.pendingTimers(), 0u);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

TEST(SmallViewsTest, WidthScopeReportsANarrowColumnAsTheWindow) {
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* scope = Gtk::make_managed<WidthScope>();
  scope->set_size_request(360, -1);
  auto* inner = Gtk::make_managed<Gtk::Label>("x");
  scope->setChild(*inner);
  // Packed without expanding, so the scope keeps its requested 360 of the window's 1280 pixels and
  // the second label takes the rest.
  row->pack_start(*scope, false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>("rest"), true, true);
  Offscreen screen(*row, 1280, 200);
  // The answer is the width of the scope and not 1280, so a view inside a narrow column lays
  // itself out as it would in a narrow window.
  EXPECT_EQ(WidthScope::windowWidthFor(*inner), 360);
}

}  // namespace
}  // namespace corvanta::widgets

namespace corvanta::widgets {
namespace {

// A grid of seals, illustrations and a pane, in dark and light. With CORVANTA_GALLERY_DIR set the
// pictures are saved there for a person to look at.
GALLERY_TEST(SharedViewsGalleryTest, SealsDifferByIdAndPaint) {
  auto container = sealTestContainer();
  for (bool dark : {true, false}) {
    theme::ThemeApplier applier;
    applier.apply(dark ? theme::CorvantaTheme::darkFor("en") : theme::CorvantaTheme::lightFor("en"));
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    page->get_style_context()->add_class("corvanta-root");
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(8);
    grid->set_column_spacing(8);
    for (int i = 0; i < 12; ++i) {
      auto* seal = Gtk::make_managed<ArtworkImage>(container, "u1", "media-" + std::to_string(i), i % 4 == 3, 72);
      // Six to a row, column first: item 7 goes to column 1 of row 1.
      grid->attach(*seal, i % 6, i / 6);
    }
    page->pack_start(*grid, false, false);
    auto* scenes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    for (auto scene : {CorvantaScene::emptyShelf, CorvantaScene::firstScan, CorvantaScene::offline}) {
      scenes->pack_start(*Gtk::make_managed<CorvantaIllustration>(scene, 120), false, false);
    }
    page->pack_start(*scenes, false, false);
    GlassPaneOptions options;
    options.height = 56;
    options.padding = 12;
    auto* pane = Gtk::make_managed<GlassPane>(options);
    pane->setChild(*Gtk::make_managed<Gtk::Label>("Glass pane"));
    page->pack_start(*pane, false, false);
    page->set_border_width(16);
    Offscreen screen(*page, 520, 480);
    auto picture = screen.window.get_pixbuf();
    ASSERT_TRUE(static_cast<bool>(picture));
    // The pictures are drawn and checked in any case; without a gallery folder they are just not
    // saved.
    if (const char* out = corvanta::test::galleryDir()) {
      picture->save(std::string(out) + (dark ? "/shared_views_dark.png" : "/shared_views_light.png"), "png");
    }
  }
  // Fails only if all three seeds leave the same remainder by 6; two that agree are accepted, as
  // different ids may well share one.
  EXPECT_NE(artwork::seedOf("media-0") % 6 == artwork::seedOf("media-1") % 6 &&
                artwork::seedOf("media-1") % 6 == artwork::seedOf("media-2") % 6,
            true);
}

}  // namespace
}  // namespace corvanta::widgets
