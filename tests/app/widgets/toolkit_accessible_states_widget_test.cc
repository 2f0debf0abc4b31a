// An accessible that outlives its widget (a screen reader's bridge holds what it handed out for some
// seconds) answers a state set saying "defunct", whichever of the toolkit's classes it is, and
// whether that class was first used before or after the program set this up; the set-up waits for
// a reader or the first frame.

#include <gtest/gtest.h>
#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/widgets/accessibility.h"
#include "app/widgets/toolkit_accessibles.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/critical_watch.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

// A button that keeps its own on/off state, as the program's toggles make their accessible.
class ModeButton : public Gtk::Button {
 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] { return createToggleAccessible(*this, [] { return true; }); });
  }

 private:
  OwnedAccessible accessible_;
};

struct Case {
  const char* what;
  std::function<Gtk::Widget*()> make;
};

// What `accessible` answers now: "(none)" for no state set, else whether it says "defunct".
std::string statesOf(AtkObject* accessible) {
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  if (!states) return "(none)";
  const bool defunct = atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
  g_object_unref(states);
  return defunct ? "defunct" : "not defunct";
}

TEST(ToolkitAccessibleStatesTest, AnAccessibleWhoseWidgetIsGoneSaysDefunct) {
  const std::vector<Case> cases = {
      {"label", [] { return Gtk::make_managed<Gtk::Label>("Language"); }},
      {"button", [] { return Gtk::make_managed<Gtk::Button>("Back"); }},
      {"toggle button", [] { return Gtk::make_managed<Gtk::ToggleButton>("Tracks"); }},
      {"check button", [] { return Gtk::make_managed<Gtk::CheckButton>("Pure black"); }},
      {"link button", [] { return Gtk::make_managed<Gtk::LinkButton>("https://example.invalid", "Terms"); }},
      {"menu button", [] { return Gtk::make_managed<Gtk::MenuButton>(); }},
      {"text field", [] { return Gtk::make_managed<Gtk::Entry>(); }},
      {"search field", [] { return Gtk::make_managed<Gtk::SearchEntry>(); }},
      {"spin button", [] { return Gtk::make_managed<Gtk::SpinButton>(); }},
      {"expander", [] { return Gtk::make_managed<Gtk::Expander>("More"); }},
      {"box", [] { return Gtk::make_managed<Gtk::Box>(); }},
      {"the program's toggle", [] { return Gtk::make_managed<ModeButton>(); }},
  };
  // Half the classes are first used before the set-up, as the toolkit's own parts may be.
  Gtk::Box early;
  for (std::size_t i = 0; i < cases.size(); i += 2)
    early.pack_start(*cases[i].make(), false, false);
  for (Gtk::Widget* widget : early.get_children()) widget->get_accessible();
  answerDefunctWhenWidgetIsGone();

  Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 0);
  std::vector<AtkObject*> held;
  for (const Case& c : cases) {
    Gtk::Widget* widget = c.make();
    page.pack_start(*widget, false, false);
    held.push_back(ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget->gobj()))));
  }
  auto window = test::showInWindow(page, 400, 600);
  test::settle();
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(statesOf(held[i]), "not defunct") << cases[i].what;

  // The page goes, as a closed page does, while a reader's bridge still holds its accessibles.
  for (Gtk::Widget* widget : page.get_children()) gtk_widget_destroy(widget->gobj());
  test::settle();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(statesOf(held[i]), "defunct") << cases[i].what;
    g_object_unref(held[i]);
  }

  // A popover menu that was open goes, as a row's menu does once its choice is made.
  Gtk::Button anchor("More actions");
  page.pack_start(anchor, false, false);
  anchor.show();
  auto* menu = new Gtk::PopoverMenu();
  menu->set_relative_to(anchor);
  menu->popup();
  test::settle();
  AtkObject* menuAccessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(GTK_WIDGET(menu->gobj()))));
  EXPECT_EQ(statesOf(menuAccessible), "not defunct");
  delete menu;
  test::settle();
  {
    test::CriticalWatch watch;
    EXPECT_EQ(statesOf(menuAccessible), "defunct");
    EXPECT_TRUE(watch.messages().empty()) << watch.text();
  }
  g_object_unref(menuAccessible);

  // A window goes too (a dialog's, a menu's).
  auto* dialog = new Gtk::Window();
  dialog->show();
  AtkObject* dialogAccessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(GTK_WIDGET(dialog->gobj()))));
  delete dialog;
  EXPECT_EQ(statesOf(dialogAccessible), "defunct");
  g_object_unref(dialogAccessible);
}

// Every type under `type` that can be made, `type` included.
void concreteTypes(GType type, std::vector<GType>& out) {
  if (G_TYPE_IS_INSTANTIATABLE(type) && !G_TYPE_IS_ABSTRACT(type)) out.push_back(type);
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) concreteTypes(children[i], out);
  g_free(children);
}

