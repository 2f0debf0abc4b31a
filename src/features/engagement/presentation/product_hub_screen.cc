/*
 * Lays out the product hub, a page of rows for feedback, requests, roadmap and release history,
 * plus the card that opens it from elsewhere. Rows are created without text, and the language
 * callback fills them in, both at the start and on later changes. That callback also watches the
 * official places for the current locale, and renderCommunity() adds or removes the community
 * section to match. Sheets and targets opened from the page run in its own tasks_, whereas the
 * card uses the host's scope.
 */
#include "features/engagement/presentation/product_hub_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/widget_life.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/presentation/community_links.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/product_target.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

ProductHubScreen::ProductHubScreen(FeedbackSheetHost host) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host) {
  set_name("product-hub-screen");
  // Counted once for each screen built, not each time the page comes back into view.
  countEvent(host_.container, "product_hub_opened");
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* bin = Gtk::make_managed<widgets::MaxWidthBin>(560);
  bin->set_halign(Gtk::ALIGN_CENTER);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column_->set_margin_start(16);
  column_->set_margin_end(16);
  column_->set_margin_top(12);
  column_->set_margin_bottom(24);
  auto* intro = widgets::noteLabel();
  intro->set_name("product-hub-intro");
  column_->pack_start(*intro, Gtk::PACK_SHRINK);

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->get_style_context()->add_class("card");
  // Captures by reference because it is used only within this constructor; the tap handlers
  // outlive it, so they capture `this` instead. The returned pointer is kept so that the language
  // callback can set the row's texts.
  auto row = [&](const char* name, const char* icon, std::function<void()> tap) {
    auto* r = Gtk::make_managed<widgets::SettingsRow>(icon, false);
    r->set_name(name);
    r->signal_clicked().connect(std::move(tap));
    card->pack_start(*r, Gtk::PACK_SHRINK);
    return r;
  };
  feedback_ = row("product-hub-feedback", "corvanta-send-symbolic", [this] {
    async::spawn(tasks_, showFeedbackSheet(*this, host_, "product_hub"));
  });
  requests_ = row("product-hub-requests", "view-list-symbolic", [this] { open(ProductTarget::request); });
  roadmap_ = row("product-hub-roadmap", "mark-location-symbolic", [this] { open(ProductTarget::roadmap); });
  history_ = row("product-hub-history", "document-open-recent-symbolic", [this] { open(ProductTarget::releaseNote); });
  column_->pack_start(*card, Gtk::PACK_SHRINK);

  bin->add(*column_);
  scroller->add(*bin);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  // The title and the intro are captured as plain pointers, which works because both are children
  // of this screen.
  widgets::onLocalizationChanged(*this, [this, title, intro](const l10n::AppLocalizations& t) {
    title->set_text(t.productHub());
    intro->set_text(t.productHubIntro());
    feedback_->setTexts(t.sendFeedback(), t.sendFeedbackSubtitle());
    requests_->setTexts(t.myRequests(), t.myRequestsSubtitle());
    roadmap_->setTexts(t.productRoadmap(), t.productRoadmapSubtitle());
    history_->setTexts(t.releaseHistory(), t.releaseHistorySubtitle());
    // The places are requested per locale, so a new language needs a new watch: going from "en" to
    // "de" replaces places_, while a repeat with "en" keeps it. On the first run placesLocale_ is
    // empty, which differs from any name, so the watch starts then.
    if (placesLocale_ != t.localeName()) {
      placesLocale_ = t.localeName();
      places_ = host_.container.listen(directory::officialPlacesProvider(*placesLocale_),
                                       [this](const auto&) { renderCommunity(); });
    }
    // Called even when the locale is unchanged, since the heading needs its text set and the
    // places may already be known before the watch reports anything.
    renderCommunity();
  });
  show_all();
  // The places' watch ends with the widget's children, before the last reference goes.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<ProductHubScreen*>(self)->places_.cancel();
                   }),
                   this);
}

// Runs after the destroy handler has already cancelled, so cancel() has to accept a second call.
ProductHubScreen::~ProductHubScreen() { places_.cancel(); }

void ProductHubScreen::open(ProductTarget target) {
  async::spawn(tasks_, openTarget(*this, host_, target));
}

// Compares what should be shown with what is there. If both agree, just the heading is translated
// again and the links widget is left alone; otherwise the section is removed or built. community_
// being null is the record that no section exists.
void ProductHubScreen::renderCommunity() {
  const bool shown = directory::hasOfficialPlaces(*this, host_.container);
  if (shown == (community_ != nullptr)) {
    if (communityHeading_) communityHeading_->set_text(widgets::localizationsFor(*this).communitySettings());
    return;
  }
  if (!shown) {
    // The heading lives inside the section and goes with it, so both pointers are cleared
    // together; a stale heading pointer would be written to at the next language change.
    widgets::discardChild(*column_, *community_);
    community_ = nullptr;
    communityHeading_ = nullptr;
    return;
  }
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  section->set_name("product-hub-community");
  auto* heading = Gtk::make_managed<Gtk::Label>(widgets::localizationsFor(*this).communitySettings());
  heading->set_xalign(0);
  theme::applyTextStyle(*heading, theme::TextRole::titleSmall);
  widgets::setAccessibleRole(*heading, ATK_ROLE_HEADING);
  section->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->get_style_context()->add_class("card");
  card->pack_start(*Gtk::make_managed<directory::CommunityLinks>(host_.container), Gtk::PACK_SHRINK);
  section->pack_start(*card, Gtk::PACK_SHRINK);
  // The screen's own show_all() may have run long before the places arrive, so a section added
  // later has to show itself.
  section->show_all();
  // Packed last, which puts the section below the card of rows however late it appears.
  column_->pack_start(*section, Gtk::PACK_SHRINK);
  community_ = section;
  communityHeading_ = heading;
}

// The whole card is one row, and its click opens the hub through the same openTarget() the hub's
// own rows use, with options that ask for the root navigator.
IdeasDoorCard::IdeasDoorCard(FeedbackSheetHost host) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host) {
  set_name("ideas-door-card");
  get_style_context()->add_class("card");
  get_style_context()->add_class("radius-16");
  auto* row = Gtk::make_managed<widgets::SettingsRow>("help-faq-symbolic", false);
  row->set_name("ideas-door-row");
  row_ = row;
  // The lightbulb in the accent colour.
  if (auto* line = dynamic_cast<Gtk::Box*>(row->get_child()); line && !line->get_children().empty())
    line->get_children().front()->get_style_context()->add_class("fg-accent");
  pack_start(*row, Gtk::PACK_SHRINK);
  widgets::onLocalizationChanged(*this, [row](const l10n::AppLocalizations& t) {
    row->setTexts(t.productHub(), t.homeIdeasDoorSubtitle());
  });
  // The hub covers the whole shell; the card's own scope would end with Home's page.
  row->signal_clicked().connect([this] {
    ProductTargetOptions options;
    options.rootNavigator = true;
    async::spawn(host_.tasks, openTarget(*this, host_, ProductTarget::productHub, std::move(options)));
  });
  show_all();
}

}  // namespace corvanta::engagement
