#pragma once

// The "Discover" block of the Search tab: the curated directory one page at a time, narrowed by a
// topic chip and by a language and region from the filter sheet, each listing a DirectoryCard.

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/state/provider.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/domain/directory_entry.h"

namespace Gtk {
class Button;
class Label;
class ToggleButton;
class Widget;
}  // namespace Gtk

namespace corvanta::async {
class TaskScope;
}

namespace corvanta::directory {

// The shell's request to show a topic: a value with a change signal. A value other than none is a
// request; the view that takes it sets it back to none.
class DirectoryTopicRequests {
 public:
  const std::optional<DirectoryTopic>& value() const { return value_; }
  void set(std::optional<DirectoryTopic> value) {
    value_ = value;
    changed_.emit();
  }
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  std::optional<DirectoryTopic> value_;
  sigc::signal<void()> changed_;
};

// The catalogue text of a topic.
std::string directoryTopicLabel(const Gtk::Widget& context, DirectoryTopic topic);
// The country's name in the interface language, else the code unchanged.
std::string directoryRegionLabel(const Gtk::Widget& context, const std::string& countryCode);
// The native name of a supported language, else the code in upper case.
std::string directoryLanguageLabel(const std::string& languageCode);

struct DirectoryViewArgs {
  std::string userId;
  std::shared_ptr<DirectoryTopicRequests> topicRequests;
  std::function<void()> onOpenChats;
  // Where joins run, so that their product event outlives a card that goes (the shell's scope).
  async::TaskScope* membershipScope = nullptr;
  // Opens the feedback sheet for a suggested channel.
  std::function<void()> onSuggest;
};

class DirectoryView : public Gtk::Box {
 public:
  DirectoryView(state::ProviderContainer& container, DirectoryViewArgs args);
  ~DirectoryView() override;

  const std::optional<DirectoryTopic>& topic() const { return topic_; }
  const std::optional<std::string>& language() const { return language_; }
  const std::optional<std::string>& region() const { return region_; }
  std::int64_t offset() const { return offset_; }
  // The key of the page shown.
  DirectoryPageKey pageKey() const;

  // The selection changes the controls make (also for tests).
  void chooseTopic(std::optional<DirectoryTopic> topic);
  void applyFilters(std::optional<std::string> language, std::optional<std::string> region);
  void clearFilters();
  void showPage(std::int64_t offset);
  void openFilters();

 private:
  struct Parts;
  void refine(std::optional<DirectoryTopic> topic, std::optional<std::string> language,
              std::optional<std::string> region);
  void takeTopicRequest();
  void watchPage();
  void renderHeader();
  void renderPage();

  state::ProviderContainer& container_;
  DirectoryViewArgs args_;
  std::optional<DirectoryTopic> topic_;
  std::optional<std::string> language_;
  std::optional<std::string> region_;
  std::int64_t offset_ = 0;
  std::unique_ptr<Parts> parts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::directory
