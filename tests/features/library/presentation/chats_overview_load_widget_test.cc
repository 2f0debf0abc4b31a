// The overview's full load against the library controller and a loopback service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "features/library/presentation/chats_overview.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

// Adds nothing to LibraryTest, but the suite name of its own groups this test apart from the
// others on that fixture.
class ChatsOverviewLoadTest : public LibraryTest {};

TEST_F(ChatsOverviewLoadTest, TheFullLoadFollowsCursorsAndListsARepeatedChatOnce) {
  // The cursor alone decides the page. The first request carries none and gets chats 1 and 2 with
  // next_cursor p2; the follow-up gets chats 3 and 1 and no next_cursor, which ends the load.
  server_.onHandler("GET", api("/telegram/chats"), [](const RecordedRequest& request) {
    if (request.query.find("cursor=p2") != std::string::npos)
      return ScriptedResponse::json(
          200, R"({"items":[{"id":3,"title":"Three","kind":"channel"},{"id":1,"title":"One again","kind":"group"}]})");
    return ScriptedResponse::json(
        200, R"({"items":[{"id":1,"title":"One","kind":"group"},{"id":2,"title":"Two","kind":"private"}],)"
             R"("next_cursor":"p2"})");
  });
  LibraryController& library = start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));

  ChatsOverviewInputs in;
  in.library = state::AsyncValue<LibraryState>::data(*published());
  in.userId = kUser;
  in.loadAllChats = [&library] { return library.listChats(); };
  auto* host = Gtk::make_managed<widgets::OverlayHost>();
  auto* overview = Gtk::make_managed<ChatsOverview>(*container_, std::move(in));
  host->add(*overview);
  auto window = corvanta::test::showInWindow(*host, 600, 700);
  ASSERT_TRUE(runUntil([&] { return overview->chatsLoaded(); }));
  // Titles One, Three, Two sort to ids 1, 3, 2, while the service's order was 1, 2, 3, so the
  // check also proves the sort.
  overview->setSort(ChatSort::alphabetical);
  std::vector<std::int64_t> ids;
  for (const auto* row : overview->visibleRows()) ids.push_back(row->id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3, 2}));
  // The repeated chat is listed once, as the service first named it.
  EXPECT_EQ(*overview->visibleRows()[0]->title, "One");
  EXPECT_GE(count("GET", "/telegram/chats"), 2u);
  // The overview's callback holds a reference to the library controller, so the window goes first,
  // while the controller still exists.
  window.reset();
  corvanta::test::drainMainLoop();
}

}  // namespace
}  // namespace corvanta::library::test
