// The Discover view and its cards as real widgets over a loopback service and the user's real
// library controller. With CORVANTA_GALLERY_DIR set, the view and the details sheet are saved in
// English and Persian, light and dark.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "app/theme/theme_applier.h"
#include "core/telemetry/telemetry_service.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/presentation/community_links.h"
#include "features/directory/presentation/directory_card.h"
#include "features/directory/presentation/directory_view.h"
#include "features/library/presentation/library_states.h"
#include "core/network/network_providers.h"
#include "features/consent/application/forward_consent_controller.h"
#include "core/network/soup_http_client.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::directory {
namespace {

using corvanta::test::ScriptedResponse;

// Builds one listing from its number: 1 gives id "e1", username "user1" and title "Listing 1". The
// extra text is pasted in just before the closing brace without any checking, so it has to begin
// with a comma, as in `,"topic":"music"`.
std::string directoryListing(int n, const std::string& extra = "") {
  return R"({"id":"e)" + std::to_string(n) + R"(","username":"user)" + std::to_string(n) + R"(","title":"Listing )" +
         std::to_string(n) + R"(")" + extra + "}";
}

// Holds the listings numbered from `from` to from + count - 1. The total is passed apart from the
// count, so a body can be one page of a longer list: (31, 1, 31) is the last page of 31, with e31
// alone on it. As with a listing's extra, the tail needs its own leading comma.
std::string directoryPageBody(int from, int count, int total, const std::string& tail = "") {
  std::string items;
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + directoryListing(from + i);
  return R"({"items":[)" + items + R"(],"total":)" + std::to_string(total) + tail + "}";
}

// Both the name and the type have to fit. A widget with the right name but another type is passed
// over and the search goes on; nullptr means that none fits. Asking for Gtk::Widget tests for
// presence alone.
template <typename W>
W* findNamed(Gtk::Widget& root, const std::string& name) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (w->get_name() == name) {
      if (auto* typed = dynamic_cast<W*>(w)) return typed;
    }
  }
  return nullptr;
}

// Cards come in the order of the widget walk, and the tests index them by their place in the
// reply: [1] is the second listing. The pointers are borrowed from the widget tree, so fetch them
// again after a page change instead of keeping them.
std::vector<DirectoryCard*> cardsIn(Gtk::Widget& root) {
  std::vector<DirectoryCard*> cards;
  for (auto* w : corvanta::test::descendants(root)) {
    if (auto* card = dynamic_cast<DirectoryCard*>(w)) cards.push_back(card);
  }
  return cards;
}

bool showsText(Gtk::Widget& root, const std::string& text) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (auto* label = dynamic_cast<Gtk::Label*>(w); label && label->get_text() == text) return true;
  }
  return false;
}

class DirectoryViewTest : public library::test::LibraryTest {
 protected:
  // Consent starts out as not granted, so a join from these tests has to ask first. The reply is
  // scripted in the constructor, before a container can exist that would request it.
  DirectoryViewTest() {
    server_.on("GET", api("/account/forward-consent"),
               ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  }
  // The widgets go first, while the container and the localization scope they use still exist.
  // Draining the loop then lets work that is already queued run before the fixture's members are
  // destroyed.
  ~DirectoryViewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Can be called again within a test to change the locale or theme: the container is kept, while
  // the host and the view are built anew. A test that has already made its own container_ keeps
  // it, because start() is skipped then.
  void show(const std::string& locale = "en", bool dark = false) {
    if (!container_) start();
    themed_.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
    scope_.setLocale(locale);
    // The default direction belongs to the whole process, not to this window. Tests that show
    // Persian therefore set it back to left-to-right at their end, or later tests would inherit
    // it.
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->get_style_context()->add_class("corvanta-root");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    view_ = Gtk::make_managed<DirectoryView>(
        *container_, DirectoryViewArgs{kUser, requests_, [this] { ++chatsOpened_; }, &membershipScope_, [] {}});
    scroller->add(*view_);
    host_->add(*scroller);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 720, 900);
  }

  // The absence of the loading widget isn't enough, since a view that has drawn nothing yet would
  // pass too. One of the two end states must also be there: the suggest widget, which stands under
  // full and empty pages alike, or the failure.
  bool pageSettled() {
    return !findNamed<Gtk::Widget>(*view_, "directory-loading") &&
           (findNamed<Gtk::Widget>(*view_, "directory-suggest") || findNamed<Gtk::Widget>(*view_, "directory-failed"));
  }

  // Exists before the view does, so a test can leave a topic request in it ahead of show().
  std::shared_ptr<DirectoryTopicRequests> requests_ = std::make_shared<DirectoryTopicRequests>();
  // Handed to the view by address, so it has to outlive the view; the destructor sees to that by
  // dropping the window first.
  async::TaskScope membershipScope_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  // host_ and view_ are borrowed pointers to managed widgets in the tree under window_. After
  // window_.reset() neither may be used until show() has set them again.
  widgets::OverlayHost* host_ = nullptr;
  DirectoryView* view_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  int chatsOpened_ = 0;
};

