#pragma once

// The strips that tell the user about the connection (OfflineBanner) and about the service
// (ServiceBanner), and the offline rule for actions that need the service.

#include <gtkmm/box.h>
#include <gtkmm/revealer.h>
#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::widgets {

// ---- the offline rule ----

// The `offlineActionUnavailable` text while offline, else nothing.
std::optional<std::string> offlineActionHint(state::ProviderContainer& container, const Gtk::Widget& widget);
// Gives `child` the offline hint as its tooltip while offline (and removes it when back online).
void offlineTooltip(state::ProviderContainer& container, Gtk::Widget& child);
// The action while online, nothing while offline.
std::function<void()> whenOnline(state::ProviderContainer& container, std::function<void()> action);
// A control whose action needs the service: insensitive while offline, explained by the tooltip.
void bindOnlineOnly(state::ProviderContainer& container, Gtk::Widget& control);

// ---- OfflineBanner ----

// What the banner shows of the user's stored library.
struct OfflineSnapshotInfo {
  std::optional<time::DateTime> cachedAt;
  bool cacheTruncated = false;
  bool operator==(const OfflineSnapshotInfo&) const = default;
};

class OfflineSnapshotSource {
 public:
  virtual ~OfflineSnapshotSource() = default;
  virtual OfflineSnapshotInfo snapshotInfo(const std::string& userId) const = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// Offline: a warning strip saying whether the service or the network is gone, with when the
// library was last saved and whether it was cut; online it takes no space.
class OfflineBanner : public Gtk::Revealer {
 public:
  // The cap the stored library is cut at (shown in the truncation line).
  static constexpr int kStoredLibraryLimit = 500;

  OfflineBanner(state::ProviderContainer& container, std::string userId, OfflineSnapshotSource* snapshots = nullptr);

  // The texts shown now, in order (empty online); for tests and accessibility.
  std::vector<std::string> lines() const;

 private:
  void refresh();

  state::ProviderContainer& container_;
  std::string userId_;
  OfflineSnapshotSource* snapshots_;
  Gtk::Box* strip_;
  Gtk::Box* texts_;
};

// ---- ServiceBanner ----

struct ServiceBannerNotice {
  std::string id;
  std::optional<std::string> broadcastId;
  std::string title;
  std::string body;
};

// The known issues of the client configuration for this version, and the unread banner
// notifications of the inbox.
class ServiceNoticesSource {
 public:
  virtual ~ServiceNoticesSource() = default;
  virtual std::vector<std::string> knownIssues() const = 0;
  virtual std::vector<ServiceBannerNotice> banners() const = 0;
  virtual void dismissBroadcast(const std::string& broadcastId) = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

class ServiceBanner : public Gtk::Box {
 public:
  explicit ServiceBanner(ServiceNoticesSource& source);

  int stripCount() const { return static_cast<int>(strips_.size()); }
  // The dismiss button of a strip, or null when it has none.
  Gtk::Widget* dismissButton(int strip) const;

 private:
  void rebuild();

  ServiceNoticesSource& source_;
  std::vector<Gtk::Widget*> strips_;
  std::vector<Gtk::Widget*> dismissButtons_;
};

}  // namespace corvanta::widgets
