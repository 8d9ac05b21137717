// stub: to be written
#include "cmdline.h"
namespace picsift {
void setVersion(Grammar& g, std::string text) { g.version = std::move(text); }
void setLetter(Grammar&, const std::string&, char) {}
void seal(Grammar& g) {
  if (!g.commands.empty() && g.commands.front().name == "help") return;
  g.commands.insert(g.commands.begin(),
                    Command{"help", "", "Show help.", {}, {{"command", "Show help on command.", false, true}}});
}
ParseResult parse(Grammar&, const std::vector<std::string>&, FileReader) { return {}; }
std::string quote(const std::string& t) { return t; }
}
