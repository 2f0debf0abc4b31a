// Rules that hold across every text of the sign-in, shell, library, media actions and player
// modules, checked on the data files themselves.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

const std::vector<std::string> kModules = {"signin", "shell", "library", "media_actions", "player"};
const std::vector<std::string> kLanguages = {"ar", "en", "fa", "ru", "tr"};
const std::string kPersianName = "\u06A9\u0648\u0631\u0648\u0627\u0646\u062A\u0627";

json readModule(const std::string& module, const std::string& file) {
  std::ifstream in(corvanta::test::sourceDir() + "/src/l10n/data/" + module + "/" + file + ".json", std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return json::parse(buffer.str());
}

// Every text of a message (its forms for a plural one) without its placeholders.
std::vector<std::string> textsOf(const json& entry) {
  static const std::regex placeholder("\\{[A-Za-z]+\\}");
  std::vector<std::string> texts;
  if (entry.contains("text")) {
    texts.push_back(std::regex_replace(entry["text"].get<std::string>(), placeholder, ""));
  } else {
    for (const auto& [category, form] : entry["forms"].items()) texts.push_back(std::regex_replace(form.get<std::string>(), placeholder, ""));
  }
  return texts;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

class MessagesL2DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& module : kModules)
      for (const std::string& language : kLanguages) data_[language].update(readModule(module, language));
  }
  std::map<std::string, json> data_;
};

// Arabic, Russian and Turkish write the product's name in Latin letters, Persian in its own script;
// the exceptions are the ones the product's tables give.
TEST_F(MessagesL2DataTest, TheProductIsNamedWhereverEnglishNamesIt) {
  const std::set<std::pair<std::string, std::string>> unnamed = {
      {"ar", "chatsSessionExpired"}, {"fa", "chatsSessionExpired"}, {"ru", "chatsSessionExpired"},
      {"tr", "chatsSessionExpired"}, {"ar", "syncChatLimit"}};
  int named = 0;
  for (const auto& [key, english] : data_["en"].items()) {
    if (!anyContains(textsOf(english), "Corvanta")) continue;
    ++named;
    for (const char* language : {"ar", "fa", "ru", "tr"}) {
      if (unnamed.count({language, key})) continue;
      const std::string name = std::string(language) == "fa" ? kPersianName : "Corvanta";
      EXPECT_TRUE(anyContains(textsOf(data_[language][key]), name)) << language << ": " << key;
    }
  }
  EXPECT_GE(named, 20);  // the loop saw the module data
  for (const auto& [key, persian] : data_["fa"].items()) {
    // Only the notice about the sign-in that Telegram itself lists carries the Latin name.
    if (key == "telegramDeviceNotice") continue;
    EXPECT_FALSE(anyContains(textsOf(persian), "Corvanta")) << key;
  }
}

// Persian writes its numbers in Persian digits and Arabic in Western ones, also in fixed texts.
TEST_F(MessagesL2DataTest, FixedNumbersUseTheDigitsOfTheLanguage) {
  static const std::regex western("[0-9]");
  for (const auto& [key, persian] : data_["fa"].items()) {
    if (key == "phoneHint") continue;  // an example of what the user types
    // The video controls' seek labels are the same text in every language.
    if (key == "videoSeekBack10" || key == "videoSeekForward10") continue;
    for (const std::string& text : textsOf(persian)) EXPECT_FALSE(std::regex_search(text, western)) << key << ": " << text;
  }
  const std::vector<std::string> easternDigits = {"\u0660", "\u0661", "\u0662", "\u0663", "\u0664", "\u0665", "\u0666", "\u0667",
                                                  "\u0668", "\u0669", "\u06F0", "\u06F1", "\u06F2", "\u06F3", "\u06F4", "\u06F5",
                                                  "\u06F6", "\u06F7", "\u06F8", "\u06F9"};
  for (const char* language : {"ar", "en", "ru", "tr"}) {
    for (const auto& [key, entry] : data_[language].items()) {
      for (const std::string& digit : easternDigits) EXPECT_FALSE(anyContains(textsOf(entry), digit)) << language << ": " << key;
    }
  }
}

// Persian texts written here keep the zero-width non-joiner inside the words that need it.
TEST_F(MessagesL2DataTest, PersianVerbPrefixesAreJoinedWithTheNonJoiner) {
  static const std::regex looseVerb("(^|\\s)(\u0646)?\u0645\u06CC ");  // "می " or "نمی " standing alone
  static const std::regex gluedVerb("(^|\\s)(\u0646)?\u0645\u06CC(\u062F|\u0634|\u06A9|\u062A|\u06CC|\u06AF|\u0645)");
  for (const auto& [key, persian] : data_["fa"].items()) {
    for (const std::string& text : textsOf(persian)) {
      EXPECT_FALSE(std::regex_search(text, looseVerb)) << key << ": " << text;
      EXPECT_FALSE(std::regex_search(text, gluedVerb)) << key << ": " << text;
    }
  }
}

}  // namespace