TEST_F(DirectoryViewTest, LoadingFailedAndRetried) {
  // A reply that never comes holds the view in its loading state long enough to be looked at.
  server_.on("GET", api("/directory"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  show();
  corvanta::test::settle();
  EXPECT_NE(findNamed<Gtk::Widget>(*view_, "directory-loading"), nullptr);
  EXPECT_EQ(findNamed<Gtk::Widget>(*view_, "directory-suggest"), nullptr);
  // Replaces the hanging script while the first request is still open. Choosing a topic sends a
  // second request, which takes the 500; the retry button then takes the 200. The unanswered first
  // request must not hold back either result.
  server_.onSequence("GET", api("/directory"),
                     {ScriptedResponse::json(500, "{}"), ScriptedResponse::json(200, directoryPageBody(1, 2, 2))});
  view_->chooseTopic(DirectoryTopic::news);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return pageSettled(); }));
  auto* failed = findNamed<library::ChatsErrorState>(*view_, "directory-failed");
  ASSERT_NE(failed, nullptr);
  // A 500 is an answer from the service, so the error state must not claim that the user is
  // offline.
  EXPECT_FALSE(failed->showsOfflineScene());
  EXPECT_TRUE(showsText(*failed, "Couldn't load"));
  EXPECT_EQ(findNamed<Gtk::Widget>(*view_, "directory-suggest"), nullptr);

  ASSERT_NE(failed->block()->actionButton(), nullptr);
  failed->block()->actionButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 2; }));
  EXPECT_NE(findNamed<Gtk::Widget>(*view_, "directory-suggest"), nullptr);
  // Two listings of a total of two fit on one page, so there is nothing to page through.
  EXPECT_EQ(findNamed<Gtk::Widget>(*view_, "directory-pager"), nullptr);
}

TEST_F(DirectoryViewTest, PagerAppearsOverThirtyAndPagesBothWays) {
  // The order of the checks decides the reply: the art topic gets exactly 30 of 30, an offset of
  // 30 gets the one listing left over, and any other request gets the first 30 of 31. This covers
  // both sides of the limit at which the pager appears.
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest& r) {
    if (r.query.find("topic=art") != std::string::npos) return ScriptedResponse::json(200, directoryPageBody(1, 30, 30));
    if (r.query.find("offset=30") != std::string::npos) return ScriptedResponse::json(200, directoryPageBody(31, 1, 31));
    return ScriptedResponse::json(200, directoryPageBody(1, 30, 31));
  });
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 30; }));
  auto* range = findNamed<Gtk::Label>(*view_, "directory-pager-range");
  ASSERT_NE(range, nullptr);
  // The range runs from offset + 1 to offset + the number of listings shown: 0 and 30 give 1–30,
  // and on the next page 30 and 1 give 31–31.
  EXPECT_EQ(range->get_text(), "1–30 of 31");
  EXPECT_FALSE(findNamed<Gtk::Button>(*view_, "directory-pager-previous")->get_sensitive());
  ASSERT_TRUE(findNamed<Gtk::Button>(*view_, "directory-pager-next")->get_sensitive());
  // The buttons are looked up by name at each step instead of being kept, because a page change
  // may replace the pager.
  findNamed<Gtk::Button>(*view_, "directory-pager-next")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 1; }));
  EXPECT_EQ(findNamed<Gtk::Label>(*view_, "directory-pager-range")->get_text(), "31–31 of 31");
  EXPECT_FALSE(findNamed<Gtk::Button>(*view_, "directory-pager-next")->get_sensitive());
  findNamed<Gtk::Button>(*view_, "directory-pager-previous")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 30; }));
  EXPECT_EQ(view_->offset(), 0);

  view_->chooseTopic(DirectoryTopic::art);
  // The page before the topic change also had 30 cards, so waiting for that number would prove
  // nothing about the new page.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return pageSettled(); }));
  EXPECT_EQ(cardsIn(*view_).size(), 30u);
  EXPECT_EQ(findNamed<Gtk::Widget>(*view_, "directory-pager"), nullptr);
}

// Which way the arrow drawn in `widget` points: its tip is the ink of its middle row, which lies
// further toward the tip than the arrow's ink as a whole.
enum class Points { left, right };
Points arrowOf(Gtk::Widget& widget) {
  auto picture = corvanta::test::renderWidget(widget);
  const int w = picture->get_width(), h = picture->get_height(), n = picture->get_n_channels();
  const guint8* px = picture->get_pixels();
  // The top left pixel serves as the background colour, so the drawing must not reach into that
  // corner.
  const guint8* corner = px;
  // Ink is the summed difference of red, green and blue from the background: 0 for background, at
  // most 765. Transparency isn't looked at.
  auto inkAt = [&](int x, int y) {
    const guint8* p = px + y * picture->get_rowstride() + x * n;
    return std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]);
  };
  int strongest = 0;  // a disabled arrow is pale: count what is at least half as strong as its ink
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) strongest = std::max(strongest, inkAt(x, y));
  double sumAll = 0, countAll = 0, sumMiddle = 0, countMiddle = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With a strongest ink of 300, a pixel of 150 counts and one of 149 doesn't, which drops the
      // soft edges. In a blank picture strongest is 0 and no pixel counts at all.
      if (inkAt(x, y) * 2 < strongest || strongest == 0) continue;
      sumAll += x;
      ++countAll;
      // The middle is three rows high, h / 2 and its two neighbours, so a tip that falls between
      // two rows is still caught.
      if (std::abs(y - h / 2) <= 1) {
        sumMiddle += x;
        ++countMiddle;
      }
    }
  }
  // A blank picture fails here. The max(1.0, …) below keeps the division defined in that case, so
  // the function still returns.
  EXPECT_GT(countMiddle, 0);
  // Compares two mean columns. If the middle rows average column 5 and the whole arrow averages 8,
  // the tip lies to the left; equal means count as right.
  return sumMiddle / std::max(1.0, countMiddle) < sumAll / std::max(1.0, countAll) ? Points::left : Points::right;
}

