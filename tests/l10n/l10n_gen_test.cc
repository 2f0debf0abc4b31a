// Runs the catalogue generator on small data sets: it must turn good data into sources and
// refuse data that would give a language a missing or malformed message.

#include <glib.h>
#include "tests/support/test_paths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

struct GeneratorRun {
  // Stays -1 when the tool cannot be started or is ended by a signal, so 0 means that it ran and
  // succeeded.
  int exitCode = -1;
  std::string errors;
};

GeneratorRun runGenerator(const std::string& dataDir, const std::string& outDir) {
  const std::string tool = corvanta::test::binaryDir() + "/bin/corvanta_l10n_gen";
  // GLib wants a null-ended array of char pointers. The strings belong to tool and the two
  // parameters, which outlive the blocking call.
  std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("--data"),
                             const_cast<char*>(dataDir.c_str()), const_cast<char*>("--out"),
                             const_cast<char*>(outDir.c_str()), nullptr};
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  GeneratorRun run;
  // Null for the folder and the environment makes the child inherit the test's own. Standard
  // output is dropped; standard error is caught because the refusals are looked for there.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &err, &status,
                    &error)) {
    run.errors = error->message;
    g_error_free(error);
    return run;
  }
  // Copied before g_free, as the caller owns the buffer GLib returns.
  run.errors = err ? err : "";
  g_free(err);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// One plain message with literal braces and a placeholder, and one plural message.
std::map<std::string, std::string> goodData() {
  std::map<std::string, std::string> files;
  // The plural categories are declared by this schema, so Arabic gets by with one and other here.
  files["schema.json"] = R"({
    "shareText": {"args": [{"name": "title", "kind": "text"}]},
    "items": {"args": [{"name": "count", "kind": "plural"}],
              "plural": {"ar": ["one", "other"], "en": ["one", "other"], "fa": ["other"],
                         "ru": ["one", "few", "many", "other"], "tr": ["other"]}}
  })";
  for (const std::string language : {"ar", "en", "fa", "ru", "tr"}) {
    // The form for one has no {count}, so the good data includes a form that leaves out its
    // argument.
    std::string forms = R"("one": "1 item", "other": "{count} items")";
    if (language == "fa" || language == "tr") forms = R"("other": "{count} items")";
    if (language == "ru") forms = R"("one": "{count} a", "few": "{count} b", "many": "{count} c", "other": "{count} d")";
    files[language + ".json"] = R"({
      "shareText": {"origin": "written", "text": "Listen to {{title}}: {title}"},
      "items": {"origin": "written", "forms": {)" + forms + R"(}}
    })";
  }
  return files;
}

GeneratorRun generate(const corvanta::test::TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, contents] : files) dir.write("data/" + name, contents);
  return runGenerator(dir.file("data"), dir.file("out"));
}

TEST(L10nGenTest, WritesSourcesWithLiteralBracesKept) {
  const corvanta::test::TempDir dir;
  const GeneratorRun run = generate(dir, goodData());
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // The raw literal matches the generated source as written: the doubled braces have become single
  // ones, while the placeholder is now the escape \037A, so the two stay distinct.
  EXPECT_NE(dir.read("out/messages_en.cc").find(R"("Listen to {title}: \037A")"), std::string::npos);
  const std::string header = dir.read("out/l10n/app_localizations.h");
  EXPECT_NE(header.find("std::string shareText(std::string_view title) const;"), std::string::npos);
  EXPECT_NE(header.find("std::string items(std::int64_t count) const;"), std::string::npos);
}

TEST(L10nGenTest, RefusesInconsistentData) {
  struct Case {
    std::string name;
    // Damages one spot in a copy of the good data, so that a refusal can be put down to it.
    std::function<void(std::map<std::string, std::string>&)> spoil;
    std::string expectedError;
  };
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    // Changes the first match. If from is not there, find gives npos and replace throws
    // out_of_range, so a case that does not fit goodData fails instead of testing undamaged data.
    text.replace(text.find(from), from.size(), to);
  };
  // In the second case the quote after {title} keeps the match off the literal {{title}} before
  // it.
  const std::vector<Case> cases = {
      {"missing key", [&](auto& f) { replace(f["ru.json"], R"("shareText")", R"("shareTextX")"); }, "ru.json: shareText: missing"},
      {"unknown placeholder", [&](auto& f) { replace(f["tr.json"], "{title}\"", "{name}\""); }, "unknown placeholder {name}"},
      {"form outside the language's categories",
       [&](auto& f) { replace(f["fa.json"], R"("other": "{count} items")", R"("one": "x", "other": "{count} items")"); },
       "not among the categories of fa"},
      {"required form missing", [&](auto& f) { replace(f["ru.json"], R"("few": "{count} b", )", ""); }, "form \"few\" missing"},
      {"key twice",
       [&](auto& f) { replace(f["en.json"], R"("shareText")", R"("shareText": {"origin": "written", "text": "x"}, "shareText")"); },
       "appears twice"},
      {"no origin", [&](auto& f) { replace(f["ar.json"], R"("origin": "written", "text")", R"("text")"); }, "origin"},
      {"lone brace", [&](auto& f) { replace(f["en.json"], "Listen to", "Listen } to"); }, "lone '}'"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one run's files out of the next.
    const corvanta::test::TempDir dir;
    std::map<std::string, std::string> files = goodData();
    c.spoil(files);
    const GeneratorRun run = generate(dir, files);
    EXPECT_NE(run.exitCode, 0) << c.name;
    // The exit code is also not 0 when the tool fails to start, so the message has to show that
    // the expected rule refused the data.
    EXPECT_NE(run.errors.find(c.expectedError), std::string::npos) << c.name << ": " << run.errors;
  }
}

}  // namespace
