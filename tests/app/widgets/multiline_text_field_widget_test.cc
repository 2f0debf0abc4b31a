// The multi-line field paints its hint itself: the pixels must be those of the label it replaced, a
// wrapping label laid over the text in an overlay, in either direction, insensitive, and after the
// theme and its fonts changed while the field was shown.

#include "app/widgets/multiline_text_field.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstring>
#include <string>

#include "app/theme/theme_applier.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/widget_render.h"

namespace corvanta::widgets {
namespace {

// The field as it was built with its hint in an overlay: the reference the painted hint is held to.
class OverlayHintField final : public Gtk::Box {
 public:
  OverlayHintField(int minLines, int maxLines, const std::string& hint) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    auto* frame = Gtk::make_managed<Gtk::Overlay>();
    auto* view = Gtk::make_managed<Gtk::TextView>();
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>(view->get_hadjustment(), view->get_vadjustment());
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_->set_shadow_type(Gtk::SHADOW_NONE);
    scroller_->get_style_context()->add_class("text-field");
    scroller_->set_propagate_natural_height(true);
    view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view->set_accepts_tab(false);
    scroller_->add(*view);
    frame->add(*scroller_);
    auto* label = Gtk::make_managed<Gtk::Label>(hint);
    label->set_name("multiline-text-field-hint");
    label->set_halign(Gtk::ALIGN_FILL);
    label->set_valign(Gtk::ALIGN_START);
    label->set_xalign(0);
    label->set_line_wrap(true);
    // Where the text view's first line and its caret start.
    label->set_margin_start(0);
    label->set_margin_end(0);
    label->set_margin_top(0);
    theme::applyTextStyle(*label, theme::TextRole::bodyLarge);
    label->get_style_context()->add_class("fg-textSecondary");
    frame->add_overlay(*label);
    frame->set_overlay_pass_through(*label, true);
    pack_start(*frame, Gtk::PACK_SHRINK);
    view_ = view;
    minLines_ = minLines;
    maxLines_ = maxLines;
  }

 protected:
  void on_style_updated() override {
    Gtk::Box::on_style_updated();
    auto metrics = view_->get_pango_context()->get_metrics(view_->get_style_context()->get_font());
    const int line = (metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
    scroller_->set_min_content_height(line * minLines_ + 2);
    scroller_->set_max_content_height(line * maxLines_ + 2);
  }

 private:
  Gtk::ScrolledWindow* scroller_;
  Gtk::TextView* view_;
  int minLines_;
  int maxLines_;
};

bool samePixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b) {
  if (a->get_width() != b->get_width() || a->get_height() != b->get_height()) return false;
  const int rowBytes = a->get_width() * a->get_n_channels();
  for (int y = 0; y < a->get_height(); ++y)
    if (std::memcmp(a->get_pixels() + y * a->get_rowstride(), b->get_pixels() + y * b->get_rowstride(), rowBytes) != 0)
      return false;
  return true;
}

TEST(MultilineTextFieldTest, PaintsItsHintAsTheLabelOverItsTextDid) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  struct Case {
    const char* name;
    const char* language;
    bool dark;
    Gtk::TextDirection direction;
    int minLines;
    const char* hint;
    bool sensitive;
    bool restyled;  // the hint's text style changes once the fields are shown
  };
  const Case cases[] = {
      {"one line", "en", false, Gtk::TEXT_DIR_LTR, 1, "Write your message", true, false},
      {"wrapped, right to left", "fa", true, Gtk::TEXT_DIR_RTL, 4,
       "پیامت را بنویس تا تیم پشتیبانی بخواند و پاسخ بدهد؛ این متن آن‌قدر بلند است که به سطر دوم می‌رسد و باز هم ادامه دارد",
       true, false},
      {"insensitive", "en", false, Gtk::TEXT_DIR_LTR, 2, "Which channel should we list?", false, false},
      {"restyled while shown", "en", false, Gtk::TEXT_DIR_LTR, 2, "Write your message", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme::ThemeApplier themed;
    themed.apply(c.dark ? theme::CorvantaTheme::darkFor(c.language) : theme::CorvantaTheme::lightFor(c.language));
    Gtk::Widget::set_default_direction(c.direction);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->set_homogeneous(true);
    row->get_style_context()->add_class("corvanta-root");
    auto* field = Gtk::make_managed<MultilineTextField>(0, c.minLines, 6);
    field->setHint(c.hint);
    auto* reference = Gtk::make_managed<OverlayHintField>(c.minLines, 6, c.hint);
    row->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*reference, Gtk::PACK_EXPAND_WIDGET);
    field->set_sensitive(c.sensitive);
    reference->set_sensitive(c.sensitive);
    // The pointer is away from the window, wherever an earlier test left it: a field under it would
    // paint its hover and the other not.
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    gdk_device_warp(test::design_detail::pointerDevice(), gdk_screen_get_default(), screen.x + screen.width - 1,
                    screen.y + screen.height - 1);
    auto window = test::showInWindow(*row, 720, 220);
    auto restyle = Gtk::CssProvider::create();
    if (c.restyled) {
      const auto before = test::renderWidget(*field);
      restyle->load_from_data(".text-bodyLarge { font-size: 23px; font-weight: 700; }");
      Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), restyle,
                                                 GTK_STYLE_PROVIDER_PRIORITY_USER);
      test::settle();
      EXPECT_FALSE(samePixels(before, test::renderWidget(*reference))) << "the new style shows";
    }
    EXPECT_TRUE(field->hintShown());
    EXPECT_TRUE(samePixels(test::renderWidget(*field), test::renderWidget(*reference)));
    field->setText("typed");
    EXPECT_FALSE(field->hintShown());
    if (c.restyled) Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), restyle);
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

