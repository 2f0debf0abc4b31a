// Checks the catalogue's data files against each other, independently of the generator.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::vector<std::string> kLanguages = {"ar", "en", "fa", "ru", "tr"};

std::string dataPath(const std::string& name) { return corvanta::test::sourceDir() + "/src/l10n/data/" + name; }

std::string readRaw(const std::string& name) {
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty text, which
  // readJson then refuses, because json::parse throws on it.
  std::ifstream in(dataPath(name), std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

json readJson(const std::string& name) { return json::parse(readRaw(name)); }

// The placeholder names a text uses ("{{" and "}}" are literal braces).
std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A doubled brace is skipped as a pair before a single one is considered. In "Listen to
    // {{title}}: {title}" the first title is plain text and only the second is collected.
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      ++i;
    } else if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      // A brace that is never closed ends the scan with the names found so far.
      if (close == std::string::npos) break;
      names.insert(text.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return names;
}

// Placeholders of a message in one language: of its text, or of all its forms together.
std::set<std::string> messagePlaceholders(const json& entry) {
  if (entry.contains("text")) return placeholders(entry["text"].get<std::string>());
  std::set<std::string> names;
  // The forms are taken together because one of them may spell out its count in words where
  // another shows a placeholder. An entry without a text must have forms: indexing a missing key
  // of a const json is undefined.
  for (const auto& [category, form] : entry["forms"].items()) {
    const std::set<std::string> more = placeholders(form.get<std::string>());
    names.insert(more.begin(), more.end());
  }
  return names;
}

// GoogleTest builds a new fixture for every test, so the files are merged afresh and no test sees
// entries another one has added.
class CatalogueDataTest : public ::testing::Test {
 protected:
  // The root module and every sub-folder module, merged as the generator merges them.
  void SetUp() override {
    std::vector<std::string> modules = {""};
    std::vector<std::string> subfolders;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("")))
      if (entry.is_directory() && std::filesystem::exists(entry.path() / "schema.json"))
        subfolders.push_back(entry.path().filename().string() + "/");
    // Directory order is unspecified. Sorting matters because update lets a later module replace a
    // key of an earlier one, and the result must not depend on the file system.
    std::sort(subfolders.begin(), subfolders.end());
    modules.insert(modules.end(), subfolders.begin(), subfolders.end());
    for (const std::string& module : modules) {
      schema_.update(readJson(module + "schema.json"));
      // A language's entry starts out as null, which update turns into an object before merging.
      for (const std::string& language : kLanguages) data_[language].update(readJson(module + language + ".json"));
    }
  }

  json schema_;
  std::map<std::string, json> data_;
};

TEST_F(CatalogueDataTest, EveryLanguageHasExactlyTheSchemasKeys) {
  for (const std::string& language : kLanguages) {
    std::set<std::string> keys;
    for (const auto& [key, entry] : data_[language].items()) {
      keys.insert(key);
      EXPECT_TRUE(schema_.contains(key)) << language << ": " << key << " is not in the schema";
    }
    // The first loop finds keys the schema lacks, this one keys the language lacks; it takes both
    // to make the sets equal.
    for (const auto& [key, spec] : schema_.items()) {
      EXPECT_TRUE(keys.count(key)) << language << ": " << key << " is missing";
    }
  }
}

TEST_F(CatalogueDataTest, EveryTextUsesTheSamePlaceholdersAsEnglish) {
  for (const auto& [key, spec] : schema_.items()) {
    std::set<std::string> declared;
    for (const json& arg : spec.value("args", json::array())) declared.insert(arg["name"].get<std::string>());
    // English is the yardstick. It may use fewer placeholders than the schema declares but none
    // beyond them, and each language is then compared with English, not with the schema.
    const std::set<std::string> english = messagePlaceholders(data_["en"][key]);
    for (const std::string& name : english) EXPECT_TRUE(declared.count(name)) << key << ": {" << name << "} undeclared";
    for (const std::string& language : kLanguages) {
      // A missing key is reported by the test above. Going on would insert a null entry, as
      // indexing a json that is not const does.
      if (!data_[language].contains(key)) continue;
      std::set<std::string> expected = english;
      // A language may leave out an argument its wording does not need.
      for (const json& name : spec.value("omit", json::object()).value(language, json::array())) {
        expected.erase(name.get<std::string>());
      }
      EXPECT_EQ(messagePlaceholders(data_[language][key]), expected) << language << ": " << key;
    }
  }
}

