// The active genre's channel row over a loopback directory: what it shows, and that every join
// from it goes through the account's join consent first.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/navigator.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/search/presentation/search_screen.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"

namespace corvanta::search {
namespace {

using corvanta::test::ScriptedResponse;

// Gives the search three tracks, g0 to g2, so the screen has content whatever the directory
// answers.
async::Task<std::vector<library::MediaItem>> genreRowTestPage() {
  std::vector<library::MediaItem> items;
  for (int i = 0; i < 3; ++i) items.push_back(library::MediaItem({.id = "g" + std::to_string(i), .title = "Track"}));
  co_return items;
}

async::Task<std::string> genreRowTestToken() { co_return "token"; }

// Returns the first descendant that has both the name and the type W, or null. A widget with the
// right name but another type is passed over and the search goes on.
template <typename W>
W* namedIn(Gtk::Widget& root, const std::string& name) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (w->get_name() == name) {
      if (auto* typed = dynamic_cast<W*>(w)) return typed;
    }
  }
  return nullptr;
}

// Compares the visible text, so the label passed in has to be in the language the screen was shown
// in. Null when no button matches.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_label() == label) return b;
  }
  return nullptr;
}

// Scripts the consent and membership endpoints for the tests. The directory reply is left to each
// test, which has to register it before the screen is shown, since selecting a genre there sends
// the request.
class GenreChannelsRowTest : public library::test::LibraryTest {
 protected:
  GenreChannelsRowTest() {
    // Consent starts out as not granted, which is why a tap on Join opens the question.
    server_.on("GET", api("/account/forward-consent"),
               ScriptedResponse::json(200, R"({"granted":false,"current_text_version":3})"));
    server_.on("POST", api("/account/forward-consent"),
               ScriptedResponse::json(200, R"({"granted":true,"current_text_version":3})"));
    server_.on("POST", api("/directory/e1/membership"), ScriptedResponse::json(200, R"({"chat_ids":[7]})"));
  }
  // The window goes first, while the scope and container its widgets use still exist. Draining the
  // loop then runs what is left over before the members and the base fixture are destroyed.
  ~GenreChannelsRowTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Starts the fixture first, because the screen takes the container by reference. The genre is
  // selected last, once the screen sits in a window with its localization scope.
  void showWithGenre(const std::string& locale, const std::string& genreId) {
    start();
    scope_.setLocale(locale);
    SearchPorts ports;
    ports.onSearch = [](SearchRequest) { return genreRowTestPage(); };
    ports.accessToken = [] { return genreRowTestToken(); };
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    screen_ = Gtk::make_managed<SearchScreen>(*container_, std::move(ports), SearchScreenArgs{});
    host_->add(*screen_);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 720, 900);
    screen_->model().selectGenre(genreId);
  }

  // True only when the layout lists the row and its widget is in the tree too, so waiting on this
  // covers both the model and the view.
  bool rowShown() {
    for (const auto& row : screen_->layout().rows) {
      if (row.kind == SearchRowKind::genreChannels) return namedIn<Gtk::Widget>(*screen_, "search-genre-channels");
    }
    return false;
  }

  l10n::LocalizationScope scope_;
  // Managed widgets belong to the parent they are added to, so these pointers must not be used
  // after the window is reset. The host stays null in the test that puts the screen in a
  // navigator.
  widgets::OverlayHost* host_ = nullptr;
  SearchScreen* screen_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(GenreChannelsRowTest, JoiningAsksConsentFirstAndDecliningSendsNothing) {
  // Builds eight listings, more than the row shows. For i = 2 the piece is a comma followed by
  // {"id":"e2","username":"pop2","title":"Pop 2","joined":true,"member_count":1200}; the others
  // end after the title.
  std::string items;
  for (int i = 1; i <= 8; ++i) {
    items += std::string(i > 1 ? "," : "") + R"({"id":"e)" + std::to_string(i) + R"(","username":"pop)" +
             std::to_string(i) + R"(","title":"Pop )" + std::to_string(i) + R"(")" +
             (i == 2 ? R"(,"joined":true,"member_count":1200)" : "") + "}";
  }
  server_.on("GET", api("/directory"), ScriptedResponse::json(200, R"({"items":[)" + items + R"(],"total":8})"));
  showWithGenre("en", "pop");
  ASSERT_TRUE(corvanta::test::runUntil([this] { return rowShown(); }));
  auto directory = requestsTo("GET", "/directory");
  ASSERT_FALSE(directory.empty());
  // The genre's id has to travel as the genre parameter, with no topic filter beside it.
  EXPECT_NE(directory.back().query.find("genre=pop"), std::string::npos);
  EXPECT_EQ(directory.back().query.find("topic="), std::string::npos);

  // Six cards at most; a listing the account belongs to reads "Joined" and cannot be pressed.
  auto* row = namedIn<Gtk::Widget>(*screen_, "search-genre-channels");
  EXPECT_NE(namedIn<Gtk::Button>(*row, "join-channel-e6"), nullptr);
  EXPECT_EQ(namedIn<Gtk::Button>(*row, "join-channel-e7"), nullptr);
  auto* joined = namedIn<Gtk::Button>(*row, "join-channel-e2");
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->get_label(), "Joined");
  EXPECT_FALSE(joined->get_sensitive());
  EXPECT_NE(buttonLabelled(*row, "Join"), nullptr);

  namedIn<Gtk::Button>(*screen_, "join-channel-e1")->clicked();
  // The dialog is looked up from the host, not the screen, because it opens in the overlay above
  // the page.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return namedIn<Gtk::Widget>(*host_, "directory-join-consent"); }));
  auto* cancel = buttonLabelled(*namedIn<Gtk::Widget>(*host_, "directory-join-consent"), "Cancel");
  ASSERT_NE(cancel, nullptr);
  cancel->clicked();
  // The button is looked up again on each poll, as a pointer kept from before the tap would dangle
  // if the row were rebuilt.
  ASSERT_TRUE(corvanta::test::runUntil(
      [this] { return namedIn<Gtk::Button>(*screen_, "join-channel-e1")->get_label() == "Join"; }));
  // A count of zero means something only after pending work has run; without settling, a late
  // request could be missed.
  corvanta::test::settle();
  EXPECT_EQ(count("POST", "/directory/e1/membership"), 0u);
  EXPECT_EQ(count("POST", "/account/forward-consent"), 0u);

  // Agreeing stores the consent, then joins with the default archive; the button stays "Joined".
  namedIn<Gtk::Button>(*screen_, "join-channel-e1")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return namedIn<Gtk::Widget>(*host_, "directory-join-consent"); }));
  buttonLabelled(*namedIn<Gtk::Widget>(*host_, "directory-join-consent"), "Allow joining")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return count("POST", "/directory/e1/membership") == 1; }));
  // The server sees the request before the widget sees the reply, so the label needs a wait of its
  // own.
  ASSERT_TRUE(corvanta::test::runUntil(
      [this] { return namedIn<Gtk::Button>(*screen_, "join-channel-e1")->get_label() == "Joined"; }));
  EXPECT_FALSE(namedIn<Gtk::Button>(*screen_, "join-channel-e1")->get_sensitive());
  EXPECT_EQ(count("POST", "/account/forward-consent"), 1u);
  EXPECT_EQ(requestsTo("POST", "/directory/e1/membership")[0].body, R"({"archive":true})");
}

