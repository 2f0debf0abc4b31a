#include "features/search/presentation/search_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "features/library/presentation/media_selection_host.h"
#include "core/state/provider.h"
#include "core/widgets/virtual_list.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::search {
namespace {

async::Task<std::vector<library::MediaItem>> screenTestPage(std::size_t count) {
  std::vector<library::MediaItem> items;
  for (std::size_t i = 0; i < count; ++i)
    items.push_back(library::MediaItem({.id = "m" + std::to_string(i), .title = "Song " + std::to_string(i)}));
  co_return items;
}

class SearchScreenWidgetTest : public ::testing::Test {
 protected:
  void show(std::size_t pageSize, const std::string& locale, std::function<void(SearchScreenArgs&)> adjust = {}) {
    scope_.setLocale(locale);
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    SearchPorts ports;
    ports.onSearch = [this, pageSize](SearchRequest request) {
      requests_.push_back(request);
      return screenTestPage(request.offset == 0 ? pageSize : 0);
    };
    SearchScreenArgs args;
    args.onPlay = [this](const library::MediaItem& item, std::vector<library::MediaItem> queue) {
      played_ = item.id();
      queue_ = queue.size();
    };
    if (adjust) adjust(args);
    screen_ = Gtk::make_managed<SearchScreen>(container_, std::move(ports), std::move(args));
    host_ = Gtk::make_managed<Gtk::Box>();
    host_->pack_start(*screen_, true, true);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 720, 900);
  }
  ~SearchScreenWidgetTest() override {
    window_.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    corvanta::test::drainMainLoop();
  }

  state::ProviderContainer container_;
  l10n::LocalizationScope scope_;
  Gtk::Box* host_ = nullptr;
  SearchScreen* screen_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<SearchRequest> requests_;
  std::string played_;
  std::size_t queue_ = 0;
};

TEST_F(SearchScreenWidgetTest, EnterSearchesAndTheRowsFollowTheLayoutInEachLanguage) {
  for (std::string locale : {"en", "fa"}) {
    requests_.clear();
    show(3, locale);
    EXPECT_EQ(screen_->layout().trailing, SearchTrailing::idle);
    screen_->field().set_text("song");
    screen_->field().activate();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].languageCode, locale);
    // The progress strip, the Telegram offer above three results, the heading, the top result, two rows.
    std::vector<SearchRowKind> kinds;
    for (const auto& row : screen_->layout().rows) kinds.push_back(row.kind);
    EXPECT_EQ(kinds, (std::vector<SearchRowKind>{SearchRowKind::progress, SearchRowKind::telegramOffer,
                                                 SearchRowKind::mediaHeading, SearchRowKind::topResult,
                                                 SearchRowKind::media, SearchRowKind::media}))
        << locale;
    auto* list = dynamic_cast<widgets::VirtualList*>(screen_->field().get_parent()->get_parent());
    ASSERT_NE(list, nullptr);
    corvanta::test::runUntil([&] { return list->rowForIndex(5) != nullptr; });
    ASSERT_NE(list->rowForIndex(5), nullptr);
    list->signalActivated().emit(5);
    EXPECT_EQ(played_, "m2");
    EXPECT_EQ(queue_, 3u);
    window_.reset();
  }
}

TEST_F(SearchScreenWidgetTest, EscapeClearsTheSearchAndNoResultsShowTheEmptyBlock) {
  show(0, "en");
  screen_->field().set_text("zz");
  screen_->field().activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::empty; }));
  EXPECT_TRUE(screen_->layout().offerInEmpty);
  screen_->field().grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  EXPECT_EQ(screen_->field().get_text(), "");
  EXPECT_EQ(screen_->layout().trailing, SearchTrailing::idle);
}

TEST_F(SearchScreenWidgetTest, ARestoredQueryWinsOverTheInitialOneAndIsSearched) {
  show(2, "en", [](SearchScreenArgs& args) {
    args.initialQuery = "initial";
    args.restoredQuery = "kept";
  });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].query, "kept");
  EXPECT_EQ(screen_->field().get_text(), "kept");
  screen_->field().set_text("kept more");
  EXPECT_EQ(screen_->queryText(), "kept more");
}

TEST_F(SearchScreenWidgetTest, SelectedResultsShowTheBatchBarAndLeaveWhenNoLongerShown) {
  show(3, "en");
  screen_->field().set_text("song");
  screen_->field().activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
  auto& host = screen_->selectionHost();
  host.selection().select(screen_->model().results()[1]);
  corvanta::test::settle();
  EXPECT_TRUE(host.batchBar().get_visible());
  // A search in the chats scope shows no media: the selection empties with the list.
  screen_->model().setScope(SearchScope::chats);
  corvanta::test::settle();
  EXPECT_FALSE(host.selection().isActive());
}

}  // namespace
}  // namespace corvanta::search
