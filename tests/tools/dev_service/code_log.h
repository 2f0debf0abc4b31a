#pragma once

// Takes the sign-in code the stand-in service prints to its log, for tests that sign in through it.

#include <glib.h>

#include <regex>
#include <string>

namespace corvanta::dev {

class CodeLog {
 public:
  CodeLog() { id_ = g_log_set_handler(nullptr, G_LOG_LEVEL_MESSAGE, &CodeLog::onMessage, this); }
  ~CodeLog() { g_log_remove_handler(nullptr, id_); }
  CodeLog(const CodeLog&) = delete;
  CodeLog& operator=(const CodeLog&) = delete;
  std::string lastCode;

 private:
  static void onMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    std::cmatch match;
    if (std::regex_search(message, match, std::regex("the code for .* is ([0-9]+)")))
      static_cast<CodeLog*>(data)->lastCode = match[1];
  }
  guint id_ = 0;
};

}  // namespace corvanta::dev
