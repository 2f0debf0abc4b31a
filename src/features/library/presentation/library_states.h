#pragma once

// The loading, empty and error blocks of every library list (and of the lists of Home,
// playlists, search and the other screens that share them).

#include <gtkmm/box.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/widgets/small_views.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace corvanta::library {

// The shape of a skeleton row's leading placeholder.
enum class SkeletonLeading { avatar, artwork, none };

// The skeleton shown while a list loads: bars that pulse (still under reduced motion), inside
// the list margins, announced to assistive technology with `label` (else "loadingChats").
class ChatsLoadingState : public Gtk::Box {
 public:
  // Every caller but the chats list is compact: 4 rows and no header bars; otherwise 7 rows
  // below two full-width header bars.
  explicit ChatsLoadingState(bool compact = true, SkeletonLeading leading = SkeletonLeading::avatar,
                             std::optional<std::string> label = std::nullopt);

  int rowCount() const { return rowCount_; }
  std::string announcedLabel() const { return announced_; }

 private:
  void applyWidth(int windowWidth);

  bool compact_;
  int rowCount_ = 0;
  std::string announced_;
};

// An empty list: a picture or an icon badge, a title, a text and an optional action. With the
// error flag the badge is drawn in the danger colour.
class ChatsEmptyState : public Gtk::Box {
 public:
  struct Content {
    std::string icon;  // icon name
    std::optional<widgets::CorvantaScene> scene{};
    std::string title;
    std::string text;
    std::optional<std::string> actionLabel{};
    std::function<void()> action{};
    std::string actionIcon = "list-add-symbolic";
    bool error = false;
  };
  explicit ChatsEmptyState(Content content);

  const Content& content() const { return content_; }
  // Null unless both an action and its label were given.
  Gtk::Button* actionButton() const { return action_; }

 private:
  Content content_;
  Gtk::Button* action_ = nullptr;
};

// A failed list: the error block, whose action retries. A network failure shows the offline
// picture and, without a title of the caller's, "chatsUnavailable"; anything else an error icon
// and "couldNotLoad". The texts follow the widget's language.
class ChatsErrorState : public Gtk::Box {
 public:
  ChatsErrorState(std::string detail, std::function<void()> retry, std::optional<std::string> title,
                  std::exception_ptr error);

  bool showsOfflineScene() const { return offline_; }
  ChatsEmptyState* block() const { return block_; }

 private:
  void rebuild(const std::string& title, const std::string& retryLabel);

  std::string detail_;
  std::function<void()> retry_;
  std::optional<std::string> title_;
  bool offline_;
  ChatsEmptyState* block_ = nullptr;
};

}  // namespace corvanta::library