TEST_F(DirectoryViewTest, ThePagersArrowsPointTheWayTheyGoInEitherDirection) {
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest&) {
    return ScriptedResponse::json(200, directoryPageBody(1, 30, 31));
  });
  for (const std::string locale : {"en", "fa"}) {
    show(locale);
    ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 30; }));
    corvanta::test::settle();
    // Onward is toward the end side: right in English, left in Persian.
    const Points onward = locale == "fa" ? Points::left : Points::right;
    auto* next = findNamed<Gtk::Button>(*view_, "directory-pager-next");
    auto* previous = findNamed<Gtk::Button>(*view_, "directory-pager-previous");
    ASSERT_TRUE(next && previous && next->get_image() && previous->get_image());
    // The image is drawn without its button, so the button's frame and background can't be
    // mistaken for ink.
    EXPECT_EQ(arrowOf(*next->get_image()), onward) << locale;
    EXPECT_NE(arrowOf(*previous->get_image()), onward) << locale;
    // The old window goes before the next show() overwrites host_ and view_, and the drained loop
    // leaves nothing pending from the old locale.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(DirectoryViewTest, EmptyPagesRelaxedNoticeAndFilters) {
  // Any request with a region gets one listing and the note that the region was relaxed; the
  // others get an empty page. The empty reply has no total, and the view must still settle on it.
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest& r) {
    if (r.query.find("region=") != std::string::npos)
      return ScriptedResponse::json(200, directoryPageBody(1, 1, 1, R"(,"relaxed":"region")"));
    return ScriptedResponse::json(200, R"({"items":[]})");
  });
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return pageSettled(); }));
  auto* empty = findNamed<library::ChatsEmptyState>(*view_, "directory-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->content().text, "Nothing is listed under this subject yet.");
  // Without a filter there is nothing to undo, so the empty state offers no button. The suggest
  // widget stays, as on a full page.
  EXPECT_EQ(empty->actionButton(), nullptr);
  EXPECT_NE(findNamed<Gtk::Widget>(*view_, "directory-suggest"), nullptr);

  // The topic and the filter are changed back to back, without waiting for the topic's own
  // request. The view has to end on the page for both, which the empty text for filters shows.
  view_->chooseTopic(DirectoryTopic::music);
  view_->applyFilters("de", std::nullopt);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return pageSettled(); }));
  empty = findNamed<library::ChatsEmptyState>(*view_, "directory-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->content().text, "Nothing matches these filters yet.");
  ASSERT_NE(empty->actionButton(), nullptr);
  // The filter was given as "de" but is shown in capitals, between isolates that keep it apart
  // from text of the other direction.
  EXPECT_TRUE(showsText(*view_, "\u2068DE\u2069"));
  // Searches all requests, because the first page and the topic change may have sent their own.
  // The whole query is compared, so the order of its parameters is pinned too: topic and language
  // come after the fixed ones.
  EXPECT_TRUE(std::any_of(server_.requests().begin(), server_.requests().end(), [](const auto& r) {
    return r.query == "locale=en&sort=curated&limit=30&offset=0&chatlists=true&topic=music&language=de";
  }));
  // The button of the empty state drops the filter but not the topic.
  empty->actionButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !view_->language(); }));
  EXPECT_EQ(view_->topic(), DirectoryTopic::music);

  // The arguments are language, then region. The reply names the region as relaxed, so the notice
  // gives that filter's label, while the view still shows XY: the service set the filter aside for
  // this page, the user's choice stands.
  view_->applyFilters(std::nullopt, "XY");
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 1; }));
  auto* notice = findNamed<Gtk::Label>(*view_, "directory-relaxed");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->get_text(), "Nothing matched “Content origin”, so that filter was set aside.");
  EXPECT_TRUE(showsText(*view_, "\u2068XY\u2069"));
}

// Returns the first button whose label is exactly this text, or nullptr. It serves for the
// language choices, which the tests know by their visible name rather than by a widget name.
Gtk::Button* directoryButtonLabelled(Gtk::Widget& root, const std::string& label) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_label() == label) return b;
  }
  return nullptr;
}

