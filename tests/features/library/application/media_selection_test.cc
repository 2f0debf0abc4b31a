/*
 * Exercises the set of selected media items and its listeners. The items keep the order in which
 * they were picked, and the fixture counts notifications, so each test can tell a real change from
 * a call without effect. retainAll is the exception: it changes the items without notifying and
 * reports the change through its return value.
 */
#include "features/library/application/media_selection.h"

#include <gtest/gtest.h>

namespace corvanta::library {
namespace {

MediaItem pickedItem(const std::string& id) { return MediaItem({.id = id, .title = id}); }

std::vector<std::string> selectedIds(const MediaSelection& selection) {
  std::vector<std::string> ids;
  for (const auto& item : selection.items()) ids.push_back(item.id());
  return ids;
}

class MediaSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before each test, so notified counts from the first change on.
    selection.addListener([this] { ++notified; });
  }
  MediaSelection selection;
  int notified = 0;
};

TEST_F(MediaSelectionTest, SelectToggleAndClearNotifyOnlyOnChange) {
  selection.select(pickedItem("a"));
  selection.select(pickedItem("a"));
  // Selecting an item twice changes nothing the second time. The two toggles then add b and remove
  // a, giving 3.
  EXPECT_EQ(notified, 1);
  selection.toggle(pickedItem("b"));
  selection.toggle(pickedItem("a"));
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(selectedIds(selection), std::vector<std::string>{"b"});
  EXPECT_TRUE(selection.isActive());
  selection.clear();
  selection.clear();
  EXPECT_EQ(notified, 4);
  EXPECT_FALSE(selection.isActive());
}

TEST_F(MediaSelectionTest, SelectAllFillsAPartlySelectedListAndClearsAFullOne) {
  const std::vector<MediaItem> list = {pickedItem("a"), pickedItem("b"), pickedItem("c")};
  selection.selectAll({});
  EXPECT_EQ(notified, 0);
  selection.select(pickedItem("c"));
  selection.select(pickedItem("x"));  // not in the list: stays
  // Adds just the missing a and b, after c and x, with one notification for the whole batch.
  selection.selectAll(list);
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(selectedIds(selection), (std::vector<std::string>{"c", "x", "a", "b"}));
  // Now the whole list is selected, so the call clears. The length of 0 shows that x goes too,
  // although it is not in the list.
  selection.selectAll(list);
  EXPECT_EQ(notified, 4);
  EXPECT_EQ(selection.length(), 0u);
}

TEST_F(MediaSelectionTest, RetainAllDropsSilentlyAndReportsWhetherItDid) {
  EXPECT_FALSE(selection.retainAll({}));
  selection.selectAll({pickedItem("a"), pickedItem("b"), pickedItem("c")});
  // Drops the count from selectAll, so that any notification by retainAll would show up.
  notified = 0;
  EXPECT_FALSE(selection.retainAll({"a", "b", "c", "d"}));
  EXPECT_TRUE(selection.retainAll({"c", "a"}));
  EXPECT_EQ(notified, 0);
  // The survivors keep their order of selection, not the order of the ids passed in.
  EXPECT_EQ(selectedIds(selection), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(selection.contains("c"));
  EXPECT_FALSE(selection.contains("b"));
}

TEST_F(MediaSelectionTest, AListenerRemovedDuringANotificationIsNotCalledAgain) {
  int second = 0;
  int secondId = 0;
  // secondId is captured by reference because it is assigned after this listener is added. This
  // listener runs first and removes the second one during the same notification, so the second
  // must be skipped even in that round.
  selection.addListener([&] { selection.removeListener(secondId); });
  secondId = selection.addListener([&] { ++second; });
  selection.select(pickedItem("a"));
  selection.select(pickedItem("b"));
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace corvanta::library