Gdk::RGBA borderColour(Gtk::Widget& widget) {
  GdkRGBA* colour = nullptr;
  auto style = widget.get_style_context();
  gtk_style_context_get(style->gobj(), gtk_style_context_get_state(style->gobj()), "border-top-color", &colour, nullptr);
  Gdk::RGBA out(colour);
  gdk_rgba_free(colour);
  return out;
}

// The field's outline takes the focus colour while its text has the keyboard, as a one-line
// field's does, and gives it up when the focus leaves.
TEST(MultilineTextFieldTest, ItsOutlineShowsTheFocusAsAOneLineFieldsDoes) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "holds the keyboard on a display of its own";
  theme::ThemeApplier themed;
  themed.apply(theme::CorvantaTheme::lightFor("en"));
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->get_style_context()->add_class("corvanta-root");
  auto* line = Gtk::make_managed<Gtk::Entry>();
  auto* field = Gtk::make_managed<MultilineTextField>(0, 1, 3);
  column->pack_start(*line, Gtk::PACK_SHRINK);
  column->pack_start(*field, Gtk::PACK_SHRINK);
  auto window = test::showInWindow(*column, 400, 240);
  if (!test::holdKeyboard(*window)) GTEST_SKIP() << "needs the keyboard of a display of its own";
  Gtk::Widget* outline = field->view().get_parent();
  ASSERT_NE(outline, nullptr);
  line->grab_focus();
  test::settle();
  const Gdk::RGBA focusedLine = borderColour(*line);
  const Gdk::RGBA rest = borderColour(*outline);
  ASSERT_NE(focusedLine, rest);

  field->view().grab_focus();
  test::settle();
  EXPECT_EQ(borderColour(*outline), focusedLine);
  line->grab_focus();
  test::settle();
  EXPECT_EQ(borderColour(*outline), rest);
}

// An empty field's caret stands at the page's start edge, where its hint is, whatever the
// keyboard's direction (the display's keyboard here is a left-to-right one); typed text takes its
// own direction's side.
TEST(MultilineTextFieldTest, AnEmptyFieldsCaretStandsAtThePagesStartEdge) {
  for (const auto direction : {Gtk::TEXT_DIR_RTL, Gtk::TEXT_DIR_LTR}) {
    SCOPED_TRACE(direction == Gtk::TEXT_DIR_RTL ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(direction);
    auto* field = Gtk::make_managed<MultilineTextField>(0, 2, 4);
    field->setHint("hint");
    auto window = test::showInWindow(*field, 400, 160);
    auto caretX = [&] {
      test::settle();
      GdkRectangle strong{};
      auto cursor = field->view().get_buffer()->get_insert()->get_iter();
      gtk_text_view_get_cursor_locations(field->view().gobj(), cursor.gobj(), &strong, nullptr);
      return strong.x;
    };
    const int width = field->view().get_allocated_width();
    const bool rtl = direction == Gtk::TEXT_DIR_RTL;
    EXPECT_EQ(caretX() > width / 2, rtl);
    field->setText("typed");
    EXPECT_GT(caretX(), 0);
    EXPECT_LT(caretX(), width / 2) << "Latin text runs from the left";
    field->setText("");
    EXPECT_EQ(caretX() > width / 2, rtl);
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::widgets