TEST_F(DirectoryViewTest, FilterSheetCountsPicksARegionAndAppliesOrIsDismissed) {
  // Turkish yields one result and everything else two, so the number on the apply button tells
  // which choice the sheet has counted.
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest& r) {
    if (r.query.find("language=tr") != std::string::npos) return ScriptedResponse::json(200, directoryPageBody(1, 1, 1));
    return ScriptedResponse::json(200, directoryPageBody(1, 2, 2));
  });
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 2; }));
  view_->chooseTopic(DirectoryTopic::music);
  corvanta::test::settle();
  findNamed<Gtk::ToggleButton>(*view_, "directory-filters-chip")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return findNamed<Gtk::Widget>(*host_, "directory-filter-sheet"); }));
  EXPECT_EQ(host_->modalCount(), 1);
  // Looked up at each use, so the checks don't hold on to a button that the sheet may have rebuilt
  // after a choice.
  auto apply = [this] { return findNamed<Gtk::Button>(*host_, "directory-filter-apply"); };
  ASSERT_TRUE(corvanta::test::runUntil([&] { return apply() && apply()->get_label() == "Show 2 results"; }));
  // With no language or region chosen there is nothing to clear.
  EXPECT_FALSE(findNamed<Gtk::Button>(*host_, "directory-filter-clear")->get_sensitive());

  // A working language asks for its own count.
  directoryButtonLabelled(*findNamed<Gtk::Widget>(*host_, "directory-filter-sheet"), "Türkçe")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return apply() && apply()->get_label() == "Show 1 result"; }));

  // The region comes from the country list on the surface colour.
  findNamed<Gtk::Button>(*host_, "directory-filter-region")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return findNamed<Gtk::Widget>(*host_, "country-picker-sheet"); }));
  auto* iran = findNamed<Gtk::ListBoxRow>(*host_, "country-IR");
  ASSERT_NE(iran, nullptr);
  iran->activate();
  // The label leaves "Any" once the picked country has come back to the filter sheet. Applying
  // before that could send the sheet's choice without the region.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    auto* region = findNamed<Gtk::Button>(*host_, "directory-filter-region");
    return region && region->get_label() != "Any";
  }));
  apply()->clicked();
  // Language and region are applied together, so waiting for the region is enough before both are
  // checked. The topic must survive, and the offset must be back at the first page.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return view_->region().has_value(); }));
  EXPECT_EQ(view_->language(), "tr");
  EXPECT_EQ(view_->region(), "IR");
  EXPECT_EQ(view_->topic(), DirectoryTopic::music);
  EXPECT_EQ(view_->offset(), 0);
  corvanta::test::settle();
  EXPECT_TRUE(findNamed<Gtk::ToggleButton>(*view_, "directory-filters-chip")->get_active());

  // Choosing in the sheet and dismissing it changes nothing.
  findNamed<Gtk::ToggleButton>(*view_, "directory-filters-chip")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return findNamed<Gtk::Widget>(*host_, "directory-filter-sheet"); }));
  directoryButtonLabelled(*findNamed<Gtk::Widget>(*host_, "directory-filter-sheet"), "English")->clicked();
  corvanta::test::settle();
  // The sheet has to be open still, with English picked but not applied; closing it must leave the
  // view on Turkish.
  ASSERT_NE(host_->topModal(), nullptr);
  host_->topModal()->close();  // as a drag down or a tap on the scrim does
  ASSERT_TRUE(corvanta::test::runUntil([this] { return host_->modalCount() == 0; }));
  EXPECT_EQ(view_->language(), "tr");

  // The chip's delete control clears both filters and keeps the topic.
  findNamed<Gtk::Button>(*view_, "directory-filters-clear")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !view_->language() && !view_->region(); }));
  EXPECT_EQ(view_->topic(), DirectoryTopic::music);
}

TEST_F(DirectoryViewTest, TopicRequestsBeforeAndAfterTheViewExists) {
  server_.on("GET", api("/directory"), ScriptedResponse::json(200, directoryPageBody(1, 1, 1)));
  // Left before the view exists: the view takes it up while it is being built and empties the
  // holder, so one request can't be applied twice.
  requests_->set(DirectoryTopic::sports);
  show();
  EXPECT_EQ(view_->topic(), DirectoryTopic::sports);
  EXPECT_EQ(requests_->value(), std::nullopt);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return pageSettled(); }));
  // Moves off the first page, so that the offset of 0 checked below shows a real reset by the new
  // topic.
  view_->showPage(30);
  requests_->set(DirectoryTopic::news);
  requests_->signalChanged().emit();
  EXPECT_EQ(view_->topic(), DirectoryTopic::news);
  EXPECT_EQ(view_->offset(), 0);
  EXPECT_EQ(requests_->value(), std::nullopt);
}

TEST_F(DirectoryViewTest, CardsPerKindAndDecliningConsentSendsNothing) {
  // Four listings, one for each form a card takes here: a bot, a music listing not joined, a music
  // listing already joined, and a chat list. The checks below go by this order.
  server_.on("GET", api("/directory"),
             ScriptedResponse::json(
                 200, R"({"items":[)" + directoryListing(1, R"(,"kind":"bot")") + "," +
                          directoryListing(2, R"(,"topic":"music")") + "," +
                          directoryListing(3, R"(,"topic":"music","joined":true)") + "," +
                          directoryListing(4, R"(,"kind":"chatlist","member_count":1)") + "]}"));
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 4; }));
  auto cards = cardsIn(*view_);
  // A bot can't be joined from its card, and its menu is down to sharing and reporting.
  EXPECT_EQ(cards[0]->membershipButton(), nullptr);
  EXPECT_EQ(cards[0]->menuLabels(), (std::vector<std::string>{"Share to Telegram", "Report this listing"}));
  // The music topic is what turns plain "Join" into "Join and add to library", and it also adds
  // the menu entry for joining without archiving. Once joined, the button reads "Leave" and the
  // menu has three entries.
  ASSERT_NE(cards[1]->membershipButton(), nullptr);
  EXPECT_EQ(cards[1]->membershipButton()->get_label(), "Join and add to library");
  EXPECT_EQ(cards[1]->menuLabels(), (std::vector<std::string>{"Open in Telegram", "Join without archiving",
                                                              "Share to Telegram", "Report this listing"}));
  EXPECT_EQ(cards[2]->membershipButton()->get_label(), "Leave");
  EXPECT_EQ(cards[2]->menuLabels().size(), 3u);
  EXPECT_EQ(cards[3]->membershipButton()->get_label(), "Join");
  // This listing names no topic, yet the card shows "Tools" for it. A count of 1 takes the
  // singular "member".
  EXPECT_TRUE(showsText(*cards[3], "\u2068Tools\u2069 · \u20681 member\u2069"));
  EXPECT_TRUE(cards[1]->get_can_focus());

  // The fixture's consent isn't granted, so the click has to open the question before anything is
  // sent.
  cards[1]->membershipButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return findNamed<Gtk::Widget>(*host_, "directory-join-consent"); }));
  auto* dialog = findNamed<Gtk::Widget>(*host_, "directory-join-consent");
  Gtk::Button* cancel = nullptr;
  for (auto* w : corvanta::test::descendants(*dialog)) {
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_label() == "Cancel") cancel = b;
  }
  ASSERT_NE(cancel, nullptr);
  cancel->clicked();
  corvanta::test::settle();
  // Cancelling must end the whole join: no membership request has gone out, and the card is
  // neither waiting nor joined, so it can be clicked again.
  EXPECT_EQ(server_.count("POST", api("/directory/e2/membership")), 0u);
  EXPECT_FALSE(cards[1]->busy());
  EXPECT_FALSE(cards[1]->joined());
}

