// Generates the message catalogue's C++ sources from src/l10n/data.
//
//   corvanta_l10n_gen --data DIR --out DIR --accessor-files N
//
// Reads DIR/schema.json and one DIR/<language>.json per language, and the same set of files in
// every direct sub-folder of DIR that has a schema.json (one module per area of the program, so
// areas add messages without touching each other's files). Checks them against each other (a
// key may be defined in one module only) and writes: l10n/app_localizations.h (the catalogue type, one accessor per key),
// app_localizations_classes.cc (the five language classes), messages_<language>.cc (one
// table of texts per language) and accessors_<i>.cc (the accessors, split into N files so
// that no single translation unit grows with the catalogue). Files whose content did not
// change are left untouched, so adding a text rebuilds only what it affects.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::array<std::string, 5> kLanguages = {"ar", "en", "fa", "ru", "tr"};
const std::array<std::string, 5> kClassSuffixes = {"Ar", "En", "Fa", "Ru", "Tr"};
const std::array<std::string, 6> kCategories = {"zero", "one", "two", "few", "many", "other"};
const std::set<std::string> kKinds = {"text", "integer", "decimal", "real", "plural"};
const std::set<std::string> kOrigins = {"given", "written"};

// Accessor names that would clash with C++ or with the catalogue's own members get a
// trailing underscore.
const std::set<std::string> kReserved = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "concept", "const", "consteval", "constexpr", "constinit", "continue", "default", "delete", "do",
    "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr",
    "operator", "or", "private", "protected", "public", "register", "requires", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "while", "xor", "localeName", "catalogueLanguage", "of", "args"};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ArgSpec {
  std::string name;
  std::string kind;
};

struct KeySpec {
  std::string key;
  std::vector<ArgSpec> args;
  bool plural = false;
  std::map<std::string, std::vector<std::string>> categories;  // by language
  int textIndex = 0;
  int pluralIndex = -1;
};

// A text with its placeholders replaced by the runtime's mark and argument letter.
using Encoded = std::string;

struct Entry {
  Encoded text;                                  // non-plural messages
  std::array<std::optional<Encoded>, 6> forms;  // plural messages, by category
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Parses a JSON object, refusing a key that stands twice at the top level.
json parseObject(const fs::path& path) {
  const std::string text = readFile(path);
  std::set<std::string> seen;
  std::string duplicate;
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text, check);
  } catch (const json::exception& e) {
    throw Failure(path.string() + ": " + e.what());
  }
  if (!duplicate.empty()) throw Failure(path.string() + ": key \"" + duplicate + "\" appears twice");
  if (!value.is_object()) throw Failure(path.string() + ": expected an object");
  return value;
}

bool isIdentifier(const std::string& name) {
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string cppName(const std::string& name) { return kReserved.count(name) ? name + "_" : name; }

// "{name}" is a placeholder, "{{" and "}}" are literal braces.
Encoded encode(const std::string& text, const KeySpec& spec, const std::string& where) {
  Encoded out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\n') throw Failure(where + ": control character in text");
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      throw Failure(where + ": lone '}' (write \"}}\" for a literal brace)");
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    const std::size_t close = text.find('}', i);
    if (close == std::string::npos) throw Failure(where + ": unclosed '{'");
    const std::string name = text.substr(i + 1, close - i - 1);
    const auto arg = std::find_if(spec.args.begin(), spec.args.end(), [&](const ArgSpec& a) { return a.name == name; });
    if (arg == spec.args.end()) throw Failure(where + ": unknown placeholder {" + name + "}");
    out += '\x1f';
    out += static_cast<char>('A' + (arg - spec.args.begin()));
    i = close;
  }
  return out;
}

