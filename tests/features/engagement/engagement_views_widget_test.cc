// The diagnostics summary and the status chip as real widgets, in English and Persian, dark and light.
// `make gallery` saves the pictures for a person to look at.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/domain/theme/corvanta_theme.h"
#include "app/theme/theme_applier.h"
#include "tests/support/widget_render.h"
#include "app/widgets/localizations.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/diagnostics_summary.h"
#include "features/engagement/presentation/feedback_status_chip.h"
#include "l10n/localization_scope.h"
#include "tests/support/main_loop.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

// U+2068 opens a directional isolate and U+2069 closes it, so a key with its value keeps its own
// direction inside Persian text. The summary wraps each line in this pair, and an expected line
// without the marks would not match.
const std::string kIsolateStart = "\u2068";
const std::string kIsolateEnd = "\u2069";

// Gives fixed answers and leaves the offline cache and the device description unknown, so the test
// that lets the summary load its own diagnostics does not depend on a running app. That test looks
// for "roadmap" to see that this source was asked.
class StillDiagnosticsSource final : public DiagnosticsSource {
 public:
  std::string screen() override { return "roadmap"; }
  PlaybackTrace playbackTrace() override { return {}; }
  bool offline() override { return false; }
  std::optional<bool> offlineCache() override { return std::nullopt; }
  std::optional<std::string> deviceDescription() override { return std::nullopt; }
};

// Hosts a widget off screen in one locale. Direction, style class and localization scope are in
// place before the child is shown, and the main loop is drained last, so a test can read sizes and
// visibility right after construction. Any locale but "fa" is laid out left to right.
struct EngagementViewWindow {
  explicit EngagementViewWindow(Gtk::Widget& child, const std::string& locale = "en") {
    scope.setLocale(locale);
    const bool rtl = locale == "fa";
    window.set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    child.set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    child.get_style_context()->add_class("corvanta-root");
    widgets::provideLocalizationScope(child, scope);
    window.set_default_size(360, 200);
    window.add(child);
    window.show_all();
    corvanta::test::drainMainLoop();
  }
  // Declared before the window because members are destroyed in reverse order: the window goes
  // first, while the scope given to its child still exists.
  l10n::LocalizationScope scope;
  Gtk::OffscreenWindow window;
};

TEST(DiagnosticsSummaryTest, EmptyEntriesTakeNoSpace) {
  state::ProviderContainer container;
  auto* summary = Gtk::make_managed<DiagnosticsSummary>(container, DiagnosticsEntries{});
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->pack_start(*summary, Gtk::PACK_SHRINK);
  EngagementViewWindow shown(*page);
  // The window helper has called show_all by now, so the summary must stay hidden in spite of it.
  EXPECT_FALSE(summary->get_visible());
  EXPECT_TRUE(summary->lines().empty());
}

TEST(DiagnosticsSummaryTest, TwoEntriesCollapsedThenExpanded) {
  state::ProviderContainer container;
  DiagnosticsEntries entries = {{"screen", std::string("home")}, {"offline_cache", true}};
  auto* summary = Gtk::make_managed<DiagnosticsSummary>(container, entries);
  EngagementViewWindow shown(*summary);
  EXPECT_TRUE(summary->get_visible());
  EXPECT_FALSE(summary->expander().get_expanded());
  auto* title = dynamic_cast<Gtk::Label*>(summary->expander().get_label_widget());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "What is sent with this");
  EXPECT_EQ(summary->lines(), (std::vector<std::string>{kIsolateStart + "screen: home" + kIsolateEnd,
                                                        kIsolateStart + "offline_cache: true" + kIsolateEnd}));
  // Only the minimum heights are compared; the second call overwrites the natural one.
  int collapsed = 0, natural = 0;
  summary->get_preferred_height(collapsed, natural);
  summary->expander().set_expanded(true);
  corvanta::test::drainMainLoop();
  int expanded = 0;
  summary->get_preferred_height(expanded, natural);
  // Two entries must add at least two title lines of height. With a title 17 pixels high the bound
  // is collapsed + 33, so the opened summary has to be at least 34 pixels taller.
  EXPECT_GT(expanded, collapsed + 2 * title->get_allocated_height() - 1);
}