// What the "⋮" leaves of a click (its release goes on up to the card) is no tap on the card: the
// details sheet stays closed. The release alone is sent, so no menu takes the pointer.
// Where each line of a label's text ends, from the label's left edge, and the width it lays out in.
std::vector<std::pair<int, int>> lineSpans(Gtk::Label& label) {
  std::vector<std::pair<int, int>> spans;
  // The layout belongs to the label and must not be freed. The iterator belongs to this function,
  // which frees it after the last line.
  PangoLayout* layout = gtk_label_get_layout(label.gobj());
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  // A new iterator already stands on the first line, so the line is read before moving on; a while
  // loop would miss it.
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    // Pango measures in units of 1024 to the pixel, rounded here: a line at 0 with a logical width
    // of 204800 gives the span (0, 200).
    spans.emplace_back(PANGO_PIXELS(logical.x), PANGO_PIXELS(logical.x + logical.width));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return spans;
}

TEST_F(DirectoryViewTest, DescriptionsLineUpWithThePageWhateverTheirOwnDirection) {
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest&) {
    return ScriptedResponse::json(
        200, R"({"items":[)" + directoryListing(1, R"(,"description":"Finds music links.")") + "," +
                 directoryListing(2, R"(,"description":"بهترین آهنگ‌های پاپ")") + "," +
                 // Persian by most of its words, though its first letter is Latin.
                 directoryListing(3, R"(,"description":"@pop_daily بهترین آهنگ‌های پاپ و راک")") +
                 R"(],"total":3})");
  });
  for (const std::string locale : {"fa", "en"}) {
    show(locale);
    ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 3; }));
    corvanta::test::settle();
    const bool rtl = locale == "fa";
    for (DirectoryCard* card : cardsIn(*view_)) {
      Gtk::Label* description = nullptr;
      for (auto* w : corvanta::test::descendants(*card)) {
        // The description has no widget name, so it is found by its style class.
        if (w->get_style_context()->has_class("directory-card-description")) description = dynamic_cast<Gtk::Label*>(w);
      }
      ASSERT_NE(description, nullptr);
      // A layout without a set width reports -1, which rounds to 0 and stops the test at the next
      // line. The limit of 200 also leaves room for a short line to stand visibly at one side.
      const int width = PANGO_PIXELS(pango_layout_get_width(gtk_label_get_layout(description->gobj())));
      ASSERT_GT(width, 200);
      // The spans and the width are rounded to pixels separately, hence the tolerance of one pixel
      // in the checks.
      for (const auto& [start, end] : lineSpans(*description)) {
        // A short line stands at the page's start side: the right in Persian, the left in English.
        if (rtl) EXPECT_NEAR(end, width, 1) << locale << " " << description->get_text();
        else EXPECT_NEAR(start, 0, 1) << locale << " " << description->get_text();
      }
    }
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(DirectoryViewTest, AReleaseOnTheMenuButtonDoesNotOpenTheDetails) {
  server_.on("GET", api("/directory"),
             ScriptedResponse::json(200, R"({"items":[)" + directoryListing(1, R"(,"topic":"music")") + "]}"));
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 1; }));
  corvanta::test::settle();
  DirectoryCard& card = *cardsIn(*view_)[0];
  ASSERT_NE(card.menuButton(), nullptr);
  Gtk::Widget& button = *card.menuButton();
  GdkWindow* target = nullptr;
  // A GTK 3 button draws in its parent's window and takes its input through a child window of its
  // own. That child is found by its user data, which points to the widget. The list belongs to GDK
  // and isn't freed.
  for (GList* child = gdk_window_peek_children(button.get_window()->gobj()); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == button.gobj()) target = GDK_WINDOW(child->data);
  }
  ASSERT_NE(target, nullptr);
  // The event is addressed to the button's own input window, so GTK gives it to the button first
  // and it climbs to the card from there, as a real release would.
  GdkEvent* release = corvanta::test::pointerEvent(GDK_BUTTON_RELEASE, target, 10, 10);
  gdk_event_set_source_device(release, corvanta::test::pointerDevice());
  corvanta::test::deliver(release);
  corvanta::test::settle();
  EXPECT_EQ(findNamed<Gtk::Widget>(*host_, "directory-details"), nullptr);
}

TEST_F(DirectoryViewTest, CommunityLinksShowWhatLoadedAndNothingElse) {
  // The group is a bare string where the channel is an object with a username. The unreadable half
  // must not take the channel down with it: one tile appears, and it is the channel's.
  server_.on("GET", api("/directory/official"),
             ScriptedResponse::json(200, R"({"group":"corvanta","channel":{"id":"c","username":"news"}})"));
  // No DirectoryView is shown here, so the container that show() would have started is started by
  // hand.
  start();
  scope_.setLocale("en");
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* links = Gtk::make_managed<CommunityLinks>(*container_);
  box->pack_start(*links);
  widgets::provideLocalizationScope(*box, scope_);
  // Before the reply is in, there are no tiles and no claim that official places exist.
  EXPECT_EQ(links->tileCount(), 0);
  EXPECT_FALSE(hasOfficialPlaces(*links, *container_));
  window_ = corvanta::test::showInWindow(*box, 400, 200);
  ASSERT_TRUE(corvanta::test::runUntil([links] { return links->tileCount() == 1; }));
  EXPECT_NE(findNamed<Gtk::Button>(*links, "community_channel_opened"), nullptr);
  EXPECT_EQ(findNamed<Gtk::Button>(*links, "community_group_opened"), nullptr);
  EXPECT_TRUE(hasOfficialPlaces(*links, *container_));

}

