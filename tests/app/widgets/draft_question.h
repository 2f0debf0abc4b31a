#pragma once

// The draft guard's question as a screen shows it: found under the window's root, in the page's
// language, with "Keep writing" focused so that Enter keeps the draft.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::test {

inline void expectDraftQuestionIn(Gtk::Widget& root, const std::string& locale) {
  Gtk::Widget* question = findByName(root, "draft-discard-dialog");
  ASSERT_NE(question, nullptr) << "no question";
  const auto texts = l10n::lookupAppLocalizations(locale);
  EXPECT_NE(findLabel(*question, texts->feedbackDiscardTitle()), nullptr) << firstLabelText(question);
  Gtk::Button* keep = findButton(*question, texts->feedbackKeepWriting());
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(keep->is_focus()) << "Enter would not keep the draft";
  EXPECT_NE(findButton(*question, texts->feedbackDiscard()), nullptr);
}

}  // namespace corvanta::test
