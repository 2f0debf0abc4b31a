// What a long press on a Home shelf does to the layout: neighbours, moves worked out against the
// layout current when they run, hide with undo, and how failures are reported.

#include "features/home/application/shelf_management.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/network/domain/offline_action_exception.h"
#include "features/library/application/library_error_message.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/home/application/home_layout_fixture.h"

namespace corvanta::home::test {
namespace {

HomeShelf managedShelf(const std::string& key, bool enabled = true) {
  HomeShelf shelf;
  shelf.key = key;
  shelf.enabled = enabled;
  return shelf;
}

TEST(ShelfNeighbourTest, SkipsDisabledShelvesAndStopsAtTheEnds) {
  // a on, b off, c off, d on, e on
  const std::vector<HomeShelf> shelves{managedShelf("a"), managedShelf("b", false), managedShelf("c", false),
                                       managedShelf("d"), managedShelf("e")};
  struct Case {
    std::string key;
    bool up;
    std::optional<ShelfNeighbour> expected;
  };
  const std::vector<Case> cases{
      {"d", true, ShelfNeighbour{3, 0}},   // past two disabled shelves
      {"a", false, ShelfNeighbour{0, 3}},
      {"d", false, ShelfNeighbour{3, 4}},
      {"a", true, std::nullopt},            // top
      {"e", false, std::nullopt},           // bottom
      {"b", true, ShelfNeighbour{1, 0}},    // a disabled shelf has neighbours too
      {"x", true, std::nullopt},            // unknown key
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shelfNeighbour(shelves, c.key, c.up), c.expected) << c.key << (c.up ? " up" : " down");
  }
  EXPECT_EQ(shelfNeighbour({managedShelf("a", false), managedShelf("b")}, "b", true), std::nullopt);
}

class ShelfActionTest : public HomeLayoutFixture {
 protected:
  ShelfActionHooks hooks() {
    ShelfActionHooks h;
    h.screenAlive = [this] { return screenAlive_; };
    h.offerUndo = [this] { ++undoOffers_; };
    h.reportFailure = [this](std::exception_ptr error) { failures_.push_back(error); };
    h.openShelfManager = [this] { ++managerOpened_; };
    return h;
  }
  void act(const std::string& key, ShelfAction action) {
    ASSERT_TRUE(run(runShelfAction(controller(), managedShelf(key), action, hooks())).ok());
  }
  // The keys of each PUT, with "-" after a disabled shelf.
  std::vector<std::string> sentOrders() const {
    std::vector<std::string> out;
    for (const auto& body : puts()) {
      std::string keys;
      const auto sent = nlohmann::json::parse(body);
      for (const auto& shelf : sent["shelves"])
        keys += shelf["key"].get<std::string>() + (shelf["enabled"].get<bool>() ? "" : "-") + " ";
      out.push_back(keys);
    }
    return out;
  }
  std::string failureText(std::size_t i) {
    auto texts = l10n::lookupAppLocalizations("en");
    return library::libraryErrorMessage(*texts, "en", failures_.at(i), true);
  }

  bool screenAlive_ = true;
  int undoOffers_ = 0;
  int managerOpened_ = 0;
  std::vector<std::exception_ptr> failures_;
};

TEST_F(ShelfActionTest, MovesPastTheNearestShownShelfOfTheCurrentLayout) {
  serviceBody_ = homeLayoutBody({{"a"}, {"b", false}, {"c", false}, {"d"}, {"e"}}, 5, "v1");
  const std::string bHidden = homeLayoutBody({{"a"}, {"b", false}, {"c", false}, {"d"}, {"e", false}}, 5, "v2");
  putReplies_ = {corvanta::test::ScriptedResponse::json(200, serviceBody_)};
  ASSERT_TRUE(loaded().hasValue());

  act("d", ShelfAction::up);  // the two disabled shelves end up after it
  act("e", ShelfAction::down);  // nothing below: no save
  EXPECT_EQ(sentOrders(), (std::vector<std::string>{"d a b- c- e "}));

  // The sheet for "a" saw "d" below it; "d" was switched off elsewhere meanwhile.
  putReplies_ = {corvanta::test::ScriptedResponse::json(200, homeLayoutBody({{"a"}, {"b", false}, {"c", false}, {"d", false}, {"e"}}, 5, "v3"))};
  ASSERT_TRUE(run(controller().setEnabled("d", false)).ok());
  act("a", ShelfAction::down);
  ASSERT_EQ(sentOrders().size(), 3u);
  EXPECT_EQ(sentOrders()[2], "b- c- d- e a ");

  // No shown shelf left above: nothing happens.
  putReplies_ = {corvanta::test::ScriptedResponse::json(200, bHidden)};
  serviceBody_ = bHidden;
  ASSERT_TRUE(run(controller().setEnabled("e", false)).ok());
  const auto before = puts().size();
  act("a", ShelfAction::up);
  EXPECT_EQ(puts().size(), before);
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ShelfActionTest, HideOffersUndoThatSwitchesTheShelfOnAgain) {
  putReplies_ = {corvanta::test::ScriptedResponse::json(200, homeLayoutBody({{"a"}, {"b", false}, {"c", false}}, 5, "v2")),
                 corvanta::test::ScriptedResponse::json(200, homeLayoutBody({{"a"}, {"b", false}, {"c"}}, 5, "v3"))};
  ASSERT_TRUE(loaded().hasValue());
  act("c", ShelfAction::hide);
  EXPECT_EQ(undoOffers_, 1);
  ASSERT_TRUE(run(restoreShelf(controller(), "c", hooks())).ok());
  EXPECT_EQ(sentOrders(), (std::vector<std::string>{"a b- c- ", "a b- c "}));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ShelfActionTest, AFailedHideOffersNoUndoAndKeepsTheShelf) {
  putReplies_ = {corvanta::test::ScriptedResponse::json(500, "")};
  ASSERT_TRUE(loaded().hasValue());
  act("c", ShelfAction::hide);
  EXPECT_EQ(undoOffers_, 0);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(shown().shelves[2].enabled);

  // Offline nothing is sent, and the text says the change was not saved.
  goOffline();
  act("c", ShelfAction::hide);
  act("c", ShelfAction::up);
  ASSERT_EQ(failures_.size(), 3u);
  EXPECT_EQ(failureText(1), l10n::lookupAppLocalizations("en")->offlineChangeNotSaved());
  EXPECT_EQ(puts().size(), 1u);
  EXPECT_EQ(undoOffers_, 0);

  // A failed undo is reported too, but not once the page is gone.
  run(restoreShelf(controller(), "c", hooks()));
  EXPECT_EQ(failures_.size(), 4u);
  screenAlive_ = false;
  run(restoreShelf(controller(), "c", hooks()));
  EXPECT_EQ(failures_.size(), 4u);
}

TEST_F(ShelfActionTest, CustomizeOpensTheManagerAndChangesNothing) {
  ASSERT_TRUE(loaded().hasValue());
  const HomeLayout before = shown();
  act("a", ShelfAction::customize);
  EXPECT_EQ(managerOpened_, 1);
  EXPECT_TRUE(puts().empty());
  EXPECT_EQ(shown(), before);
}

}  // namespace
}  // namespace corvanta::home::test
