#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace corvanta::test {

// Collects the toolkit's critical messages and warnings (a failed check of an argument, such as a
// call on a widget already gone) while it lives, instead of letting them only print.
class CriticalWatch {
 public:
  CriticalWatch() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &collect, this));
  }
  ~CriticalWatch() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  CriticalWatch(const CriticalWatch&) = delete;
  CriticalWatch& operator=(const CriticalWatch&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }
  std::string text() const {
    std::string all;
    for (const auto& m : messages_) all += m + "\n";
    return all;
  }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib-GObject", "GLib"};
  static void collect(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<CriticalWatch*>(self)->messages_.push_back(std::string(domain ? domain : "") + ": " + message);
  }

  std::vector<guint> ids_;
  std::vector<std::string> messages_;
};

}  // namespace corvanta::test