TEST_F(DirectoryViewTest, AFailedOfficialPlacesRequestShowsNothing) {
  server_.on("GET", api("/directory/official"), ScriptedResponse::json(500, "{}"));
  start();
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* links = Gtk::make_managed<CommunityLinks>(*container_);
  box->pack_start(*links);
  widgets::provideLocalizationScope(*box, scope_);
  window_ = corvanta::test::showInWindow(*box, 400, 200);
  // Waits for the error in the provider, not for anything on screen: the widget has no tiles while
  // loading either, so a count of 0 would pass before the request had failed.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    return container_->read(officialPlacesProvider("en")).hasError();
  }));
  EXPECT_EQ(links->tileCount(), 0);
  EXPECT_FALSE(hasOfficialPlaces(*links, *container_));
}

// Takes the first text that isn't empty among the labels of the current snack bar, so a later
// label, such as one on a button, isn't picked up. An empty result means that no snack bar with
// text is showing.
std::string shownSnackBar(widgets::OverlayHost& host) {
  std::string text;
  if (auto* view = host.messenger().currentView()) {
    for (auto* w : corvanta::test::descendants(*view)) {
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && text.empty()) text = label->get_text();
    }
  }
  return text;
}

// Joins with the consent already given, so a click goes straight to the membership request.
// Requests that create a library folder are answered and their bodies kept, which lets a test
// check what was stored, or that nothing was.
class DirectoryJoinTest : public DirectoryViewTest {
 protected:
  DirectoryJoinTest() {
    // The base constructor has already scripted a refusal for this path; this later reply takes
    // its place.
    server_.on("GET", api("/account/forward-consent"),
               ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
    server_.onHandler("POST", api("/telegram/source-groups"), [this](const corvanta::test::RecordedRequest& r) {
      createdGroups_.push_back(r.body);
      return ScriptedResponse::json(201, R"({"id":"g1","name":"x","chat_ids":[]})");
    });
  }

  // The listings are scripted before show(), which loads the page. If no card turns up in time the
  // result is nullptr, so callers assert on it before use.
  DirectoryCard* cardShowing(const std::string& listings) {
    server_.on("GET", api("/directory"), ScriptedResponse::json(200, R"({"items":[)" + listings + "]}"));
    show();
    corvanta::test::runUntil([this] { return !cardsIn(*view_).empty(); });
    return cardsIn(*view_).empty() ? nullptr : cardsIn(*view_)[0];
  }

  // Clicks the membership button, which joins or leaves depending on the card's state, and returns
  // the message shown at the end. The previous snack bar is hidden first, so that its text can't
  // be taken for the new one.
  std::string joinAndWait(DirectoryCard* card) {
    host_->messenger().hideCurrent();
    card->membershipButton()->clicked();
    // The card has to be seen busy before waiting for it to be idle, since it is idle before the
    // click takes effect and the second wait would end at once.
    corvanta::test::runUntil([card] { return card->busy(); });
    corvanta::test::runUntil([card] { return !card->busy(); });
    corvanta::test::settle();
    return shownSnackBar(*host_);
  }

  // The bodies of the requests that create a folder, in order of arrival; empty while no join has
  // made one.
  std::vector<std::string> createdGroups_;
};

TEST_F(DirectoryJoinTest, JoinResultsAndFailures) {
  DirectoryCard* card = cardShowing(directoryListing(1));
  ASSERT_NE(card, nullptr);
  struct Case {
    int status;
    std::string body;
    std::string message;
    bool joinedAfter;
  };
  // One card goes through all the cases and carries its state along. Both 409 replies leave it
  // unjoined, and the body tells them apart: "consent_required" points to Settings, while an
  // unreadable body gets the general refusal. A 200 for an existing member counts as joined.
  for (const Case& c : {
           Case{409, R"({"detail":"consent_required"})",
                "Joining from inside Corvanta is off. Turn it back on in Settings.", false},
           Case{409, "<html>",
                "Telegram would not add you to this one. It may be private now, or full. Opening it in Telegram still works.",
                false},
           Case{200, R"({"already_member":true,"chat_id":5})",
                "You were already in it, so nothing changed — it stays where it is in Telegram.", true},
       }) {
    server_.on("POST", api("/directory/e1/membership"), ScriptedResponse::json(c.status, c.body));
    server_.on("DELETE", api("/directory/e1/membership"), ScriptedResponse::json(200, "{}"));
    // A card that an earlier case left joined is taken out first, because its button would
    // otherwise leave instead of join.
    if (card->joined()) {
      EXPECT_EQ(joinAndWait(card), "You have left it.");
    }
    EXPECT_EQ(joinAndWait(card), c.message) << c.body;
    EXPECT_EQ(card->joined(), c.joinedAfter) << c.body;
    EXPECT_EQ(card->membershipButton()->get_label(), c.joinedAfter ? "Leave" : "Join");
  }
  // This listing has no music topic, so no join makes a folder. The consent was fetched once and
  // used again for the later joins.
  EXPECT_TRUE(createdGroups_.empty());
  EXPECT_EQ(server_.count("GET", api("/account/forward-consent")), 1u);
}

TEST_F(DirectoryJoinTest, AnUnreadableSuccessStillCountsAsJoined) {
  DirectoryCard* card = cardShowing(directoryListing(1));
  ASSERT_NE(card, nullptr);
  // The status alone decides: with a 200 the membership is real even if the body says nothing.
  // Some message must appear, but its wording isn't pinned.
  server_.on("POST", api("/directory/e1/membership"), ScriptedResponse::json(200, ""));
  EXPECT_FALSE(joinAndWait(card).empty());
  EXPECT_TRUE(card->joined());
}

TEST_F(DirectoryJoinTest, APackJoinedWithTwentyFiveChatsMakesAFolderOfTwenty) {
  // The extra text repeats the title key after the default one. The later value counts, as the
  // folder name "Pack" shows below.
  DirectoryCard* card = cardShowing(directoryListing(1, R"(,"kind":"chatlist","topic":"music","title":"Pack")"));
  ASSERT_NE(card, nullptr);
  std::string ids;
  // Builds "1,2,…,25", five more than the folder may take.
  for (int i = 1; i <= 25; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  server_.on("POST", api("/directory/e1/membership"), ScriptedResponse::json(200, R"({"chat_ids":[)" + ids + "]}"));
  EXPECT_EQ(joinAndWait(card), "Joined, and added to your library — the tracks appear as they are read.");
  ASSERT_EQ(createdGroups_.size(), 1u);
  EXPECT_NE(createdGroups_[0].find(R"("name":"Pack")"), std::string::npos);
  // The closing bracket straight after 20 is what proves the cap; a folder with a 21st chat
  // wouldn't match.
  EXPECT_NE(createdGroups_[0].find("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]"), std::string::npos)
      << createdGroups_[0];
}

TEST_F(DirectoryJoinTest, MusicJoinsShareTheDiscoverFolderAndOnlyNewJoinsAreReported) {
  // The test keeps its own pointer to the service so it can read the queue. Telemetry is allowed
  // before any join, as the count of queued events is what is checked.
  auto telemetry = std::make_shared<telemetry::TelemetryService>(telemetry::TelemetryEnvironment{});
  telemetry->setAllowed(true);
  auto overrides = libraryOverrides();
  overrides.push_back(telemetry::telemetryProvider.overrideWithValue(telemetry));
  // Built here because the telemetry override has to be in place from the start. show() finds this
  // container and doesn't start another.
  container_ = std::make_unique<state::ProviderContainer>(overrides);
  subscription_ = container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {});
  // The folder as the service holds it, shared by both handlers: after the PATCH, a later GET
  // returns the chats 11 and 12. The handlers hold the pointer by value, which keeps the text
  // alive as long as they are.
  auto folder = std::make_shared<std::string>(R"({"id":"g7","name":"From Discover","chat_ids":[11]})");
  server_.onHandler("GET", api("/telegram/source-groups"), [folder](const corvanta::test::RecordedRequest&) {
    return ScriptedResponse::json(200, R"({"items":[)" + *folder + "]}");
  });
  server_.onHandler("PATCH", api("/telegram/source-groups/g7"), [folder](const corvanta::test::RecordedRequest&) {
    *folder = R"({"id":"g7","name":"From Discover","chat_ids":[11,12]})";
    return ScriptedResponse::json(200, *folder);
  });
  // The library has to be loaded before the join, which can then find the existing "From Discover"
  // folder instead of making a new one.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return hasState(); }));
  server_.on("GET", api("/directory"),
             ScriptedResponse::json(200, R"({"items":[)" + directoryListing(2, R"(,"topic":"music")") + "," +
                                             directoryListing(3, R"(,"topic":"music")") + "]}"));
  show();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 2; }));
  // Other events may be queued by now, so the checks below compare against this number and not
  // against zero.
  const std::size_t queuedBefore = telemetry->queuedCount();

  // Joined now: reported, and its chat joins the existing folder (no cap for single listings).
  server_.on("POST", api("/directory/e2/membership"), ScriptedResponse::json(200, R"({"chat_ids":[12]})"));
  EXPECT_EQ(joinAndWait(cardsIn(*view_)[0]),
            "Joined, and added to your library — the tracks appear as they are read.");
  EXPECT_EQ(telemetry->queuedCount(), queuedBefore + 1) << "directory_joined";
  auto patches = requestsTo("PATCH", "/telegram/source-groups/g7");
  ASSERT_EQ(patches.size(), 1u);
  // The update carries the whole list, the old chat 11 and the new chat 12, not just the addition.
  EXPECT_NE(patches[0].body.find("[11,12]"), std::string::npos) << patches[0].body;
  EXPECT_TRUE(createdGroups_.empty());

  // Already a member, with a chat the folder holds: nothing reported, the folder left alone.
  corvanta::test::runTask(controller().refresh(false));
  // Waits until the published library holds both chats. With the older list, the next join would
  // find chat 12 missing and update the folder again.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    for (const auto& group : published()->sourceGroups())
      if (group.id() == "g7") return group.chatIds().size() == 2;
    return false;
  }));
  server_.on("POST", api("/directory/e3/membership"),
             ScriptedResponse::json(200, R"({"already_member":true,"chat_ids":[12]})"));
  EXPECT_EQ(joinAndWait(cardsIn(*view_)[1]), "You were already in this chat — added to your library.");
  // Being a member already isn't a new join, so the number of events stays. Chat 12 is in the
  // folder, so there is still just the one PATCH from before.
  EXPECT_EQ(telemetry->queuedCount(), queuedBefore + 1);
  EXPECT_EQ(requestsTo("PATCH", "/telegram/source-groups/g7").size(), 1u);
  EXPECT_TRUE(createdGroups_.empty());
}

