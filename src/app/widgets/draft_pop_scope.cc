/*
 * Holds a page open while it has a draft worth asking about. A scope reads the draft through a
 * function its constructors make from a buffer or an entry, and registers itself as a guard on the
 * page around it. backAttempt only decides; onBlocked opens the dialog, whose result comes back
 * through answer, the step that pops the page.
 */
#include "app/widgets/draft_pop_scope.h"

#include <gtkmm.h>

#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/text_lookup.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

namespace {

bool isBlank(const std::string& text) {
  // Unicode white space too: a draft of only spaces of any kind is no draft.
  Glib::ustring u(text);
  for (gunichar c : u)
    if (!g_unichar_isspace(c)) return false;
  // Empty text skips the loop and counts as blank too.
  return true;
}

}  // namespace

std::shared_ptr<ModalRoute> askToDiscardDraft(Gtk::Widget& context, std::function<void(bool)> answer,
                                              const TextLookup* texts) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  const l10n::AppLocalizations& language = localizationsFor(context);
  auto* dialog = dialogColumn(texts ? texts->text("feedbackDiscardTitle") : language.feedbackDiscardTitle(), {},
                              "draft-discard-dialog");
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* keep = Gtk::make_managed<Gtk::Button>(texts ? texts->text("feedbackKeepWriting") : language.feedbackKeepWriting());
  keep->set_name("draft-keep-writing");
  auto* discard = Gtk::make_managed<Gtk::Button>(texts ? texts->text("feedbackDiscard") : language.feedbackDiscard());
  discard->set_name("draft-discard");
  keep->get_style_context()->add_class("text");
  discard->get_style_context()->add_class("text");
  actions->pack_start(*keep, Gtk::PACK_SHRINK);
  actions->pack_start(*discard, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  // The handlers hold the route weakly, so the buttons do not keep it alive, and a click after it
  // is gone does nothing.
  std::weak_ptr<ModalRoute> weak = route;
  keep->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  discard->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  route->onClosed([answer = std::move(answer)](const std::any& result) {
    // A result that holds no bool gives null here, so only an explicit true discards.
    const bool* yes = std::any_cast<bool>(&result);
    answer(yes && *yes);
  });
  // The safe answer takes Enter: throwing a draft away takes a deliberate choice.
  keep->grab_focus();
  return route;
}

DraftPopScope::DraftPopScope(std::function<std::string()> text, Gtk::Widget& child, const TextLookup* texts)
    : text_(std::move(text)), texts_(texts) {
  add(child);
  child.show();
  // A new scope has no parent, so the page can be found only once it is placed in a hierarchy.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
}

DraftPopScope::DraftPopScope(Glib::RefPtr<Gtk::TextBuffer> draft, Gtk::Widget& child, const TextLookup* texts)
    : DraftPopScope([draft] { return std::string(draft->get_text()); }, child, texts) {}

// Captures the entry's present buffer, not the entry: a buffer set on the entry later is not read.
DraftPopScope::DraftPopScope(Gtk::Entry& draft, Gtk::Widget& child, const TextLookup* texts)
    : DraftPopScope([buffer = draft.get_buffer()] { return std::string(buffer->get_text()); }, child, texts) {}

DraftPopScope::~DraftPopScope() { *alive_ = false; }

void DraftPopScope::attach() {
  Navigator* nav = Navigator::of(*this);
  if (!nav) return;
  if (Gtk::Widget* page = nav->pageOf(*this)) nav->addGuard(*page, *this);
}

PopDisposition DraftPopScope::backAttempt() {
  // Comes before the look at the text, so even an empty draft is held while busy.
  if (busy_) return PopDisposition::block;
  const std::string text = text_();
  // The prefilled text is compared exactly: with "Hi" put there, "Hi" passes and "Hi " blocks.
  if (isBlank(text) || (!prefilled_.empty() && text == prefilled_)) return PopDisposition::allow;
  return PopDisposition::block;
}

void DraftPopScope::onBlocked() {
  if (busy_ || questionShowing_) return;
  // Expires with this scope, so an answer that comes after its destruction is dropped before
  // `this` is used.
  std::weak_ptr<bool> alive = alive_;
  auto route = askToDiscardDraft(
      *this,
      [this, alive](bool discard) {
        if (alive.lock()) answer(discard);
      },
      texts_);
  // Without a host no answer will come, so the flag stays false and the next attempt can ask.
  questionShowing_ = route != nullptr;
}

void DraftPopScope::answer(bool discard) {
  questionShowing_ = false;
  if (!discard) return;
  Navigator* nav = Navigator::of(*this);
  if (!nav) return;
  Gtk::Widget* page = nav->pageOf(*this);
  // Another page may be current by the time the answer comes, and pop would then act on that one.
  if (page && nav->isCurrent(*page)) nav->pop();
}

}  // namespace corvanta::widgets
