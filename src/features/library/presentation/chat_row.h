#pragma once

// One chat of the chats list: its picture, title, facts line and scan state, with a play button
// and a button for the chat's actions. Rows are recycled by the list: `bind` sets everything the
// row shows. The list reports the gestures (activation opens, a long press, a secondary click or
// the Menu key asks for the actions) and calls `open` and `requestActions`.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/telegram_sources/domain/sync_summary.h"

namespace Gtk {
class Button;
class Label;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ChatAvatarImage;
class FocusRing;
}  // namespace corvanta::widgets
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

struct ChatRowInputs {
  telegram_sources::TelegramChatSummary chat{telegram_sources::TelegramChatSummary::Fields{}};
  std::string userId{};
  // The user's own chat (Saved Messages).
  bool ownChat = false;
  bool archived = false;
  std::function<void()> open{};
  std::function<void()> actions{};  // optional
  std::function<void()> play{};     // optional
};

class ChatRowText;

class ChatRow : public Gtk::Box {
 public:
  explicit ChatRow(state::ProviderContainer& container);

  void bind(ChatRowInputs inputs);
  // Drops the callbacks of the chat bound last.
  void unbind();

  void open();
  void requestActions();
  // Puts the keyboard on the row's first button, if it has one.
  void enterButtons();

  // Compact under 280 of width, or when the text scale turns 16 into more than 24.
  static bool isCompactFor(int width, double textScale);
  bool compact() const { return compact_; }
  std::int64_t chatId() const { return inputs_.chat.id(); }
  const ChatRowInputs& inputs() const { return inputs_; }

  // The texts shown: the title (with the mark of its direction), the facts line, and the scan line
  // (the error of a failed scan, or the update time), painted by `textBlock` but the error.
  const std::string& titleText() const;
  const std::string& factsText() const;
  // The lines under the title as a reader hears them: the facts, then the last scan or its error.
  const std::string& spokenLines() const { return spokenLines_; }
  std::optional<std::string> scanText() const;
  bool scanFailed() const;
  Gtk::Widget* textBlock() const;
  Gtk::Button* playButton() const { return play_; }
  Gtk::Button* actionsButton() const { return actions_; }
  // The bookmark badge of the own chat, or null.
  Gtk::Widget* ownChatBadge() const;
  // The row's surface (highlighted for the own chat).
  Gtk::Widget* surface() const;
  // How much of the highlight shows now (0 to 1), and whether it is fading there.
  double surfaceLevel() const;
  bool surfaceFading() const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void render();
  void placePicture();
  // The failed scan's line; null: none.
  void placeFailure(const std::string* error);
  void placeButtons();
  void onTextScaleChanged();
  bool onKey(GdkEventKey* event);
  // The row's buttons shown, in order.
  std::vector<Gtk::Widget*> buttons() const;
  void relayoutWhenCompactChanges(bool compact);

  state::ProviderContainer& container_;
  ChatRowInputs inputs_;
  bool compact_ = false;
  bool relayoutQueued_ = false;
  std::optional<std::int64_t> pictureChat_;
  std::optional<bool> pictureOwn_;
  widgets::FocusRing* ring_ = nullptr;
  Gtk::Box* surface_ = nullptr;
  Gtk::Stack* picture_ = nullptr;
  Gtk::Box* scanSlot_ = nullptr;
  Gtk::Box* wideButtons_ = nullptr;
  Gtk::Box* compactButtons_ = nullptr;
  Gtk::Widget* badge_ = nullptr;
  widgets::ChatAvatarImage* avatar_ = nullptr;
  ChatRowText* text_ = nullptr;
  Gtk::Widget* failure_ = nullptr;
  Gtk::Label* failureLabel_ = nullptr;
  Gtk::Button* play_ = nullptr;
  std::string spokenLines_;
  Gtk::Button* actions_ = nullptr;
  // What the buttons were placed for.
  bool buttonsPlaced_ = false;
  bool buttonsCompact_ = false;
  const l10n::AppLocalizations* buttonsTexts_ = nullptr;
};

}  // namespace corvanta::library
