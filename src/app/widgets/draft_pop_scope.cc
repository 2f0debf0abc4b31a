#include "app/widgets/draft_pop_scope.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/text_lookup.h"

namespace corvanta::widgets {

namespace {

bool isBlank(const std::string& text) {
  // Unicode white space too: a draft of only spaces of any kind is no draft.
  Glib::ustring u(text);
  for (gunichar c : u)
    if (!g_unichar_isspace(c)) return false;
  return true;
}

}  // namespace

DraftPopScope::DraftPopScope(std::function<std::string()> text, Gtk::Widget& child, const TextLookup* texts)
    : text_(std::move(text)), texts_(texts ? *texts : builtInEnglishTexts()) {
  add(child);
  child.show();
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
}

DraftPopScope::DraftPopScope(Glib::RefPtr<Gtk::TextBuffer> draft, Gtk::Widget& child, const TextLookup* texts)
    : DraftPopScope([draft] { return std::string(draft->get_text()); }, child, texts) {}

DraftPopScope::DraftPopScope(Gtk::Entry& draft, Gtk::Widget& child, const TextLookup* texts)
    : DraftPopScope([buffer = draft.get_buffer()] { return std::string(buffer->get_text()); }, child, texts) {}

DraftPopScope::~DraftPopScope() { *alive_ = false; }

void DraftPopScope::attach() {
  Navigator* nav = Navigator::of(*this);
  if (!nav) return;
  if (Gtk::Widget* page = nav->pageOf(*this)) nav->addGuard(*page, *this);
}

PopDisposition DraftPopScope::backAttempt() {
  if (!busy_ && isBlank(text_())) return PopDisposition::allow;
  return PopDisposition::block;
}

void DraftPopScope::onBlocked() {
  if (busy_ || questionShowing_) return;
  OverlayHost* host = OverlayHost::of(*this);
  if (!host) return;
  questionShowing_ = true;

  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name("draft-discard-dialog");
  dialog->set_size_request(280, -1);
  auto* title = Gtk::make_managed<Gtk::Label>(texts_.text("feedbackDiscardTitle"));
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  dialog->pack_start(*title, Gtk::PACK_SHRINK);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* keep = Gtk::make_managed<Gtk::Button>(texts_.text("feedbackKeepWriting"));
  auto* discard = Gtk::make_managed<Gtk::Button>(texts_.text("feedbackDiscard"));
  keep->get_style_context()->add_class("text");
  discard->get_style_context()->add_class("text");
  actions->pack_start(*keep, Gtk::PACK_SHRINK);
  actions->pack_start(*discard, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  std::weak_ptr<ModalRoute> weak = route;
  keep->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  discard->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  std::weak_ptr<bool> alive = alive_;
  route->onClosed([this, alive](const std::any& result) {
    if (!alive.lock()) return;
    const bool* yes = std::any_cast<bool>(&result);
    answer(yes && *yes);
  });
}

void DraftPopScope::answer(bool discard) {
  questionShowing_ = false;
  if (!discard) return;
  Navigator* nav = Navigator::of(*this);
  if (!nav) return;
  Gtk::Widget* page = nav->pageOf(*this);
  if (page && nav->isCurrent(*page)) nav->pop();
}

}  // namespace corvanta::widgets
