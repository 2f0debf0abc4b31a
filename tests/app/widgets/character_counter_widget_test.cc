#include "app/widgets/character_counter.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

// The count and the limit are written in the digits of the page's language, from the moment the
// counter is placed and again when the language changes.
TEST(CharacterCounterTest, CountsInTheDigitsOfThePagesLanguage) {
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  provideLocalizationScope(*column, scope);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_max_length(16);
  entry->set_text("abc");
  Gtk::Label* counter = makeCharacterCounter(*entry);
  auto buffer = Gtk::TextBuffer::create();
  Gtk::Label* long_ = makeCharacterCounter(buffer, 2000);
  column->pack_start(*entry, Gtk::PACK_SHRINK);
  column->pack_start(*counter, Gtk::PACK_SHRINK);
  column->pack_start(*long_, Gtk::PACK_SHRINK);
  auto window = test::showInWindow(*column, 300, 200);

  EXPECT_EQ(counter->get_text(), "\u06f3/\u06f1\u06f6");  // 3/16
  EXPECT_EQ(long_->get_text(), "\u06f0/\u06f2\u06f0\u06f0\u06f0") << "no grouping";  // 0/2000
  entry->set_text("abcd");
  EXPECT_EQ(counter->get_text(), "\u06f4/\u06f1\u06f6");

  scope.setLocale("en");
  EXPECT_EQ(counter->get_text(), "4/16");
  EXPECT_EQ(long_->get_text(), "0/2000");
  scope.setLocale("ar");  // Arabic keeps Western digits
  EXPECT_EQ(counter->get_text(), "4/16");
}

}  // namespace
}  // namespace corvanta::widgets
