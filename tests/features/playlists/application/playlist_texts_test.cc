/*
 * Checks the functions that turn playlist state into what the user sees: error messages, partner
 * labels, counts and lengths, and the sizes and shapes of covers and partner rings. They take
 * their inputs as arguments, so the tests are tables of inputs and expected results. Texts are
 * compared with literal English, or with the generated localization call where the wording itself
 * is not the point. Persian is used to check that numbers appear in the language's own digits.
 */
#include "features/playlists/application/playlist_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/network/domain/offline_action_exception.h"
#include "features/playlists/domain/playlist_exception.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::playlists {
namespace {

// The texts are looked up on the first call and kept in a function-local static, so the returned
// reference stays valid for the rest of the run.
const l10n::AppLocalizations& english() {
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}
const l10n::AppLocalizations& persian() {
  static auto texts = l10n::lookupAppLocalizations("fa");
  return *texts;
}

std::exception_ptr playlistFailure(PlaylistFailure failure) {
  // The message "refused" appears in none of the expected texts: what the user reads depends on
  // the failure kind, not on the exception's message.
  return std::make_exception_ptr(PlaylistException("refused", failure));
}

Playlist textsPlaylist(PlaylistType type, std::optional<PartnerStatus> status, std::optional<std::string> partner) {
  return Playlist({.id = "p1", .name = "Mix", .type = type, .partnerStatus = status, .partnerDisplayName = partner});
}

TEST(PlaylistErrorMessageTest, MapsEveryKindOfFailureToItsText) {
  const auto& t = english();
  struct Case {
    std::exception_ptr error;
    std::string expected;
  };
  // The last rows cover input that is no playlist failure. The int is not a std::exception, so
  // catching that base class alone would miss it, and a null pointer has to be handled before any
  // rethrow because std::rethrow_exception requires a non-null one.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(network::OfflineActionException()),
       "You're offline, so this change wasn't saved. Try again once you're back."},
      {playlistFailure(PlaylistFailure::duplicateItem), "This track is already in the playlist."},
      {playlistFailure(PlaylistFailure::rateLimited), "Too many requests. Try again in a few minutes."},
      {playlistFailure(PlaylistFailure::outsidePartnerChatProtected), t.partnerMediaProtected()},
      {playlistFailure(PlaylistFailure::telegramSessionExpired), "Sign in again to keep using Corvanta."},
      {playlistFailure(PlaylistFailure::connection), t.serverUnreachable()},
      {playlistFailure(PlaylistFailure::unexpected), "Something went wrong. Please try again."},
      {std::make_exception_ptr(std::runtime_error("boom")), "Something went wrong. Please try again."},
      {std::make_exception_ptr(42), "Something went wrong. Please try again."},
      {nullptr, "Something went wrong. Please try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(playlistErrorMessage(t, c.error), c.expected);
  // Every failure has a text of its own or the generic one; none throws.
  for (int f = 0; f <= static_cast<int>(PlaylistFailure::unexpected); ++f) {
    // This covers every failure only while `unexpected` stays the last enumerator and the values
    // run from 0 without gaps; one added after it would be skipped.
    EXPECT_FALSE(playlistErrorMessage(t, playlistFailure(static_cast<PlaylistFailure>(f))).empty()) << f;
  }
}

TEST(PlaylistErrorMessageTest, ALostLinkBlamesTheConnection) {
  const auto& t = english();
  // The last argument tells whether the device has a link. The same failure must read differently
  // with and without one.
  EXPECT_NE(playlistErrorMessage(t, playlistFailure(PlaylistFailure::connection), false),
            playlistErrorMessage(t, playlistFailure(PlaylistFailure::connection), true));
}

TEST(PartnerStatusLabelTest, NamesThePartnerOrSaysWhoItWaitsFor) {
  const auto& t = english();
  // U+2068 and U+2069 are Unicode's directional isolates. They keep a name written in the other
  // direction from reordering the text around it.
  const std::string ada = "\u2068Ada\u2069";
  EXPECT_EQ(partnerStatusLabel(t, textsPlaylist(PlaylistType::partner, PartnerStatus::active, "Ada")),
            "With " + ada);
  EXPECT_EQ(partnerStatusLabel(t, textsPlaylist(PlaylistType::partner, PartnerStatus::active, std::nullopt)),
            "With someone");
  EXPECT_EQ(partnerStatusLabel(t, textsPlaylist(PlaylistType::partner, PartnerStatus::pending, "Ada")),
            "Waiting for " + ada);
  // A missing status on a partner playlist counts as waiting, and an empty name is treated like a
  // missing one.
  EXPECT_EQ(partnerStatusLabel(t, textsPlaylist(PlaylistType::partner, std::nullopt, "")), "Waiting to be accepted");
  // A private playlist never waits.
  EXPECT_EQ(partnerStatusLabel(t, textsPlaylist(PlaylistType::private_, std::nullopt, std::nullopt)), "With someone");
}

TEST(PlaylistCountTextsTest, CountsAndLengthsInTheLanguagesDigits) {
  const auto& en = english();
  EXPECT_EQ(formatPlaylistItemCount(en, PlaylistKind::audio, 1), "1 track");
  EXPECT_EQ(formatPlaylistItemCount(en, PlaylistKind::video, 0), "No videos");
  EXPECT_EQ(formatPlaylistItemCount(en, PlaylistKind::audio, 1234), "1,234 tracks");
  EXPECT_EQ(formatPlaylistItemCount(persian(), PlaylistKind::audio, 12), persian().songCount(12));
  // The comparison above would also hold if both sides used Latin digits, so the Persian ones are
  // looked for directly.
  EXPECT_NE(persian().songCount(12).find("۱۲"), std::string::npos);

  struct Case {
    std::int64_t seconds;
    std::string english;
  };
  // Seconds are rounded down to whole minutes, but any length above zero shows at least one. 59
  // seconds give 1 min, and 5399 seconds are 89 full minutes, shown as 1 hr 29 min.
  for (const Case& c : std::vector<Case>{{59, "1 min"},
                                         {0, "0 min"},
                                         {3600, "1 hr 0 min"},
                                         {3660, "1 hr 1 min"},
                                         {5399, "1 hr 29 min"}}) {
    EXPECT_EQ(formatPlaylistDuration(en, c.seconds), c.english) << c.seconds;
  }
  EXPECT_EQ(formatPlaylistDuration(persian(), 5399), persian().durationHoursMinutes("۱", "۲۹"));
  EXPECT_EQ(formatPlaylistDuration(persian(), 59), persian().durationMinutes("۱"));
}

TEST(PlaylistCoverLayoutTest, PicksPlaceholderSingleOrMosaicBySizeAndIds) {
  const std::vector<std::string> three = {"a", "b", "c"};
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  struct Case {
    std::vector<std::string> ids;
    double size;
    PlaylistCoverShape shape;
    double radius;
    std::vector<std::string> drawn;
  };
  // A mosaic needs at least four ids and a size of 96 or more, and draws the first four; otherwise
  // the first id is drawn alone. The radius changes from 8 to 12 at the same size, as 95.9 and 96
  // show. NaN compares false with every number, so it gets the mosaic of a large cover with the
  // radius of a small one; turning a comparison round in the layout code would change that row.
  const std::vector<Case> cases = {
      {three, 120, PlaylistCoverShape::single, 12, {"a"}},
      {{"a", "b", "c", "d"}, 120, PlaylistCoverShape::mosaic, 12, {"a", "b", "c", "d"}},
      {ten, 44, PlaylistCoverShape::single, 8, {"a"}},
      {ten, 96, PlaylistCoverShape::mosaic, 12, {"a", "b", "c", "d"}},
      {ten, 95.9, PlaylistCoverShape::single, 8, {"a"}},
      {ten, std::nan(""), PlaylistCoverShape::mosaic, 8, {"a", "b", "c", "d"}},
      {{}, 44, PlaylistCoverShape::placeholder, 8, {}},
  };
  for (const auto& c : cases) {
    const PlaylistCoverLayout layout = playlistCoverLayout(c.ids, c.size);
    EXPECT_EQ(layout.shape, c.shape) << c.size << " " << c.ids.size();
    EXPECT_EQ(layout.radius, c.radius) << c.size;
    EXPECT_EQ(layout.mediaIds, c.drawn) << c.size;
  }
  // The icon takes 45% of the cover: 44 * 0.45 = 19.8. That product is not exact in binary, hence
  // the tolerant comparison.
  EXPECT_DOUBLE_EQ(playlistCoverLayout({}, 44).iconSize, 19.8);
}

TEST(PartnerRingGeometryTest, StrokeInsetAndGap) {
  struct Case {
    double size, stroke;
  };
  // The stroke is a sixteenth of the size but at least 1.5. 22 / 16 = 1.375 is raised to 1.5,
  // while 28 gives 1.75 and 48 gives 3. The avatar inset is one and a half strokes, so 4.5 for
  // size 48.
  for (const Case& c : std::vector<Case>{{14, 1.5}, {22, 1.5}, {28, 1.75}, {48, 3}}) {
    EXPECT_DOUBLE_EQ(partnerRingStrokeWidth(c.size), c.stroke) << c.size;
    EXPECT_DOUBLE_EQ(partnerRingAvatarInset(c.size), 1.5 * c.stroke) << c.size;
  }
  const double degree = 3.14159265358979323846 / 180;
  // Angles are in radians. An arc from 15 degrees over 300 ends at 315 and leaves 60 degrees open;
  // without the gap the sweep is a full circle.
  EXPECT_NEAR(partnerRingArc(true).start, 15 * degree, 1e-9);
  EXPECT_NEAR(partnerRingArc(true).sweep, 300 * degree, 1e-9);
  EXPECT_NEAR(partnerRingArc(false).sweep, 360 * degree, 1e-9);
}

}  // namespace
}  // namespace corvanta::playlists