// A resolver whose token can be had once (for loading the consent), and then no more.
class DirectoryFailingTokens final : public telegram_sources::AccessTokenResolver {
 public:
  // The co_return makes this a coroutine, so the error reaches the caller when the task is
  // awaited, not at the call itself.
  async::Task<std::string> current() override {
    if (handedOut_++ > 0) throw std::runtime_error("signed out");
    co_return std::string("t1");
  }
  // Draws on the same count as current(), so a refresh after the first token can't rescue a
  // request.
  async::Task<std::string> refresh() override { return current(); }

 private:
  int handedOut_ = 0;
};

// The card on its own, with a token that fails: it keeps its state instead of claiming a membership
// that did not change.
TEST(DirectoryCardTokenTest, ATokenFailureKeepsTheCardAsItWas) {
  corvanta::test::TestHttpServer server;
  server.on("GET", "/api/v1/account/forward-consent",
            ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
  state::ProviderContainer container({
      network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
      network::httpClientProvider.overrideWithValue(
          std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
      telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<DirectoryFailingTokens>())),
  });
  theme::ThemeApplier themed;
  themed.apply(theme::CorvantaTheme::lightFor("en"));
  auto* host = Gtk::make_managed<widgets::OverlayHost>();
  host->get_style_context()->add_class("corvanta-root");
  DirectoryEntry entry;
  entry.id = "e1";
  entry.username = "user1";
  entry.title = "Listing 1";
  auto* card = Gtk::make_managed<DirectoryCard>(container, DirectoryCardArgs{entry, "u1", [] {}, nullptr});
  host->add(*card);
  auto window = corvanta::test::showInWindow(*host, 600, 300);
  // Listening starts the load of the consent, which uses up the one token. The wait below makes
  // sure of that, so the token asked for after the click is the one that fails.
  auto consent = container.listen(
      consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin), [](const auto&) {});
  ASSERT_TRUE(corvanta::test::runUntil([&container] {
    return !container.read(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin))
                .isLoading();
  }));
  ASSERT_NE(card->membershipButton(), nullptr);
  card->membershipButton()->clicked();
  // The failure is reported in a snack bar, and its arrival marks the end of the attempt.
  ASSERT_TRUE(corvanta::test::runUntil([host] { return host->messenger().current() != nullptr; }));
  EXPECT_FALSE(card->busy());
  EXPECT_FALSE(card->joined());
  EXPECT_EQ(card->membershipButton()->get_label(), "Join");
  // Without a token the membership request must not be sent at all.
  EXPECT_EQ(server.count("POST", "/api/v1/directory/e1/membership"), 0u);
  // The window goes and the loop is drained while the container and the server are still there for
  // the widgets to let go of.
  window.reset();
  corvanta::test::drainMainLoop();
}