std::vector<KeySpec> readSchema(const fs::path& path) {
  const json schema = parseObject(path);
  std::vector<KeySpec> keys;
  int plurals = 0;
  int index = 0;
  for (const auto& [key, value] : schema.items()) {
    const std::string where = (path.parent_path().filename() / path.filename()).string() + ": " + key;
    if (!isIdentifier(key)) throw Failure(where + ": key must be lowerCamelCase");
    if (!value.is_object()) throw Failure(where + ": expected an object");
    KeySpec spec;
    spec.key = key;
    spec.textIndex = index++;
    for (const json& arg : value.value("args", json::array())) {
      ArgSpec a{arg.value("name", ""), arg.value("kind", "")};
      if (!isIdentifier(a.name) || kReserved.count(a.name)) throw Failure(where + ": bad argument name \"" + a.name + "\"");
      if (!kKinds.count(a.kind)) throw Failure(where + ": unknown kind \"" + a.kind + "\"");
      for (const ArgSpec& other : spec.args) {
        if (other.name == a.name) throw Failure(where + ": argument \"" + a.name + "\" given twice");
      }
      if (a.kind == "plural") {
        if (spec.plural) throw Failure(where + ": more than one plural argument");
        spec.plural = true;
      }
      spec.args.push_back(a);
    }
    if (spec.args.size() > 26) throw Failure(where + ": too many arguments");
    if (spec.plural) {
      spec.pluralIndex = plurals++;
      const json& categories = value.value("plural", json::object());
      for (const std::string& language : kLanguages) {
        if (!categories.contains(language)) throw Failure(where + ": plural categories missing for " + language);
        std::vector<std::string> list = categories[language].get<std::vector<std::string>>();
        for (const std::string& category : list) {
          if (std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end()) {
            throw Failure(where + ": unknown plural category \"" + category + "\"");
          }
        }
        if (std::find(list.begin(), list.end(), "other") == list.end()) {
          throw Failure(where + ": " + language + " must have an \"other\" form");
        }
        spec.categories[language] = list;
      }
    } else if (value.contains("plural")) {
      throw Failure(where + ": plural categories without a plural argument");
    }
    keys.push_back(std::move(spec));
  }
  return keys;
}

std::vector<Entry> readLanguage(const fs::path& path, const std::string& language, const std::vector<KeySpec>& keys) {
  const json data = parseObject(path);
  std::vector<Entry> entries(keys.size());
  std::set<std::string> known;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const KeySpec& spec = keys[k];
    known.insert(spec.key);
    const std::string where = (path.parent_path().filename() / path.filename()).string() + ": " + spec.key;
    if (!data.contains(spec.key)) throw Failure(where + ": missing");
    const json& value = data[spec.key];
    if (!value.is_object()) throw Failure(where + ": expected an object");
    if (!kOrigins.count(value.value("origin", ""))) throw Failure(where + ": origin must be \"given\" or \"written\"");
    if (!spec.plural) {
      if (!value.contains("text") || !value["text"].is_string() || value.contains("forms")) {
        throw Failure(where + ": expected \"text\"");
      }
      entries[k].text = encode(value["text"].get<std::string>(), spec, where);
      continue;
    }
    if (!value.contains("forms") || !value["forms"].is_object() || value.contains("text")) {
      throw Failure(where + ": expected \"forms\"");
    }
    const std::vector<std::string>& required = spec.categories.at(language);
    for (const auto& [category, form] : value["forms"].items()) {
      if (std::find(required.begin(), required.end(), category) == required.end()) {
        throw Failure(where + ": form \"" + category + "\" is not among the categories of " + language);
      }
      if (!form.is_string()) throw Failure(where + ": form \"" + category + "\" must be a text");
      const auto slot = std::find(kCategories.begin(), kCategories.end(), category) - kCategories.begin();
      entries[k].forms[slot] = encode(form.get<std::string>(), spec, where + " (" + category + ")");
    }
    for (const std::string& category : required) {
      if (!value["forms"].contains(category)) throw Failure(where + ": form \"" + category + "\" missing");
    }
  }
  for (const auto& [key, value] : data.items()) {
    if (!known.count(key)) throw Failure(path.filename().string() + ": " + key + ": not in the schema");
  }
  return entries;
}

std::string literal(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (text[i] == '"' || text[i] == '\\') {
      out += '\\';
      out += text[i];
    } else if (byte < 0x20) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0x8C || static_cast<unsigned char>(text[i + 2]) == 0x8E)) {
      // Invisible joiners and direction marks stay visible in the generated source.
      out += static_cast<unsigned char>(text[i + 2]) == 0x8C ? "\\u200c" : "\\u200e";
      i += 2;
    } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x81 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2068" : "\\u2069";
      i += 2;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      out += "\\u00a0";
      i += 1;
    } else {
      out += text[i];
    }
  }
  return out + "\"";
}

// A one-line reminder of the English text for the header's readers.
std::string commentText(const std::string& encoded, const KeySpec& spec) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '\x1f' && i + 1 < encoded.size()) {
      out += "{" + spec.args[encoded[i + 1] - 'A'].name + "}";
      ++i;
    } else if (encoded[i] == '\n') {
      out += "\\n";
    } else {
      out += encoded[i];
    }
  }
  return out;
}

std::string cppType(const std::string& kind) {
  if (kind == "text") return "std::string_view";
  if (kind == "real") return "double";
  return "std::int64_t";
}

