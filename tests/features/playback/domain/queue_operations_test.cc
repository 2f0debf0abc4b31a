/*
 * Exercises the edits a playback queue can undergo: shuffling, adding, removing, moving and
 * restoring an order. An operation takes a queue and the index of its current entry and answers
 * with a new list and index, or with nothing when the edit does not apply. Queues are written as
 * strings of one-letter ids, so a whole result reads as "bcd@1". The index has to follow the
 * current entry to its new place, and that is what most of the expected values turn on. Shuffles
 * are random, so their tests check which entries may move and not the exact order.
 */
#include "features/playback/domain/queue_operations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvanta::playback {
namespace {

using library::MediaItem;
using Items = QueueOperations::Items;

// Each character becomes an item of its own, so a letter written twice, as in "abacd", makes two
// entries with the same id.
Items queue(std::string_view ids) {
  Items items;
  for (char id : ids) items.push_back(MediaItem({.id = std::string(1, id)}));
  return items;
}

MediaItem item(char id) { return MediaItem({.id = std::string(1, id)}); }

// No separator is needed, since an id built here is a single letter and a position in the string
// is a position in the queue.
std::string ids(const Items& items) {
  std::string out;
  for (const auto& entry : items) out += entry.id();
  return out;
}

// "bca@0" for the edit's ids and index, "none" when the edit does not apply.
std::string show(const std::optional<QueueEdit>& edit) {
  if (!edit) return "none";
  return ids(edit->items) + "@" + std::to_string(edit->index);
}

// Works on its own copies. Sorted strings are equal just when the same letters occur equally
// often, so a lost or doubled entry is noticed while the order is ignored.
bool samePermutation(std::string a, std::string b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

TEST(QueueOperationsTest, ShuffleUpcomingNeedsTwoUpcomingEntriesAndKeepsTheHead) {
  // Index 1 of "abc" leaves only "c" to come, and one entry cannot be shuffled. The indexes -1 and
  // 3 name no current entry.
  EXPECT_EQ(show(QueueOperations::shuffleUpcoming(queue("abc"), 1)), "none");
  EXPECT_EQ(show(QueueOperations::shuffleUpcoming(queue("abc"), -1)), "none");
  EXPECT_EQ(show(QueueOperations::shuffleUpcoming(queue("abc"), 3)), "none");
  bool moved = false;
  // One shuffle may well return the old order: four upcoming entries have 24 orders. Over 50
  // rounds an unchanged result each time is next to impossible, so "moved" is judged after the
  // loop.
  for (int round = 0; round < 50; ++round) {
    const auto edit = QueueOperations::shuffleUpcoming(queue("abcdef"), 1);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->index, 1);
    const auto out = ids(edit->items);
    // "a" has been played and "b" is playing; both keep their places, and just the part after them
    // is compared as a permutation.
    EXPECT_EQ(out.substr(0, 2), "ab");
    EXPECT_TRUE(samePermutation(out.substr(2), "cdef")) << out;
    moved = moved || out != "abcdef";
  }
  EXPECT_TRUE(moved);
}

TEST(QueueOperationsTest, ShuffleFromPutsTheChosenEntryFirst) {
  EXPECT_EQ(show(QueueOperations::shuffleFrom(queue("ab"), 1)), "none");
  EXPECT_EQ(show(QueueOperations::shuffleFrom(queue("abc"), 3)), "none");
  for (int round = 0; round < 20; ++round) {
    const auto edit = QueueOperations::shuffleFrom(queue("abcd"), 2);
    ASSERT_TRUE(edit);
    // The chosen entry becomes the head, so the index is 0 whatever it was. The entries that stood
    // before it join the shuffle too, which is why the whole queue is compared below.
    EXPECT_EQ(edit->index, 0);
    const auto out = ids(edit->items);
    EXPECT_EQ(out[0], 'c');
    EXPECT_TRUE(samePermutation(out, "abcd")) << out;
  }
}

TEST(QueueOperationsTest, ShuffleInAdditionsMixesThemWithTheUpcomingEntriesOnly) {
  EXPECT_EQ(show(QueueOperations::shuffleInAdditions(queue("abc"), 0, {})), "none");
  EXPECT_EQ(show(QueueOperations::shuffleInAdditions(queue("abc"), 3, queue("x"))), "none");
  // With "b" current only "c" is still to come, so "c", "x" and "y" may take any order behind the
  // fixed "ab".
  const auto edit = QueueOperations::shuffleInAdditions(queue("abc"), 1, queue("xy"));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->index, 1);
  const auto out = ids(edit->items);
  EXPECT_EQ(out.substr(0, 2), "ab");
  EXPECT_TRUE(samePermutation(out.substr(2), "cxy")) << out;
}