GALLERY_F(DirectoryViewTest, Gallery) {
  const char* out = corvanta::test::galleryDir();
  // The four listings show a card's variants side by side, and a total of 45 is more than one
  // page, so the pager is in the picture too.
  server_.onHandler("GET", api("/directory"), [](const corvanta::test::RecordedRequest&) {
    return ScriptedResponse::json(
        200, R"({"items":[)" + directoryListing(1, R"(,"kind":"bot","description":"Finds music links.")") + "," +
                 directoryListing(2, R"(,"topic":"music","member_count":12400,"listener_count":40,"languages":["fa"],"regions":["IR"],"description":"بهترین آهنگ‌های پاپ")") +
                 "," + directoryListing(3, R"(,"kind":"group","joined":true,"languages":["en"])") + "," +
                 directoryListing(4, R"(,"kind":"chatlist","topic":"music","description":"Twenty-five channels")") +
                 R"(],"total":45})");
  });
  for (const std::string locale : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      show(locale, dark);
      // As the Search tab lays it out on the desktop: a column at most 840 wide in the middle of
      // the window, under the list's top padding.
      const int side = (corvanta::test::kDesktopWidth - 840) / 2;
      view_->set_margin_start(side);
      view_->set_margin_end(side);
      view_->set_margin_top(8);
      corvanta::test::showAtDesktopSize(*window_);
      ASSERT_TRUE(corvanta::test::runUntil([this] { return cardsIn(*view_).size() == 4; }));
      corvanta::test::settle();
      const std::string suffix = locale + (dark ? "-dark" : "-light") + ".png";
      corvanta::test::renderWidget(*window_)->save(std::string(out) + "/directory-view-" + suffix, "png");
      // The second listing has the most to show: topic, both counts, language, region and a
      // Persian description.
      cardsIn(*view_)[1]->showDetails();
      corvanta::test::settle();
      corvanta::test::renderWidget(*window_)->save(std::string(out) + "/directory-details-" + suffix, "png");
      // Each sheet is closed before the next one opens, so that no picture shows two on top of
      // each other.
      host_->closeAllModals();
      view_->openFilters();
      corvanta::test::settle();
      corvanta::test::renderWidget(*window_)->save(std::string(out) + "/directory-filters-" + suffix, "png");
      host_->closeAllModals();
      // The fixture's consent isn't granted, so this click brings up the question and doesn't
      // join.
      cardsIn(*view_)[1]->membershipButton()->clicked();
      corvanta::test::runUntil([this] { return findNamed<Gtk::Widget>(*host_, "directory-join-consent"); });
      corvanta::test::settle();
      corvanta::test::renderWidget(*window_)->save(std::string(out) + "/directory-consent-" + suffix, "png");
      host_->closeAllModals();
      corvanta::test::settle();
      window_.reset();
      corvanta::test::drainMainLoop();
    }
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::directory