// Not one class left out: an accessible of every class registered by then (each of the toolkit's,
// the program's own too) that has no widget says "defunct" when asked for its states, without a
// critical.
TEST(ToolkitAccessibleStatesTest, EveryAccessibleClassSaysDefunctWithoutItsWidget) {
  patchToolkitAccessibles();
  // Each widget class of the toolkit's names its accessible class as it is made: here all of them,
  // after the set-up, as the program makes them when it first shows one.
  gtk_test_register_all_types();
  std::vector<GType> widgets;
  concreteTypes(GTK_TYPE_WIDGET, widgets);
  for (GType type : widgets) g_type_class_unref(g_type_class_ref(type));
  std::vector<GType> accessibles;
  concreteTypes(GTK_TYPE_ACCESSIBLE, accessibles);
  EXPECT_GT(accessibles.size(), 40u);  // the toolkit's own are some fifty
  for (GType type : accessibles) {
    SCOPED_TRACE(g_type_name(type));
    auto* accessible = ATK_OBJECT(g_object_new(type, nullptr));
    test::CriticalWatch watch;
    EXPECT_EQ(statesOf(accessible), "defunct");
    EXPECT_TRUE(watch.messages().empty()) << watch.text();
    g_object_unref(accessible);
  }
}

// A class registered after the set-up, even one whose own answer reads its widget before asking
// its parent's (and so answers nothing once the widget is gone), says "defunct" without its widget
// as the others do, once an accessible of it has been set up for a widget, as a reader finds them.
AtkObjectClass* lateParent = nullptr;
GType lateAccessibleType(const char* name, bool ownAnswer) {
  if (const GType made = g_type_from_name(name)) return made;
  GTypeQuery query;
  g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &query);
  return g_type_register_static_simple(
      GTK_TYPE_WIDGET_ACCESSIBLE, name, static_cast<guint>(query.class_size),
      ownAnswer ? +[](gpointer klass, gpointer) {
        lateParent = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
        ATK_OBJECT_CLASS(klass)->ref_state_set = [](AtkObject* accessible) -> AtkStateSet* {
          if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) return nullptr;
          return lateParent->ref_state_set(accessible);
        };
      }
                : +[](gpointer, gpointer) {},
      static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
}

TEST(ToolkitAccessibleStatesTest, AClassMadeLaterSaysDefunctWithoutItsWidget) {
  patchToolkitAccessibles();
  for (const auto& [name, ownAnswer] : {std::tuple{"CorvantaTestLateOwnAnswer", true},
                                        std::tuple{"CorvantaTestLateParentsAnswer", false}}) {
    SCOPED_TRACE(name);
    GtkWidget* widget = g_object_ref_sink(gtk_label_new("Language"));
    auto* accessible = ATK_OBJECT(g_object_new(lateAccessibleType(name, ownAnswer), "widget", widget, nullptr));
    atk_object_initialize(accessible, widget);
    EXPECT_EQ(statesOf(accessible), "not defunct");
    gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    EXPECT_EQ(statesOf(accessible), "defunct");
    g_object_unref(accessible);
  }
}

// What a reader does first that the set-up waits on, tried in a process where nothing has set it up
// yet: the set-up is made then, not before, and never makes every class of the toolkit's.
struct ReaderStep {
  const char* what;
  std::function<void()> take;
};

std::string setUpWhen(const ReaderStep& step) {
  std::string failures;
  const auto check = [&failures](bool held, const std::string& what) {
    if (!held) failures += what + "\n";
  };
  patchToolkitAccessiblesWhenNeeded();
  check(!toolkitAccessiblesPatched(), "set up before it was needed");
  GtkWidget* label = g_object_ref_sink(gtk_label_new("Language"));
  AtkObject* held = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(label)));
  step.take();
  check(toolkitAccessiblesPatched(), "not set up");
  // Widget classes the program never used stay unmade.
  check(g_type_class_peek(GTK_TYPE_ASSISTANT) == nullptr, "every widget class was made");
  gtk_widget_destroy(label);
  g_object_unref(label);
  check(statesOf(held) == "defunct", "an accessible made before the set-up says " + statesOf(held));
  g_object_unref(held);
  return failures;
}

gboolean ignoreEvent(GSignalInvocationHint*, guint, const GValue*, gpointer) { return TRUE; }
gint ignoreKey(AtkKeyEventStruct*, gpointer) { return FALSE; }

TEST(ToolkitAccessibleStatesTest, SetUpWhenAReaderFirstNeedsItOrAfterTheFirstFrame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<ReaderStep> steps = {
      {"a reader listens to the program's events",
       [] { atk_remove_global_event_listener(atk_add_global_event_listener(ignoreEvent, "Gtk:AtkObject:state-change")); }},
      {"a reader listens to keys", [] { atk_remove_key_event_listener(atk_add_key_event_listener(ignoreKey, nullptr)); }},
      {"a reader asks for the program's root", [] { atk_get_root(); }},
      {"the first frame is drawn, with no reader",
       [] {
         Gtk::Window window;
         Gtk::Button button("Play");
         window.add(button);
         window.show_all();
         test::runUntil([] { return toolkitAccessiblesPatched(); });
       }},
  };
  for (const ReaderStep& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EXIT(
        {
          const std::string failures = setUpWhen(step);
          std::fputs(failures.c_str(), stderr);
          std::fflush(stderr);
          _exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace corvanta::widgets