TEST(QueueOperationsTest, RemoveInsertAndPlayNext) {
  struct Case {
    const char* name;
    std::optional<QueueEdit> edit;
    std::string expected;
  };
  // Removing takes out all copies of an id, and the index drops by one for each copy before the
  // current entry: in "abacd" at 3 two go, so "c" is now at 1. Inserting is allowed from just
  // after the current entry up to the length, and only for an id not yet queued. Playing next does
  // both steps: in "xabxc" at 2 both "x" go, "b" moves to 1 and "x" lands at 2.
  const Case cases[] = {
      {"remove current", QueueOperations::remove(queue("abc"), 1, "b"), "none"},
      {"remove missing", QueueOperations::remove(queue("abc"), 1, "z"), "none"},
      {"remove without current", QueueOperations::remove(queue("abc"), -1, "a"), "none"},
      {"remove before current", QueueOperations::remove(queue("abcd"), 2, "a"), "bcd@1"},
      {"remove every copy", QueueOperations::remove(queue("abacd"), 3, "a"), "bcd@1"},
      {"remove after current", QueueOperations::remove(queue("abc"), 0, "c"), "ab@0"},
      {"insert at current", QueueOperations::insertAt(queue("abc"), 1, item('x'), 1), "none"},
      {"insert before current", QueueOperations::insertAt(queue("abc"), 1, item('x'), 0), "none"},
      {"insert past end", QueueOperations::insertAt(queue("abc"), 1, item('x'), 4), "none"},
      {"insert queued", QueueOperations::insertAt(queue("abc"), 0, item('c'), 1), "none"},
      {"insert the current item", QueueOperations::insertAt(queue("abc"), 0, item('a'), 2), "none"},
      {"insert after current", QueueOperations::insertAt(queue("abc"), 1, item('x'), 2), "abxc@1"},
      {"insert at length appends", QueueOperations::insertAt(queue("abc"), 1, item('x'), 3), "abcx@1"},
      {"play next new item", QueueOperations::playNext(queue("abc"), 0, item('x')), "axbc@0"},
      {"play next at the end", QueueOperations::playNext(queue("abc"), 2, item('x')), "abcx@2"},
      {"play next queued later", QueueOperations::playNext(queue("abcd"), 0, item('d')), "adbc@0"},
      {"play next queued before", QueueOperations::playNext(queue("abcd"), 2, item('a')), "bcad@1"},
      {"play next of every copy", QueueOperations::playNext(queue("xabxc"), 2, item('x')), "abxc@1"},
      {"play next the current item", QueueOperations::playNext(queue("abc"), 1, item('b')), "none"},
      {"play next without current", QueueOperations::playNext(queue("abc"), 5, item('x')), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.edit), c.expected) << c.name;
}

TEST(QueueOperationsTest, ReorderClampsTheTargetAndFollowsTheCurrentEntry) {
  struct Case {
    std::string_view items;
    int index, from, to;
    std::string expected;
  };
  // The target is a place in the list after the entry was taken out, clamped to its ends. For
  // "abcd" moving 0 to 3, "a" leaves "bcd" and goes in at 3, so the current "c" slides from 2 to
  // 1.
  const Case cases[] = {
      {"abcd", 0, 1, 9, "acdb@0"},   // beyond the end: last place
      {"abcd", 0, 3, 9, "none"},     // from equals the clamped to
      {"abcd", 0, 0, -5, "none"},    //
      {"abcd", 0, 4, 0, "none"},     // from out of range
      {"abcd", 0, -1, 0, "none"},    //
      {"abcd", 2, 2, 0, "cabd@0"},   // the current entry moves
      {"abcd", 2, 0, 3, "bcda@1"},   // an entry before the current moves past it
      {"abcd", 1, 3, 0, "dabc@2"},   //
      {"abcd", -1, 0, 2, "bcad@-1"},  // without a current entry the index stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(QueueOperations::reorder(queue(c.items), c.index, c.from, c.to)), c.expected)
        << c.items << " " << c.from << "->" << c.to;
  }
}

TEST(QueueOperationsTest, RestoreOrder) {
  struct Case {
    std::string_view items;
    int index;
    std::vector<std::string> order;
    std::string expected;
  };
  // Ids in the order that are not queued are skipped, and if none is queued there is no edit. In
  // "dcab" with the order a, x, c the named "a" and "c" lead, "d" and "b" follow as they stood,
  // and the current "c" stays at 1.
  const Case cases[] = {
      {"cab", 0, {}, "none"},
      {"", 0, {"a"}, "none"},
      {"cab", 0, {"x", "y"}, "none"},
      {"cab", 0, {"a", "b", "c"}, "abc@2"},
      {"dcab", 1, {"a", "x", "c"}, "acdb@1"},  // named ones first, the rest in queue order
      {"cab", 7, {"b"}, "bca@7"},              // no current entry: the old index
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(QueueOperations::restoreOrder(queue(c.items), c.index, c.order)), c.expected) << c.items;
  }
}

TEST(QueueOperationsTest, RestoreOrderKeepsOneEntryOfARepeatedIdAtItsFirstPlace) {
  Items items = {MediaItem({.id = "a", .title = "first"}), MediaItem({.id = "b"}),
                 MediaItem({.id = "a", .title = "later"}), MediaItem({.id = "c"})};
  // "b" at index 1 is current. "c" is named and goes first, then come the single "a" and "b", so
  // the current entry ends at 2.
  const auto edit = QueueOperations::restoreOrder(items, 1, {"c"});
  ASSERT_TRUE(edit);
  EXPECT_EQ(ids(edit->items), "cab");
  // The repeated id keeps the place of its first entry but the content of its last one.
  EXPECT_EQ(edit->items[1].title(), "later");
  EXPECT_EQ(edit->index, 2);
}

}  // namespace
}  // namespace corvanta::playback