// Which way the closed arrow of `expander` points, read from its picture between the title and the
// expander's start edge: the column holding most of the triangle's ink is its base, away from its tip.
bool arrowPointsLeft(Gtk::Expander& expander, int from, int to) {
  // The columns from and to count from the expander's own left edge, which is why the caller
  // subtracts the row's x before passing them.
  auto picture = corvanta::test::renderWidget(expander);
  const int n = picture->get_n_channels(), stride = picture->get_rowstride();
  const guint8* px = picture->get_pixels();
  std::vector<int> ink(picture->get_width(), 0);
  for (int y = 0; y < picture->get_height(); ++y) {
    for (int x = from; x < to; ++x) {
      const guint8* p = px + y * stride + x * n;
      // With an alpha channel, a pixel is ink when its alpha is over 100. Without one, the top
      // left pixel serves as the background and the three channel differences are summed:
      // 220,220,220 on 255,255,255 gives 105, which is over 90 and counts.
      const bool drawn = n == 4 ? p[3] > 100 : std::abs(p[0] - px[0]) + std::abs(p[1] - px[1]) + std::abs(p[2] - px[2]) > 90;
      if (drawn) ++ink[x];
    }
  }
  int first = -1, last = -1, fullest = from;
  for (int x = from; x < to; ++x) {
    if (!ink[x]) continue;
    if (first < 0) first = x;
    last = x;
    // The strict comparison keeps the leftmost of equally full columns.
    if (ink[x] > ink[fullest]) fullest = x;
  }
  // Without ink, first and last stay at -1 and the result below means nothing, so the missing
  // arrow is reported here. The function still goes on to return a value.
  EXPECT_GE(first, 0);
  // With ink in columns 4 to 11 and the fullest at 10, the distances are 6 and 1, so the arrow
  // points left. With the fullest at 5 they are 1 and 6, and it points right.
  return fullest - first > last - fullest;  // the base stands at the right: the tip is at the left
}

TEST(DiagnosticsSummaryTest, TheArrowStandsAtTheStartSideOfEitherDirectionAndPointsIntoTheTitle) {
  for (const std::string locale : {"en", "fa"}) {
    const bool rtl = locale == "fa";
    // The default direction is global to GTK and is read by widgets as they are made, so it has to
    // be set before the summary exists.
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    theme::ThemeApplier applier;
    applier.apply(theme::CorvantaTheme::lightFor(locale));
    state::ProviderContainer container;
    // The second value is longer than the title on purpose: opening the tile brings a wide line
    // into the layout, which must not move or widen the row.
    auto* summary = Gtk::make_managed<DiagnosticsSummary>(
        container, DiagnosticsEntries{{"screen", std::string("home")},
                                      {"os_version", std::string("A system whose description is longer than the title")}});
    EngagementViewWindow shown(*summary, locale);
    Gtk::Expander& expander = summary->expander();
    const Gtk::Allocation row = expander.get_allocation();
    const Gtk::Allocation title = expander.get_label_widget()->get_allocation();
    // Only the arrow lies between the title and the row's start edge.
    const int beforeTitle = rtl ? row.get_x() + row.get_width() - (title.get_x() + title.get_width())
                                : title.get_x() - row.get_x();
    // In a right-to-left row at x 0 and 360 wide, a title at x 200 and 136 wide leaves 360 - 336 =
    // 24 pixels for the arrow. Zero or less would mean the arrow is missing or on the other side.
    EXPECT_GT(beforeTitle, 0) << locale;
    EXPECT_LE(beforeTitle, 32) << locale;
    // Closed, it points along the reading direction, toward its title.
    const int titleStart = title.get_x() - row.get_x(), titleEnd = titleStart + title.get_width();
    // The strip searched lies right of the title in Persian and left of it in English, so the
    // title's own letters are never counted as ink.
    const bool left = rtl ? arrowPointsLeft(expander, titleEnd, row.get_width()) : arrowPointsLeft(expander, 0, titleStart);
    EXPECT_EQ(left, rtl) << locale;
    // Opened, the tile keeps its width and place.
    expander.set_expanded(true);
    corvanta::test::drainMainLoop();
    EXPECT_EQ(expander.get_allocation().get_x(), row.get_x()) << locale;
    EXPECT_EQ(expander.get_allocated_width(), row.get_width()) << locale;
  }
  // Puts the global direction back so that later tests in the same process make left-to-right
  // widgets again.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST(DiagnosticsSummaryTest, WithoutEntriesShowsTheLocalesDiagnostics) {
  state::ProviderContainer container(
      {diagnosticsSourceProvider.overrideWithValue(std::make_shared<StillDiagnosticsSource>())});
  auto* summary = Gtk::make_managed<DiagnosticsSummary>(container);
  EngagementViewWindow shown(*summary, "fa");
  // Without given entries the summary fills itself from the diagnostics provider, whose result
  // arrives on a later turn of the main loop. The wait is asserted because the searches below need
  // the lines.
  ASSERT_TRUE(corvanta::test::runUntil([summary] { return !summary->lines().empty(); }));
  const auto lines = summary->lines();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), kIsolateStart + "locale: fa" + kIsolateEnd) != lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), kIsolateStart + "screen: roadmap" + kIsolateEnd) != lines.end());
}

