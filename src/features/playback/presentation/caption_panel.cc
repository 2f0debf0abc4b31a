/*
 * Shows a caption as a column of rows with a heading above and hashtag labels below. The caption
 * is parsed into a timeline whose lines become the rows in the same order, so an index from the
 * timeline is also a row index. An update with changed content rebuilds everything, and one with
 * only a new position or callback moves the highlight. A tap travels from the row through a stored
 * callback to the panel's current onSeek.
 */
#include "features/playback/presentation/caption_panel.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "core/localization/text_direction.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/playback_time_text.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// Empty text counts as blank too, since the search then finds nothing. Only ASCII white space is
// considered.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

}  // namespace

// ---- CaptionRow ----

CaptionRow::CaptionRow(const CaptionLine& line, bool tappable, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), timed_(line.time.has_value()), tappable_(tappable), onTap_(std::move(onTap)) {
  set_name(timed_ ? "caption-row-timed" : "caption-row");
  text_ = Gtk::make_managed<Gtk::Label>();
  // The caption is shown literally, so "<" and "&" in it are not read as markup.
  text_->set_use_markup(false);
  text_->set_text(line.text);
  text_->set_line_wrap(true);
  text_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_->set_xalign(0);
  // The line takes the direction of its own text.
  text_->set_direction(localization::detectTextDirection(line.text) == localization::TextDirection::rtl
                           ? Gtk::TEXT_DIR_RTL
                           : Gtk::TEXT_DIR_LTR);
  theme::applyTextStyle(*text_, theme::TextRole::bodyMedium);
  // An untimed row ends here: it has no time label and no button, which is why setCurrent() tests
  // time_.
  if (!timed_) {
    set_margin_top(2);
    set_margin_bottom(2);
    pack_start(*text_, true, true);
    return;
  }
  set_margin_top(6);
  set_margin_bottom(6);
  time_ = Gtk::make_managed<Gtk::Label>();
  time_->set_direction(Gtk::TEXT_DIR_LTR);
  time_->set_xalign(0);
  time_->set_size_request(64, -1);
  time_->get_style_context()->add_class("tabular");
  theme::applyTextStyle(*time_, theme::TextRole::labelMedium);
  // Copied, because the callback below runs again at a change of language, when the line passed in
  // may be gone.
  const std::chrono::microseconds at = *line.time;
  widgets::onLocalizationChanged(*time_, [this, at](const l10n::AppLocalizations& texts) {
    time_->set_text(playbackTimeText(at, texts.localeName()));
  });
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->pack_start(*time_, false, false);
  row->pack_start(*text_, true, true);
  if (tappable_) {
    // The whole row is the tap target, with rounded corners.
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_style_context()->add_class("caption-line");
    button->add(*row);
    button->signal_clicked().connect([this] { tap(); });
    pack_start(*button, true, true);
  } else {
    pack_start(*row, true, true);
  }
}

void CaptionRow::tap() {
  // The flag is tested as well, so a row built as not tappable ignores the call even if it was
  // given a callback.
  if (tappable_ && onTap_) onTap_();
}

void CaptionRow::setCurrent(bool current) {
  // current_ starts unset, so the first call paints the row even when it passes false. Later calls
  // with the same value cost nothing.
  if (current_ == current) return;
  current_ = current;
  const auto& tokens = theme::tokensFor(*this);
  Pango::AttrList attributes = text_->get_attributes();
  auto weight = Pango::Attribute::create_attr_weight(current ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
  // Replaces the weight and keeps the other attributes the text style has set.
  attributes.change(weight);
  text_->set_attributes(attributes);
  // A timed line that is not playing is secondary; an untimed line keeps the normal colour.
  if (timed_ && !current) {
    paintPlayerText(*text_, tokens.textSecondary);
  } else {
    paintPlayerText(*text_, tokens.textPrimary);
  }
  if (time_) paintPlayerText(*time_, tokens.textSecondary);
}

// ---- CaptionPanel ----

CaptionPanel::CaptionPanel(CaptionPanelInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), inputs_(std::move(inputs)) {
  set_name("caption-panel");
  heading_ = Gtk::make_managed<Gtk::Label>();
  heading_->set_xalign(0);
  theme::applyTextStyle(*heading_, theme::TextRole::titleSmall);
  lines_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  chipBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*heading_, false, false);
  pack_start(*lines_, false, false);
  pack_start(*chipBox_, false, false);
  set_margin_bottom(16);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    heading_->set_text(inputs_.isVideo ? texts.aboutThisVideo() : texts.aboutThisTrack());
  });
  rebuild();
  show_all();
}