TEST_F(GenreChannelsRowTest, AnEmptyOrFailedGenrePageShowsNoRowInEitherLanguage) {
  // Two replies in two languages make four rounds, each with a new screen.
  for (auto [status, body] : {std::pair{200, R"({"items":[],"total":0})"}, std::pair{500, "{}"}}) {
    for (std::string locale : {"en", "fa"}) {
      server_.on("GET", api("/directory"), ScriptedResponse::json(status, body));
      showWithGenre(locale, "rock");
      // An absent row proves nothing while the page is still loading. The test therefore waits for
      // the search content and a directory request, then settles so the reply can take effect.
      ASSERT_TRUE(corvanta::test::runUntil([this] { return screen_->layout().trailing == SearchTrailing::content; }));
      ASSERT_TRUE(corvanta::test::runUntil([this] { return !requestsTo("GET", "/directory").empty(); }));
      corvanta::test::settle();
      EXPECT_FALSE(rowShown()) << status << locale;
      // The screen was built on the container, so its window goes first. The next round's start
      // comes before the container is used again.
      window_.reset();
      container_.reset();
    }
  }
}

// Selects no genre: the suggestion button belongs to the directory shown before any choice. A
// navigator replaces the overlay host here, and the feedback form is found under it.
TEST_F(GenreChannelsRowTest, TheDirectorysSuggestionOpensTheFeedbackSheetWithItsHint) {
  server_.on("GET", api("/directory"), ScriptedResponse::json(200, R"({"items":[],"total":0})"));
  start();
  scope_.setLocale("en");
  SearchPorts ports;
  ports.userId = kUser;
  // Declared before the screen that receives its address, and has to outlive it.
  async::TaskScope shellScope;
  SearchScreenArgs args;
  args.longLivedScope = &shellScope;
  auto* navigator = Gtk::make_managed<widgets::Navigator>();
  screen_ = Gtk::make_managed<SearchScreen>(*container_, std::move(ports), std::move(args));
  navigator->push(*screen_);
  widgets::provideLocalizationScope(*navigator, scope_);
  window_ = corvanta::test::showInWindow(*navigator, 720, 900);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return namedIn<Gtk::Button>(*screen_, "directory-suggest"); }));
  namedIn<Gtk::Button>(*screen_, "directory-suggest")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([navigator] { return namedIn<engagement::FeedbackForm>(*navigator, "feedback-form"); }));
  auto* form = namedIn<engagement::FeedbackForm>(*navigator, "feedback-form");
  EXPECT_EQ(form->body().hint().get_text(), "The channel's @handle or link, and what people will find there");
  form->requestClose();
  corvanta::test::settle();
  // Resetting here, not in the fixture's destructor, destroys the screen while shellScope is still
  // alive; that local is gone once the body returns.
  window_.reset();
}

}  // namespace
}  // namespace corvanta::search