TEST(FeedbackStatusChipTest, ToneAndLabelFollowTheStatus) {
  struct Case {
    FeedbackStatus status;
    FeedbackStatusTone tone;
    std::string label;
  };
  for (const auto& c : std::vector<Case>{{FeedbackStatus::received, FeedbackStatusTone::inProgress, "Received"},
                                         {FeedbackStatus::beta, FeedbackStatusTone::inProgress, "In beta"},
                                         {FeedbackStatus::released, FeedbackStatusTone::done, "Released"},
                                         {FeedbackStatus::declined, FeedbackStatusTone::closed, "Not planned"},
                                         {FeedbackStatus::duplicate, FeedbackStatusTone::closed, "Duplicate"}}) {
    auto* chip = Gtk::make_managed<FeedbackStatusChip>(c.status);
    auto* row = Gtk::make_managed<Gtk::Box>();
    // Packed to shrink, the chip keeps its natural width; as the window's direct child it would be
    // stretched to the window and the width check below would say nothing.
    row->pack_start(*chip, Gtk::PACK_SHRINK);
    EngagementViewWindow shown(*row);
    EXPECT_EQ(chip->tone(), c.tone);
    EXPECT_EQ(chip->label().get_text(), c.label);
    // The dot belongs to the done tone alone, here the released status.
    EXPECT_EQ(chip->dot().get_visible(), c.tone == FeedbackStatusTone::done);
    EXPECT_LT(chip->get_allocated_width(), 200);
  }
}

GALLERY(EngagementViewsGalleryTest, ChipsAndSummaryInBothLanguagesAndThemes) {
  for (const std::string locale : {"en", "fa"}) {
    for (bool dark : {true, false}) {
      // The widgets made below take the language's direction as they are made, as in the program.
      Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
      state::ProviderContainer container;
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
      page->set_border_width(16);
      auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      for (auto status : {FeedbackStatus::planned, FeedbackStatus::released, FeedbackStatus::declined}) {
        chips->pack_start(*Gtk::make_managed<FeedbackStatusChip>(status), Gtk::PACK_SHRINK);
      }
      page->pack_start(*chips, Gtk::PACK_SHRINK);
      // The entries are handed over ready made, so the container needs no overridden diagnostics
      // source.
      auto* summary = Gtk::make_managed<DiagnosticsSummary>(
          container, DiagnosticsEntries{{"os_version", std::string("Debian GNU/Linux 12 (bookworm)")},
                                        {"locale", locale == "fa" ? std::string("fa-IR") : std::string("en-US")},
                                        {"screen", std::string("roadmap")},
                                        {"connection", std::string("online")},
                                        {"offline_cache", false}});
      summary->expander().set_expanded(true);
      page->pack_start(*summary, Gtk::PACK_SHRINK);
      EngagementViewWindow shown(*page, locale);
      // The resize takes effect in the main loop, so the loop is drained again before the picture
      // is taken.
      shown.window.resize(420, 300);
      corvanta::test::drainMainLoop();
      auto picture = shown.window.get_pixbuf();
      ASSERT_TRUE(static_cast<bool>(picture));
      // Without a gallery directory the run still checks that a picture can be drawn and saves
      // nothing. With one, a Persian dark run is saved as engagement-fa-dark.png.
      if (const char* out = corvanta::test::galleryDir()) {
        picture->save(std::string(out) + "/engagement-" + locale + (dark ? "-dark" : "-light") + ".png", "png");
      }
    }
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::engagement
