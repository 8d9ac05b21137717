// What a run costs before its command: under Wine, the modules that
// picsift.exe loads, as Wine's loader reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The file names, in lower case, of the modules a run's loader lines name.
std::set<std::string> loadedModules(const std::string& err) {
  const std::string mark = "Loaded L\"";
  std::set<std::string> names;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    auto at = line.find(mark);
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + mark.size());
    path = path.substr(0, path.find('"'));
    std::string name = path.substr(path.find_last_of('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.insert(name);
  }
  return names;
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

TEST(StartUp, WindowsRunsLoadTheDigestLibraryOnlyForTheVersionText) {
  if (!e2e::windowsTarget()) GTEST_SKIP() << "counts the modules of the Windows build";
  e2e::Sandbox box;
  box.write("a.png", e2e::png(10, 20));
  box.write("b.txt", "text");
  e2e::RunOptions options;
  options.wineDebug = "+loaddll";
  struct Row {
    std::vector<std::string> words;
    bool version;  // shows the version text, with the digest
  };
  const std::vector<Row> rows = {
      {{"ratio", "1920x1080"}, false}, {{"--help"}, false},       {{"identify", "*"}, false},
      {{"list", "-s", "*"}, false},    {{"fixext", "-a"}, false}, {{"--version"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words.front());
    e2e::Result r = box.run(row.words, options);
    EXPECT_EQ(r.status, 0);
    std::set<std::string> modules = loadedModules(r.err);
    ASSERT_TRUE(modules.count("picsift.exe")) << r.err;
    for (const char* heavy : {"shell32.dll", "user32.dll", "gdi32.dll"}) {
      EXPECT_FALSE(modules.count(heavy)) << heavy << " in " << listed(modules);
    }
    EXPECT_EQ(modules.count("bcrypt.dll"), row.version ? 1u : 0u) << listed(modules);
    // The program, kernelbase, kernel32 and the C runtime are the least any
    // program loads; the digest library brings advapi32 and two more.
    if (!row.version) {
      EXPECT_LE(modules.size(), 6u) << listed(modules);
    }
  }
}

}  // namespace