TEST_F(CatalogueDataTest, PluralMessagesHaveExactlyTheirCategoriesPerLanguage) {
  for (const auto& [key, spec] : schema_.items()) {
    bool plural = false;
    // One argument of kind plural makes the whole message plural.
    for (const json& arg : spec.value("args", json::array())) plural = plural || arg["kind"] == "plural";
    for (const std::string& language : kLanguages) {
      if (!data_[language].contains(key)) continue;
      const json& entry = data_[language][key];
      if (!plural) {
        // A plain message must not carry forms as well, since messagePlaceholders would look at
        // the text and pass over them.
        EXPECT_TRUE(entry.contains("text") && !entry.contains("forms")) << language << ": " << key;
        continue;
      }
      ASSERT_TRUE(entry.contains("forms")) << language << ": " << key;
      std::set<std::string> have;
      for (const auto& [category, form] : entry["forms"].items()) have.insert(category);
      // Compared as sets, so the order in the schema does not matter, and a form too many fails
      // just as one too few does.
      const auto wanted = spec["plural"][language].get<std::set<std::string>>();
      EXPECT_EQ(have, wanted) << language << ": " << key;
      EXPECT_TRUE(wanted.count("other")) << language << ": " << key;
    }
  }
}

TEST_F(CatalogueDataTest, EveryTextSaysWhetherItWasGivenOrWrittenHere) {
  for (const std::string& language : kLanguages) {
    for (const auto& [key, entry] : data_[language].items()) {
      // An absent origin reads as an empty text and so fails the check below.
      const std::string origin = entry.value("origin", "");
      EXPECT_TRUE(origin == "given" || origin == "written") << language << ": " << key;
      // English is the template language: all of it is given.
      if (language == "en") {
        EXPECT_EQ(origin, "given") << key;
      }
    }
  }
}

// Turkish joins its suffixes to the product's name after an apostrophe, in the forms that fit a name
// ending in "a": "Corvanta'ya", never "Corvanta'e". A new suffix joins the list once checked.
TEST_F(CatalogueDataTest, TurkishSuffixesOnTheProductsNameFitItsFinalA) {
  const std::set<std::string> fitting = {"ya", "yı", "yla", "da", "dan", "daki", "nın", "dır"};
  const std::string name = "Corvanta'";
  int joined = 0;
  for (const auto& [key, entry] : data_["tr"].items()) {
    std::vector<std::string> texts;
    if (entry.contains("text")) texts.push_back(entry["text"].get<std::string>());
    if (entry.contains("forms"))
      for (const auto& [category, form] : entry["forms"].items()) texts.push_back(form.get<std::string>());
    for (const std::string& text : texts) {
      // In "Corvanta'ya bak" the suffix runs from after the apostrophe to the space and is "ya".
      // Letters such as ı take several bytes in UTF-8, none of them ASCII, so the byte search for
      // a delimiter cannot cut them.
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t start = at + name.size();
        const std::size_t end = text.find_first_of(" .,;:!?\"'{}()\n", start);
        const std::string suffix = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_TRUE(fitting.count(suffix)) << key << ": " << name << suffix;
        ++joined;
      }
    }
  }
  EXPECT_GE(joined, 30);  // the loop saw the data
}

TEST_F(CatalogueDataTest, InvisibleCharactersAreWrittenAsEscapes) {
  // These escapes become the characters themselves in the compiled strings, so a data file that
  // spells one as an escape does not match. The raw text is searched because parsing would make
  // both spellings the same.
  const std::vector<std::string> invisible = {"\u200c", "\u200e", "\u2068", "\u2069", "\u00a0"};
  std::vector<std::string> modules = {""};
  for (const auto& entry : std::filesystem::directory_iterator(dataPath("")))
    if (entry.is_directory()) modules.push_back(entry.path().filename().string() + "/");
  for (const std::string& module : modules)
  for (const std::string& language : kLanguages) {
    const std::string raw = readRaw(module + language + ".json");
    for (const std::string& character : invisible) {
      EXPECT_EQ(raw.find(character), std::string::npos) << language << ".json holds a raw invisible character";
    }
  }
}

}  // namespace
