#pragma once

// The smaller blocks of Home's shelves: the header, the error row, the note of an empty shelf and
// the pulsing placeholders of loading shelves.

#include <gtkmm/box.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "features/home/domain/shelf_grammar.h"

namespace Gtk {
class Button;
class Image;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

// The title (a heading) with the new-item badge when the count is above 0 and a chevron when the
// shelf opens a full list; the play button at the end when the shelf can be played.
class ShelfHeader : public Gtk::Box {
 public:
  ShelfHeader(std::string title, std::int64_t newCount, std::function<void()> onOpen = nullptr,
              std::function<void()> onPlay = nullptr);

  Gtk::Label& title() { return *title_; }
  Gtk::Label* badge() { return badge_; }
  Gtk::Button* openButton() { return open_; }
  Gtk::Button* playButton() { return play_; }
  // The line shown under the header, read after the header's name.
  void setSecondLine(const std::string& text);

 private:
  void applyTexts();

  std::string titleText_;
  std::int64_t newCount_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* badge_ = nullptr;
  Gtk::Button* open_ = nullptr;
  Gtk::Button* play_ = nullptr;
};

// A failed shelf: a crossed-out cloud and "chatsUnavailable" for a network failure, else an error
// icon and the library's text for the error; "Try again" retries.
class ShelfErrorRow : public Gtk::Box {
 public:
  ShelfErrorRow(state::ProviderContainer& container, std::exception_ptr error, std::function<void()> retry);

  bool networkFailure() const { return network_; }
  Gtk::Label& message() { return *message_; }
  Gtk::Button& retryButton() { return *retry_; }

 private:
  void applyTexts();

  state::ProviderContainer& container_;
  std::exception_ptr error_;
  bool network_;
  Gtk::Image* icon_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* retry_ = nullptr;
};

// The error row on its own, in place of all shelves when the layout could not be loaded.
class ShelfLoadFailure : public Gtk::Box {
 public:
  ShelfLoadFailure(state::ProviderContainer& container, std::exception_ptr error, std::function<void()> retry);
  ShelfErrorRow& row() { return *row_; }

 private:
  ShelfErrorRow* row_ = nullptr;
};

// A shelf's empty state: its text in the medium body style and the secondary colour.
class ShelfNote : public Gtk::Box {
 public:
  explicit ShelfNote(const std::string& text);
  Gtk::Label& label() { return *label_; }

 private:
  Gtk::Label* label_ = nullptr;
};

// The note of an empty shelf: `chatsUnavailable` offline, else `shelfEmptyForNow`, in the language of
// the page it is placed on.
ShelfNote* emptyShelfNote(bool offline);

// A loading row of `grammar`: 4 placeholder tiles with a caption bar each, announced as loading.
class ShelfTilesSkeleton : public Gtk::Box {
 public:
  explicit ShelfTilesSkeleton(ShelfGrammar grammar);
  ShelfGrammar grammar() const { return grammar_; }

 private:
  ShelfGrammar grammar_;
};

// One loading shelf: a header bar over a row of square placeholder tiles.
class ShelfSkeleton : public Gtk::Box {
 public:
  ShelfSkeleton();
};

// Three loading list rows (the recent plays list), announced as loading.
class RowsSkeleton : public Gtk::Box {
 public:
  RowsSkeleton();
  // The height of each row: 56 (dense media rows) or 64, at least the text's 36 + 12.
  static int rowHeight(bool dense, double textScale);

 private:
  void applyDensity(bool dense);
};

// Sets the height of a row of `grammar` on `widget`, following the user's text scale.
void followShelfRowHeight(Gtk::Widget& widget, ShelfGrammar grammar);

}  // namespace corvanta::home
