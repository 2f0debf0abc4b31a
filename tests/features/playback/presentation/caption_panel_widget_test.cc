// The caption panel under GTK: plain lines, lyrics, chapters, hashtags, direction and position
// updates in place.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <vector>

#include "features/playback/presentation/caption_panel.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;

// The callback keeps the bare pointer, so the vector has to outlive the panel using these inputs.
// Without one, seeks are dropped. The duration is fixed at 180 s, longer than any stamp used here.
CaptionPanelInputs captionInputs(std::string caption, std::chrono::microseconds position,
                                 std::vector<std::chrono::microseconds>* seeks = nullptr) {
  CaptionPanelInputs in;
  in.caption = std::move(caption);
  in.position = position;
  in.duration = 180s;
  in.onSeek = [seeks](std::chrono::microseconds at) {
    if (seeks) seeks->push_back(at);
  };
  return in;
}

// Looks at the attributes where the text begins. A row without a weight attribute gives a null
// wrapper there and counts as not bold; the cast holds because Pango stores a weight as an integer
// attribute.
bool isBold(CaptionRow& row) {
  auto attrs = row.text().get_attributes();
  auto it = attrs.get_iter();
  auto weight = it.get_attribute(Pango::ATTR_WEIGHT);
  return weight.gobj() && reinterpret_cast<PangoAttrInt*>(weight.gobj())->value >= PANGO_WEIGHT_BOLD;
}

TEST(CaptionPanelTest, PlainLinesAreNeitherTimedNorTappable) {
  std::vector<std::chrono::microseconds> seeks;
  CaptionPanel panel(captionInputs("First line\nSecond line", 30s, &seeks));
  ASSERT_EQ(panel.rows().size(), 2u);
  for (CaptionRow* row : panel.rows()) {
    EXPECT_FALSE(row->timed());
    EXPECT_FALSE(row->tappable());
    EXPECT_EQ(row->time(), nullptr);
    EXPECT_FALSE(isBold(*row));
    // Tapping a plain line has to be harmless: the row accepts the call, and the list of seeks
    // must still be empty afterwards.
    row->tap();
  }
  EXPECT_FALSE(panel.currentIndex());
  EXPECT_TRUE(seeks.empty());
  // A caption of nothing but white space is not worth a panel; spaces around real text do not
  // matter.
  EXPECT_FALSE(CaptionPanel::shows("  \n\t "));
  EXPECT_TRUE(CaptionPanel::shows(" a "));
}

TEST(CaptionPanelTest, LyricsHighlightThePlayingLineAndSeek) {
  std::vector<std::chrono::microseconds> seeks;
  // The second line has no stamp. It still takes a row, so the row indexes below count it, but it
  // can be neither highlighted nor tapped.
  const std::string lyrics = "[00:10.00] One\n(chorus)\n[00:20.00] Two\n[00:30.00] سلام دنیا";
  CaptionPanel panel(captionInputs(lyrics, 0s, &seeks));
  ASSERT_EQ(panel.rows().size(), 4u);
  // Before the first stamp nothing is current.
  EXPECT_FALSE(panel.currentIndex());
  EXPECT_FALSE(panel.rows()[1]->timed());
  EXPECT_FALSE(panel.rows()[1]->tappable());
  EXPECT_TRUE(panel.rows()[0]->tappable());

  panel.update(captionInputs(lyrics, 21s, &seeks));
  // 21 s lies between the stamps at 20 s and 30 s, which makes "Two" the playing line; its index
  // is 2 because the chorus row sits before it.
  EXPECT_EQ(panel.currentIndex(), 2u);
  EXPECT_TRUE(isBold(*panel.rows()[2]));
  EXPECT_FALSE(isBold(*panel.rows()[0]));
  EXPECT_EQ(panel.builds(), 1);
  // Position-only updates move the highlight without building rows.
  for (int i = 0; i < 100; ++i) panel.update(captionInputs(lyrics, std::chrono::seconds(i % 40), &seeks));
  // The loop ran through 0 to 39 s more than twice, crossing all the stamps forward and jumping
  // back to before the first one.
  EXPECT_EQ(panel.builds(), 1);

  panel.rows()[3]->tap();
  panel.rows()[1]->tap();
  // Two rows were tapped, but only the stamped one asks for a seek, to its own 30 s.
  EXPECT_EQ(seeks, std::vector<std::chrono::microseconds>{30s});
  // The Persian line runs right to left; its time stays left to right.
  EXPECT_EQ(panel.rows()[3]->text().get_direction(), Gtk::TEXT_DIR_RTL);
  EXPECT_EQ(panel.rows()[3]->time()->get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_EQ(panel.rows()[0]->text().get_direction(), Gtk::TEXT_DIR_LTR);
}

TEST(CaptionPanelTest, ChaptersSeekAndHashtagsAreChips) {
  std::vector<std::chrono::microseconds> seeks;
  // 70 s falls in the second chapter, which starts at 1:05 or 65 s and ends at 2:10 or 130 s.
  auto in = captionInputs("0:00 - Intro\n1:05 - Part two\n2:10 - End", 70s, &seeks);
  in.hashtags = {"jazz", "شب"};
  CaptionPanel panel(in);
  ASSERT_EQ(panel.rows().size(), 3u);
  EXPECT_EQ(panel.currentIndex(), 1u);
  panel.rows()[2]->tap();
  EXPECT_EQ(seeks, std::vector<std::chrono::microseconds>{130s});
  // The isolate marks around a tag keep its direction to itself, so a Persian tag does not pull
  // the "#" to its other side.
  EXPECT_EQ(panel.chips(), (std::vector<std::string>{"#\u2068jazz\u2069", "#\u2068شب\u2069"}));
  // A changed caption builds again.
  panel.update(captionInputs("Plain", 0s));
  EXPECT_EQ(panel.builds(), 2);
  EXPECT_TRUE(panel.chips().empty());
}

}  // namespace
}  // namespace corvanta::playback