std::string argFactory(const std::string& kind) {
  if (kind == "text") return "ofText";
  if (kind == "integer") return "ofInteger";
  if (kind == "decimal") return "ofDecimal";
  if (kind == "real") return "ofReal";
  return "ofPlural";
}

std::string parameterList(const KeySpec& spec) {
  std::string out;
  for (const ArgSpec& arg : spec.args) {
    if (!out.empty()) out += ", ";
    out += cppType(arg.kind) + " " + arg.name;
  }
  return out;
}

const char* kBanner = "// Generated by tools/l10n_gen from src/l10n/data. Do not edit.\n";

std::string header(const std::vector<KeySpec>& keys, const std::vector<Entry>& english) {
  std::ostringstream out;
  out << kBanner << R"(#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/language.h"

namespace corvanta::l10n {

class LocalizationScope;
namespace detail {
struct LanguageTable;
}

// The message catalogue of one language: one accessor per message key. Immutable; holds
// only its language. Obtain one from lookupAppLocalizations or a LocalizationScope.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The catalogue of the nearest scope; a null scope or one without a catalogue is a
  // programming error and throws std::logic_error.
  static const AppLocalizations& of(const LocalizationScope* scope);

  // The bare language code: "ar", "en", "fa", "ru" or "tr".
  const std::string& localeName() const { return localeName_; }
  Language catalogueLanguage() const;

)";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const KeySpec& spec = keys[k];
    if (spec.plural) {
      out << "  // plural;";
      for (std::size_t c = 0; c < kCategories.size(); ++c) {
        if (english[k].forms[c]) out << " " << kCategories[c] << ": \"" << commentText(*english[k].forms[c], spec) << "\"";
      }
      out << "\n";
    } else {
      out << "  // \"" << commentText(english[k].text, spec) << "\"\n";
    }
    out << "  std::string " << cppName(spec.key) << "(" << parameterList(spec) << ") const;\n";
  }
  out << R"(
 protected:
  AppLocalizations(std::string_view localeName, const detail::LanguageTable& table);

 private:
  std::string localeName_;
  const detail::LanguageTable* table_;
};
)";
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    out << "\nclass AppLocalizations" << kClassSuffixes[i] << " final : public AppLocalizations {\n public:\n  AppLocalizations"
        << kClassSuffixes[i] << "();\n};\n";
  }
  out << "\ninline constexpr int kMessageCount = " << keys.size() << ";\n\n}  // namespace corvanta::l10n\n";
  return out.str();
}

std::string classesSource() {
  std::ostringstream out;
  out << kBanner << "#include \"l10n/app_localizations.h\"\n#include \"l10n/message_table.h\"\n\nnamespace corvanta::l10n {\n";
  out << "namespace detail {\n";
  for (const std::string& suffix : kClassSuffixes) out << "extern const LanguageTable kTable" << suffix << ";\n";
  out << "}  // namespace detail\n\n";
  out << "AppLocalizations::AppLocalizations(std::string_view localeName, const detail::LanguageTable& table)\n"
         "    : localeName_(localeName), table_(&table) {}\n\n"
         "Language AppLocalizations::catalogueLanguage() const { return table_->language; }\n\n";
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    out << "AppLocalizations" << kClassSuffixes[i] << "::AppLocalizations" << kClassSuffixes[i] << "() : AppLocalizations(\""
        << kLanguages[i] << "\", detail::kTable" << kClassSuffixes[i] << ") {}\n";
  }
  out << "\n}  // namespace corvanta::l10n\n";
  return out.str();
}

std::string tableSource(std::size_t language, const std::vector<KeySpec>& keys, const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << kBanner << "#include \"l10n/message_table.h\"\n\nnamespace corvanta::l10n::detail {\nnamespace {\n\n";
  out << "constexpr const char* kTexts[] = {\n";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    out << "    /* " << keys[k].key << " */ " << (keys[k].plural ? "nullptr" : literal(entries[k].text)) << ",\n";
  }
  if (keys.empty()) out << "    nullptr,\n";
  out << "};\n\nconstexpr PluralForms kPlurals[] = {\n";
  bool any = false;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!keys[k].plural) continue;
    any = true;
    out << "    /* " << keys[k].key << " */ {{";
    for (std::size_t c = 0; c < kCategories.size(); ++c) {
      out << (c ? ",\n        " : "\n        ") << (entries[k].forms[c] ? literal(*entries[k].forms[c]) : "nullptr");
    }
    out << "}},\n";
  }
  if (!any) out << "    {{}},\n";
  out << "};\n\n}  // namespace\n\nextern const LanguageTable kTable" << kClassSuffixes[language] << ";\n";
  out << "const LanguageTable kTable" << kClassSuffixes[language] << "{Language::" << kLanguages[language]
      << ", kTexts, kPlurals};\n\n}  // namespace corvanta::l10n::detail\n";
  return out.str();
}