bool CaptionPanel::shows(const std::string& caption) { return !blank(caption); }

void CaptionPanel::update(CaptionPanelInputs inputs) {
  // Compared before the new inputs are moved in. The position and onSeek are left out on purpose:
  // neither needs new rows.
  const bool same = inputs.caption == inputs_.caption && inputs.duration == inputs_.duration &&
                    inputs.hashtags == inputs_.hashtags && inputs.isVideo == inputs_.isVideo;
  inputs_ = std::move(inputs);
  if (!same) {
    // The heading depends on isVideo, and its localization callback runs for a language change,
    // not for this one.
    heading_->set_text(inputs_.isVideo ? widgets::localizationsFor(*this).aboutThisVideo()
                                       : widgets::localizationsFor(*this).aboutThisTrack());
    rebuild();
    // Newly made widgets start hidden.
    show_all();
    return;
  }
  highlight();
}

void CaptionPanel::rebuild() {
  ++builds_;
  for (auto* child : lines_->get_children()) delete child;
  for (auto* child : chipBox_->get_children()) delete child;
  // The rows were deleted with the box's children, so these pointers must go before anything reads
  // them.
  rows_.clear();
  current_.reset();
  timeline_ = CaptionTimeline::parse(inputs_.caption, inputs_.duration);
  const bool timedKind = timeline_->kind() != CaptionKind::text;
  for (const CaptionLine& line : timeline_->lines()) {
    // In a caption of the plain text kind even a line with a time does not seek.
    const bool tappable = timedKind && line.time.has_value();
    std::function<void()> onTap;
    if (tappable) {
      const std::chrono::microseconds at = *line.time;
      onTap = [this, at] {
        // onSeek is read at the tap, not when the row is built, so update() can replace it without
        // a rebuild.
        if (inputs_.onSeek) inputs_.onSeek(at);
      };
    }
    auto* row = Gtk::make_managed<CaptionRow>(line, tappable, std::move(onTap));
    lines_->pack_start(*row, false, false);
    rows_.push_back(row);
  }
  if (!inputs_.hashtags.empty()) {
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_can_focus(false);
    for (const std::string& tag : inputs_.hashtags) {
      // Shown only: a chip that does nothing when pressed.
      auto* chip = Gtk::make_managed<Gtk::Label>();
      chip->set_use_markup(false);
      // The two characters isolate the tag's direction, so a right-to-left tag does not move the
      // "#".
      chip->set_text("#\u2068" + tag + "\u2069");
      chip->get_style_context()->add_class("chip");
      flow->add(*chip);
    }
    // The flow box wraps each label in a child of its own, which would otherwise be a stop for the
    // keyboard.
    for (auto* child : flow->get_children()) child->set_can_focus(false);
    chipBox_->pack_start(*flow, false, false);
  }
  highlight();
}

void CaptionPanel::highlight() {
  current_ = timeline_->currentIndex(inputs_.position);
  // An unset current_ equals no index, so with no playing line every row is set to false. Rows
  // whose state is unchanged return at once.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setCurrent(current_ == i);
}

// Reads the labels back from the widgets, so the texts include the "#" and the isolating
// characters.
std::vector<std::string> CaptionPanel::chips() const {
  std::vector<std::string> out;
  for (auto* w : chipBox_->get_children())
    if (auto* flow = dynamic_cast<Gtk::FlowBox*>(w))
      for (auto* child : flow->get_children())
        if (auto* holder = dynamic_cast<Gtk::FlowBoxChild*>(child))
          if (auto* label = dynamic_cast<Gtk::Label*>(holder->get_child())) out.push_back(label->get_text());
  return out;
}

}  // namespace corvanta::playback
