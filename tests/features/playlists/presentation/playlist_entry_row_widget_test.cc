// Entry rows built from entries in the root view, driven by their signals; the gallery renders them
// in English and Persian, light and dark (saved under CORVANTA_GALLERY_DIR when it is set).

#include "features/playlists/presentation/playlist_entry_row.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/library/application/sync_banner_model.h"
#include "features/library/presentation/media_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "tests/support/gallery.h"

namespace corvanta::playlists::test {
namespace {

// Counts what the rows report through the callbacks `rowsFor` installs. The callbacks keep a
// reference to it, so it must outlive the rows; the tests declare it before the root that owns
// them, which is therefore destroyed first.
struct EntryRowCalls {
  int taps = 0;
  int toggles = 0;
  int reacts = 0;
  int retries = 0;
};

// `available` picks the ids (e1 with m1, or e2 with m2) and empties the title of the unavailable
// entry, so the title that row shows has to come from the view's own text.
PlaylistItem entryRowItem(bool persian, bool available) {
  library::MediaItem media({.id = available ? "m1" : "m2", .chatId = 7,
                            .title = available ? (persian ? "نوای شب و یک نام بسیار بلند که باید کوتاه شود" : "Morning Light over a very long road that must be cut") : "",
                            .artist = persian ? "گروه" : "The Band", .sourceTitle = persian ? "کانال موسیقی" : "Music chat",
                            .durationSeconds = 245});
  // Two equal emojis whose flags differ, then another: the button is expected to read fire, fire,
  // clap, so equal reactions are not merged and the order is kept.
  return PlaylistItem({.id = available ? "e1" : "e2", .media = std::move(media),
                       .reactions = {{"\U0001F525", false}, {"\U0001F525", true}, {"\U0001F44F", false}},
                       .isAvailable = available, .addedByPartner = true,
                       .addedAt = time::DateTime::utcFromFields(2026, 5, 1, 10),
                       .unavailableReason = PlaylistItemUnavailableReason::chatUnreachable});
}

class PlaylistEntryRowTest : public PlaylistsFixture {
 protected:
  // Rows of a partner playlist that copies to Saved Messages, one available and one not.
  std::vector<PlaylistEntryRow*> rowsFor(const l10n::AppLocalizations& texts, bool persian, bool offline,
                                         bool selectionActive, EntryRowCalls& calls) {
    // The active partner and `archiveToSaved` are what give the rows their "Added by" line and
    // their copy marks; the expectations below depend on both.
    const Playlist summary({.id = "p1", .name = "Duo", .type = PlaylistType::partner,
                            .partnerStatus = PartnerStatus::active,
                            .partnerDisplayName = persian ? "سارا" : "Sara", .archiveToSaved = true});
    std::vector<PlaylistEntryRow*> rows;
    // The available entry comes first, and the test relies on that when it takes `rows[0]` and
    // `rows[1]`.
    for (bool available : {true, false}) {
      PlaylistItem item = entryRowItem(persian, available);
      // `now` is fixed two hours after the entry's `addedAt` (10:00 and 12:00 on the same day), so
      // no text depends on the real clock. Being offline also ends reordering, which is why the
      // handle is missing then.
      const PlaylistEntryRowContext context{.summary = summary, .index = available ? 0u : 1u, .count = 2,
                                            .offline = offline, .reorderable = !offline,
                                            .selectionActive = selectionActive,
                                            .now = library::toTimePoint(time::DateTime::utcFromFields(2026, 5, 1, 12))};
      PlaylistEntryRowInputs inputs{.item = item, .view = playlistEntryRowView(texts, item, context), .userId = "u1",
                                    .selectionActive = selectionActive};
      inputs.onTap = [&calls] { ++calls.taps; };
      inputs.onLongPress = [&calls] { ++calls.toggles; };
      inputs.onReact = [&calls] { ++calls.reacts; };
      inputs.onRetryArchive = [&calls] { ++calls.retries; };
      // A managed row is owned by the container it is packed into, so the caller must pack what it
      // gets and may use the pointers only while that page lives.
      rows.push_back(Gtk::make_managed<PlaylistEntryRow>(*container_, std::move(inputs)));
    }
    return rows;
  }
};

TEST_F(PlaylistEntryRowTest, RowsFollowTheEntryTheSelectionAndTheConnection) {
  start();
  struct Case {
    const char* name;
    bool offline;
    bool selectionActive;
  };
  for (const Case& c : {Case{"online", false, false}, Case{"offline", true, false}, Case{"selecting", false, true}}) {
    EntryRowCalls calls;
    std::vector<PlaylistEntryRow*> rows;
    // The root runs the builder while it is constructed, so `rows` is filled by the time the size
    // is checked below.
    library::gallery::LibraryGalleryRoot root("en", widgets::ThemeMode::light, [&] {
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      rows = rowsFor(*l10n::lookupAppLocalizations("en"), false, c.offline, c.selectionActive, calls);
      for (auto* row : rows) page->pack_start(*row, false, false);
      return page;
    }, 480, 300);
    ASSERT_EQ(rows.size(), 2u);
    auto& available = *rows[0];
    auto& gone = *rows[1];
    EXPECT_EQ(gone.titleLabel().get_text(), "Not available anymore") << c.name;
    EXPECT_NE(std::string(gone.lineLabel().get_text()).find("Corvanta can't read this chat anymore"), std::string::npos);
    EXPECT_NE(std::string(available.lineLabel().get_text()).find("Added by"), std::string::npos) << c.name;
    ASSERT_TRUE(available.reactionButton());
    EXPECT_EQ(available.reactionButton()->get_label(), "\U0001F525\U0001F525\U0001F44F");
    EXPECT_EQ(available.trailingControls().get_visible(), !c.selectionActive) << c.name;
    EXPECT_EQ(available.dragHandle() != nullptr, !c.offline) << c.name;
    // The retry depends on the connection alone here: it is also present while selecting, although
    // the trailing controls are hidden then.
    EXPECT_EQ(available.archiveRetry() != nullptr, !c.offline) << c.name;
    EXPECT_FALSE(gone.archiveRetry());  // no copy can be made of an unavailable entry
    EXPECT_TRUE(gone.archiveMark());
    EXPECT_FALSE(gone.moreButton().options().queueActions);
    EXPECT_FALSE(gone.moreButton().options().onToggleFavorite);
    // Positions are known only after the window has laid out its rows, so the comparison of the
    // titles has to wait for this.
    corvanta::test::settle();
    EXPECT_EQ(gone.titleLabel().get_allocation().get_x(), available.titleLabel().get_allocation().get_x())
        << c.name << ": the titles line up";

    available.tap();
    gone.tap();
    // Both rows are tapped. Normally just the available one answers, giving 1 tap; while
    // selecting, a tap toggles instead and the unavailable row takes part too, giving 2 toggles
    // and no tap.
    EXPECT_EQ(calls.taps, c.selectionActive ? 0 : 1) << c.name;
    EXPECT_EQ(calls.toggles, c.selectionActive ? 2 : 0) << c.name;
    available.reactionButton()->clicked();
    EXPECT_EQ(calls.reacts, 1);
    // Offline there is no retry button, so this step is left out for that case.
    if (available.archiveRetry()) {
      available.archiveRetry()->clicked();
      EXPECT_EQ(calls.retries, 1);
    }
  }
}

GALLERY_F(PlaylistEntryRowTest, Gallery) {
  start();
  for (const char* language : {"en", "fa"}) {
    const bool persian = std::string(language) == "fa";
    // Held in a variable because `rowsFor` takes the texts by reference and is called three times
    // while the page is built.
    auto texts = l10n::lookupAppLocalizations(language);
    for (auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      EntryRowCalls calls;
      library::gallery::LibraryGalleryRoot root(language, mode, [&] {
        auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        page->set_margin_top(12);
        // Three pairs share one picture, from top to bottom: online, offline and selecting, with
        // the available row first in each pair.
        for (auto* row : rowsFor(*texts, persian, false, false, calls)) page->pack_start(*row, false, false);
        for (auto* row : rowsFor(*texts, persian, true, false, calls)) page->pack_start(*row, false, false);
        for (auto* row : rowsFor(*texts, persian, false, true, calls)) page->pack_start(*row, false, false);
        return page;
      }, 480, 520);
      corvanta::test::settle();
      EXPECT_TRUE(root.capture("playlist-entry-rows"));
    }
  }
}

}  // namespace
}  // namespace corvanta::playlists::test