std::string accessorsSource(const std::vector<KeySpec>& keys, std::size_t begin, std::size_t end) {
  std::ostringstream out;
  out << kBanner << "#include \"l10n/app_localizations.h\"\n#include \"l10n/message_table.h\"\n\nnamespace corvanta::l10n {\n";
  for (std::size_t k = begin; k < end; ++k) {
    const KeySpec& spec = keys[k];
    out << "\nstd::string AppLocalizations::" << cppName(spec.key) << "(" << parameterList(spec) << ") const {\n";
    if (spec.args.empty()) {
      out << "  return table_->texts[" << spec.textIndex << "];\n}\n";
      continue;
    }
    out << "  const detail::Arg args[] = {";
    for (std::size_t a = 0; a < spec.args.size(); ++a) {
      out << (a ? ", " : "") << "detail::Arg::" << argFactory(spec.args[a].kind) << "(" << spec.args[a].name << ")";
    }
    out << "};\n";
    if (spec.plural) {
      out << "  return detail::fillPlural(table_->language, table_->plurals[" << spec.pluralIndex << "], args);\n}\n";
    } else {
      out << "  return detail::fillText(table_->language, table_->texts[" << spec.textIndex << "], args);\n}\n";
    }
  }
  out << "\n}  // namespace corvanta::l10n\n";
  return out.str();
}

void writeIfChanged(const fs::path& path, const std::string& content) {
  std::error_code ignored;
  if (fs::exists(path, ignored)) {
    try {
      if (readFile(path) == content) return;
    } catch (const Failure&) {
    }
  }
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw Failure("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dataDir;
  fs::path outDir;
  std::size_t accessorFiles = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--data") dataDir = argv[i + 1];
    else if (flag == "--out") outDir = argv[i + 1];
    else if (flag == "--accessor-files") accessorFiles = std::max(1, std::atoi(argv[i + 1]));
  }
  if (dataDir.empty() || outDir.empty()) {
    std::cerr << "usage: corvanta_l10n_gen --data DIR --out DIR [--accessor-files N]\n";
    return 2;
  }
  try {
    std::vector<fs::path> modules = {dataDir};
    std::vector<fs::path> subfolders;
    for (const auto& entry : fs::directory_iterator(dataDir))
      if (entry.is_directory() && fs::exists(entry.path() / "schema.json")) subfolders.push_back(entry.path());
    std::sort(subfolders.begin(), subfolders.end());
    modules.insert(modules.end(), subfolders.begin(), subfolders.end());

    std::vector<KeySpec> keys;
    std::vector<std::vector<Entry>> tables(kLanguages.size());
    std::map<std::string, fs::path> definedIn;
    for (const fs::path& module : modules) {
      const std::vector<KeySpec> moduleKeys = readSchema(module / "schema.json");
      for (const KeySpec& key : moduleKeys) {
        auto [it, fresh] = definedIn.emplace(key.key, module);
        if (!fresh)
          throw Failure("key \"" + key.key + "\" is defined in both " + it->second.string() + " and " + module.string());
      }
      for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        std::vector<Entry> entries = readLanguage(module / (kLanguages[i] + ".json"), kLanguages[i], moduleKeys);
        tables[i].insert(tables[i].end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
      }
      keys.insert(keys.end(), moduleKeys.begin(), moduleKeys.end());
    }
    // Table slots run over the whole catalogue, not one module.
    int texts = 0, plurals = 0;
    for (KeySpec& key : keys) {
      key.textIndex = texts++;
      if (key.plural) key.pluralIndex = plurals++;
    }

    writeIfChanged(outDir / "l10n" / "app_localizations.h", header(keys, tables[1]));
    writeIfChanged(outDir / "app_localizations_classes.cc", classesSource());
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
      writeIfChanged(outDir / ("messages_" + kLanguages[i] + ".cc"), tableSource(i, keys, tables[i]));
    }
    const std::size_t perFile = (keys.size() + accessorFiles - 1) / accessorFiles;
    for (std::size_t f = 0; f < accessorFiles; ++f) {
      const std::size_t begin = std::min(keys.size(), f * perFile);
      const std::size_t end = std::min(keys.size(), begin + perFile);
      writeIfChanged(outDir / ("accessors_" + std::to_string(f) + ".cc"), accessorsSource(keys, begin, end));
    }
  } catch (const std::exception& e) {
    std::cerr << "corvanta_l10n_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
