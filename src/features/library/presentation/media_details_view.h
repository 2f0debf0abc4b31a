#pragma once

// The details entry of the media actions sheet (caption, file facts, dates) and the dialog that
// overrides an item's title and artist.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/library/application/media_details.h"

namespace Gtk {
class Image;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::library {

// The collapsed "details" entry, a row of the media actions sheet like its others (an icon, the
// title, a chevron at the end) that opens the details under it; build it only when
// hasMediaDetails holds.
class MediaDetailsSection : public Gtk::Box {
 public:
  MediaDetailsSection(const MediaItem& item, const l10n::AppLocalizations& texts);

  bool get_expanded() const { return open_; }
  void set_expanded(bool open);

  // The caption, or null without one.
  Gtk::Label* caption() const { return caption_; }
  bool captionExpanded() const { return expanded_; }
  void toggleCaption();

 private:
  bool open_ = false;
  Gtk::Widget* body_ = nullptr;
  Gtk::Image* chevron_ = nullptr;
  Gtk::Label* caption_ = nullptr;
  std::string captionText_;
  bool expanded_ = false;
};

// The section for `item`, or null when it has nothing to show.
MediaDetailsSection* makeMediaDetailsSection(const MediaItem& item, const l10n::AppLocalizations& texts);

// Asks for a new title and artist; `done` gets the result, or none when cancelled or dismissed.
// Nothing is called when the host goes first.
std::shared_ptr<widgets::ModalRoute> showEditDetailsDialog(Gtk::Widget& context, const MediaItem& item,
                                                           std::function<void(std::optional<EditedMediaDetails>)> done);

}  // namespace corvanta::library
