/*
 * Builds the modal yes/no question and the error-coloured button style it can use. askToConfirm
 * finds an overlay host, lays out title and body through dialogColumn, adds the two buttons,
 * pushes the result as a modal route and turns the value the route closes with into one bool.
 * applyDangerStyle hangs a small style sheet on a button, and refreshDanger rewrites that sheet
 * whenever a style update brings other colours.
 */
#include "app/widgets/confirm_dialog.h"

#include <gtkmm.h>

#include <memory>

#include "app/domain/theme/argb.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/overlay_host.h"

namespace corvanta::widgets {
namespace {

// The key under which the button's object data holds its DangerSheet; applyDangerStyle stores
// under it and refreshDanger looks it up.
const char* const kDangerKey = "corvanta-danger-style";

// The button's own style sheet in the error colours of the theme in force; rewritten only when
// those colours change, so reloading it does not loop through style-updated.
struct DangerSheet {
  Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
  DangerStyle style;
  // The CSS last handed to the provider, compared as text to tell whether a reload is needed.
  std::string loaded;
};

std::string dangerCss(const theme::CorvantaTheme& t, DangerStyle style) {
  const std::string error = theme::cssColor(t.scheme.error);
  const std::string onError = theme::cssColor(t.scheme.onError);
  switch (style) {
    case DangerStyle::filled:
      return "button { background-color: " + error + "; color: " + onError + "; }\n" +
             "button:disabled { background-color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.12)) +
             "; color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) + "; }\n";
    case DangerStyle::outlined:
      return "button { color: " + error + "; border: 1px solid " + error + "; }\n" +
             "button:disabled { color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) +
             "; border-color: " + theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.12)) + "; }\n";
    case DangerStyle::text:
      return "button { color: " + error + "; }\n" + "button:disabled { color: " +
             theme::cssColor(theme::withAlpha(t.scheme.onSurface, 0.38)) + "; }\n";
  }
  return {};
}

// Does nothing while the button has no sheet or no theme is found for it; the next style-updated
// tries again.
void refreshDanger(Gtk::Button& button) {
  auto* sheet = static_cast<DangerSheet*>(button.get_data(kDangerKey));
  const theme::CorvantaTheme* t = theme::themeFor(button);
  if (!sheet || !t) return;
  std::string css = dangerCss(*t, sheet->style);
  if (css == sheet->loaded) return;
  // Recorded before loading, because the load can itself set off style-updated: the nested call
  // then finds equal text and returns.
  sheet->loaded = css;
  try {
    sheet->provider->load_from_data(css);
  } catch (const Glib::Error&) {
  }
}

}  // namespace

void applyDangerStyle(Gtk::Button& button, DangerStyle style) {
  auto* sheet = new DangerSheet{};
  sheet->style = style;
  // The button owns the sheet from here, and the callback deletes it when the data is dropped.
  // This has to come before refreshDanger, which finds the sheet only through the key.
  button.set_data(kDangerKey, sheet, [](void* p) { delete static_cast<DangerSheet*>(p); });
  // One step above application priority, so these colours win over application-level rules for the
  // same button. A provider added to a widget's own context styles that widget alone.
  button.get_style_context()->add_provider(sheet->provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  button.get_style_context()->add_class(style == DangerStyle::filled     ? "filled"
                                        : style == DangerStyle::outlined ? "outlined"
                                                                         : "text");
  refreshDanger(button);
  button.signal_style_updated().connect([&button] { refreshDanger(button); });
}

// Returns the column without a bottom margin, so the caller's last row has to bring it, as the
// actions row in askToConfirm does. An empty body adds no label.
Gtk::Box* dialogColumn(const std::string& titleText, const std::string& bodyText, const std::string& name) {
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name(name);
  dialog->set_size_request(300, -1);
  setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  setAccessibleName(*dialog, titleText);
  auto* title = Gtk::make_managed<Gtk::Label>(titleText);
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_max_width_chars(40);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  dialog->pack_start(*title, Gtk::PACK_SHRINK);
  if (!bodyText.empty()) {
    auto* body = Gtk::make_managed<Gtk::Label>(bodyText);
    body->set_xalign(0);
    body->set_line_wrap(true);
    body->set_max_width_chars(40);
    body->set_margin_start(24);
    body->set_margin_end(24);
    theme::applyTextStyle(*body, theme::TextRole::bodyMedium);
    body->get_style_context()->add_class("fg-textSecondary");
    dialog->pack_start(*body, Gtk::PACK_SHRINK);
  }
  return dialog;
}

std::shared_ptr<ModalRoute> askToConfirm(Gtk::Widget& context, const ConfirmQuestion& question,
                                         std::function<void(bool)> answer) {
  OverlayHost* host = question.host ? question.host : OverlayHost::of(context);
  // Without a host nothing is built and `answer` is never called; the null return is the only sign
  // of it.
  if (!host) return nullptr;
  auto* dialog =
      dialogColumn(question.title, question.body, question.name.empty() ? std::string("confirm-dialog") : question.name);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* no = Gtk::make_managed<Gtk::Button>(question.noLabel);
  no->set_name("confirm-no");
  no->get_style_context()->add_class("text");
  auto* yes = Gtk::make_managed<Gtk::Button>(question.yesLabel);
  yes->set_name("confirm-yes");
  if (question.yesInErrorColours) {
    applyDangerStyle(*yes, DangerStyle::filled);
  } else {
    yes->get_style_context()->add_class("filled");
  }
  actions->pack_start(*no, Gtk::PACK_SHRINK);
  actions->pack_start(*yes, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  // The handlers hold the route weakly, so the buttons do not prolong its life, and a click after
  // it has gone does nothing.
  std::weak_ptr<ModalRoute> weak = route;
  no->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  yes->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  route->onClosed([answer = std::move(answer)](const std::any& result) {
    // Only a bool of true counts as yes. A route closed with no value, or one of another type,
    // makes the cast give null, so `answer` gets false, just as for the no button.
    const bool* said = std::any_cast<bool>(&result);
    answer(said && *said);
  });
  // Return on a freshly opened question must not do what cannot be undone: a question in the
  // error colours starts on its no.
  if (question.yesInErrorColours) {
    no->grab_focus();
  } else {
    yes->grab_focus();
  }
  return route;
}

}  // namespace corvanta::widgets
