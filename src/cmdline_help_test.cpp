#include <gtest/gtest.h>

#include <algorithm>

#include "cmdline.h"
#include "support/goldens.h"
#include "support/grammar.h"

namespace picsift {
namespace {

const char* const versionText = "picsift v0.1.6\n Build: 2018-08-14-19:15\n GIT: \n";

const std::string globalRows = goldens::globalFlagRows();

TEST(HelpScreen, EveryScopeOfTheToolsGrammar) {
  Grammar g = toolGrammar(versionText);
  const std::string filesArg = "Args:\n  [<File(s)>]  Pass file(s) for identification\n\n";
  struct Case {
    std::string scope;  // empty for the top level
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", goldens::topHelpScreen("picsift")},
      {"list", goldens::listHelpScreen("picsift")},
      {"identify",
       "usage: picsift identify [<flags>] [<File(s)>]\n\nIdentify Image Type\n\nFlags:\n" +
           globalRows + "  -m, --mime     MIME Type\n\n" + filesArg},
      {"fixext", "usage: picsift fixext [<flags>] [<File(s)>]\n\nFix file extensions\n\nFlags:\n" +
                     globalRows + "  -r, --rename   Rename File(s)\n\n" + filesArg},
      {"split", goldens::splitHelpScreen("picsift")},
      {"ratio", "usage: picsift ratio [<calc>]\n\nRatio Table\n\nFlags:\n" + globalRows +
                    "\nArgs:\n  [<calc>]  Calculate Ratio for resolution (ex 1920x1980)\n\n"},
      {"help", "usage: picsift help [<command>...]\n\nShow help.\n\nFlags:\n" + globalRows +
                   "\nArgs:\n  [<command>]  Show help on command.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scope '" + c.scope + "'");
    const Command* scope = c.scope.empty() ? nullptr : commandNamed(g, c.scope);
    ASSERT_TRUE(c.scope.empty() || scope);
    EXPECT_EQ(helpScreen(g, scope), c.expected);
  }
}

// A grammar of odd shapes that the tool's own never has.
Grammar oddGrammar() {
  Grammar g;
  g.appName = "odd";
  g.help =
      "An application help text long enough to need two lines when it is wrapped at eighty "
      "columns of text.";
  g.globalFlags = {
      {"help", 'h', FlagKind::boolean, "Show help.", false, false},
      {"secret", 0, FlagKind::boolean, "Never shown.", true, false},
      {"plain", 0, FlagKind::boolean, "No letter.", false, false},
  };
  g.commands = {
      {"go",
       "g",
       "",
       {
           {"force", 0, FlagKind::boolean, "Required switch.", false, true},
           {"a-very-long-flag-name-indeed", 'x', FlagKind::text,
            "Help beside a long cell that also needs wrapping because it goes on and on past "
            "the end of the line.",
            false, false},
       },
       {{"target", "Where to go.", true, false}}},
      {"quiet", "", "Nothing to see.", {}, {}},
  };
  seal(g);
  return g;
}

TEST(HelpScreen, LaysOutCellsThatTheToolsGrammarNeverHas) {
  Grammar g = oddGrammar();
  // A letterless flag lines up under "-h, "; a cell of 30 or more gets its
  // own line and does not widen the column; a required boolean is named in
  // the usage line; a command without help text has no text block.
  EXPECT_EQ(helpScreen(g, commandNamed(g, "go")),
            "usage: odd go --[no-]force [<flags>] <target>\n"
            "\n"
            "Flags:\n"
            "  -h, --help   Show help.\n"
            "      --plain  No letter.\n"
            "      --force  Required switch.\n"
            "  -x, --a-very-long-flag-name-indeed=A-VERY-LONG-FLAG-NAME-INDEED  \n"
            "               Help beside a long cell that also needs wrapping because it goes\n"
            "               on and on past the end of the line.\n"
            "\n"
            "Args:\n"
            "  <target>  Where to go.\n"
            "\n");
  EXPECT_EQ(helpScreen(g, nullptr),
            "usage: odd [<flags>] <command> [<args> ...]\n"
            "\n"
            "An application help text long enough to need two lines when it is wrapped at\n"
            "eighty columns of text.\n"
            "\n"
            "Flags:\n"
            "  -h, --help   Show help.\n"
            "      --plain  No letter.\n"
            "\n"
            "Commands:\n"
            "  help [<command>...]\n"
            "    Show help.\n"
            "\n"
            "  go --[no-]force [<flags>] <target>\n"
            "\n"
            "  quiet\n"
            "    Nothing to see.\n"
            "\n"
            "\n");
}

TEST(HelpScreen, WrapsAtWhiteSpaceRunsAndKeepsOverlongWords) {
  Grammar g;
  g.appName = "w";
  g.globalFlags = {{"flag", 0, FlagKind::boolean,
                    "  spaced\tout \n words " + std::string(70, 'x') + " end", false, false}};
  seal(g);
  // No flag has a letter, so the cell is just the long name; the 70-letter
  // word overflows the 70 columns left, yet is placed whole on its own line.
  std::string screen = helpScreen(g, nullptr);
  EXPECT_NE(screen.find("Flags:\n"
                        "  --flag  spaced out words\n"
                        "          " +
                        std::string(70, 'x') +
                        "\n"
                        "          end\n"),
            std::string::npos)
      << screen;
}

TEST(LongHelp, ListsEveryCommandWithItsOwnFlags) {
  Grammar g = toolGrammar(versionText);
  const std::string commands =
      "Commands:\n"
      "  help [<command>...]\n"
      "    Show help.\n"
      "\n"
      "\n"
      "  list [<flags>] [<File(s)>]\n"
      "    Lists images with standard details\n"
      "\n"
      "    -c, --compact      Compact List Style\n"
      "    -s, --size         Show Size\n"
      "    -o, --orientation  Show Orientation\n"
      "    -r, --ratio        Show Ratio\n"
      "    -t, --type         Show Type\n"
      "    -m, --mime         Show MIME\n"
      "\n"
      "  identify [<flags>] [<File(s)>]\n"
      "    Identify Image Type\n"
      "\n"
      "    -m, --mime  MIME Type\n"
      "\n"
      "  fixext [<flags>] [<File(s)>]\n"
      "    Fix file extensions\n"
      "\n"
      "    -r, --rename  Rename File(s)\n"
      "\n"
      "  split --on=ON [<flags>] [<File(s)>]\n"
      "    Show & Move files depending on ratio\n"
      "\n"
      "    -o, --on=ON  Rule to split on (ex: Orientation or 1.77\n"
      "    -m, --move   Move files\n"
      "\n"
      "  ratio [<calc>]\n"
      "    Ratio Table\n"
      "\n"
      "\n"
      "\n";
  const std::string usage = "usage: picsift [<flags>] <command> [<args> ...]\n\n";
  EXPECT_EQ(longHelp(g, nullptr), usage + "Flags:\n" + globalRows + "\n" + commands);
  // A named command keeps the top-level usage line but brings its flags and
  // the Args block.
  EXPECT_EQ(longHelp(g, commandNamed(g, "ratio")),
            usage + "Flags:\n" + globalRows +
                "\nArgs:\n  [<calc>]  Calculate Ratio for resolution (ex 1920x1980)\n\n" +
                commands);
}

TEST(LongHelp, WrapsCommandFlagsBesideTheirColumn) {
  Grammar g = oddGrammar();
  std::string text = longHelp(g, nullptr);
  EXPECT_NE(
      text.find("  go --[no-]force [<flags>] <target>\n"
                "\n"
                "        --force  Required switch.\n"
                "    -x, --a-very-long-flag-name-indeed=A-VERY-LONG-FLAG-NAME-INDEED  \n"
                "                 Help beside a long cell that also needs wrapping because it\n"
                "                 goes on and on past the end of the line.\n"
                "\n"),
      std::string::npos)
      << text;
}

TEST(ManPage, IsTroffOfTheWholeGrammarInOrder) {
  Grammar g = toolGrammar(versionText);
  EXPECT_EQ(manPage(g),
            ".TH picsift 1 \"picsift v0.1.6\" \"\"\n"
            ".SH \"NAME\"\n"
            "picsift\n"
            ".SH \"SYNOPSIS\"\n"
            ".TP\n"
            "\\fBpicsift [<flags>] <command> [<args> ...]\\fR\n"
            ".SH \"DESCRIPTION\"\n"
            "\n"
            ".SH \"OPTIONS\"\n"
            ".TP\n"
            "\\fB\\-h, \\-\\-help\\fR\n"
            "Show context\\-sensitive help (also try \\-\\-help\\-long and \\-\\-help\\-man).\n"
            ".TP\n"
            "\\fB\\-a, \\-\\-all\\fR\n"
            "List All Files\n"
            ".TP\n"
            "\\fB\\-v, \\-\\-version\\fR\n"
            "Show application version.\n"
            ".SH \"COMMANDS\"\n"
            ".SS\n"
            "\\fBhelp [<command>...]\\fR\n"
            ".PP\n"
            "Show help.\n"
            ".SS\n"
            "\\fBlist [<flags>] [<File(s)>]\\fR\n"
            ".PP\n"
            "Lists images with standard details\n"
            ".TP\n"
            "\\fB\\-c, \\-\\-compact\\fR\n"
            "Compact List Style\n"
            ".TP\n"
            "\\fB\\-s, \\-\\-size\\fR\n"
            "Show Size\n"
            ".TP\n"
            "\\fB\\-o, \\-\\-orientation\\fR\n"
            "Show Orientation\n"
            ".TP\n"
            "\\fB\\-r, \\-\\-ratio\\fR\n"
            "Show Ratio\n"
            ".TP\n"
            "\\fB\\-t, \\-\\-type\\fR\n"
            "Show Type\n"
            ".TP\n"
            "\\fB\\-m, \\-\\-mime\\fR\n"
            "Show MIME\n"
            ".SS\n"
            "\\fBidentify [<flags>] [<File(s)>]\\fR\n"
            ".PP\n"
            "Identify Image Type\n"
            ".TP\n"
            "\\fB\\-m, \\-\\-mime\\fR\n"
            "MIME Type\n"
            ".SS\n"
            "\\fBfixext [<flags>] [<File(s)>]\\fR\n"
            ".PP\n"
            "Fix file extensions\n"
            ".TP\n"
            "\\fB\\-r, \\-\\-rename\\fR\n"
            "Rename File(s)\n"
            ".SS\n"
            "\\fBsplit \\-\\-on=ON [<flags>] [<File(s)>]\\fR\n"
            ".PP\n"
            "Show & Move files depending on ratio\n"
            ".TP\n"
            "\\fB\\-o, \\-\\-on=ON\\fR\n"
            "Rule to split on (ex: Orientation or 1.77\n"
            ".TP\n"
            "\\fB\\-m, \\-\\-move\\fR\n"
            "Move files\n"
            ".SS\n"
            "\\fBratio [<calc>]\\fR\n"
            ".PP\n"
            "Ratio Table\n");
}

TEST(ManPage, KeepsTroffSyntaxOutOfTheTexts) {
  Grammar g;
  g.appName = "m";
  g.versionTitle = "say \"hi\"\n.not a request";
  g.globalFlags = {{"dot", 0, FlagKind::boolean, ".starts with a dot, has a \\ too", false, false},
                   {"tick", 0, FlagKind::boolean, "'starts with a quote", false, false}};
  seal(g);
  std::string page = manPage(g);
  EXPECT_EQ(page.substr(0, page.find('\n')), ".TH m 1 \"say \"\"hi\"\"\" \"\"");
  EXPECT_NE(page.find("\n\\&.starts with a dot, has a \\e too\n"), std::string::npos) << page;
  EXPECT_NE(page.find("\n\\&'starts with a quote\n"), std::string::npos) << page;
}

TEST(Completion, ScriptsCallTheToolForCandidates) {
  Grammar g = toolGrammar(versionText);
  const std::string function =
      "_picsift_bash_autocomplete() {\n"
      "    local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "    local candidates i\n"
      "    local -a typed=()\n"
      "    for ((i = 1; i <= COMP_CWORD; i++)); do\n"
      "        typed+=(\"${COMP_WORDS[i]}\")\n"
      "    done\n"
      "    candidates=$(\"${COMP_WORDS[0]}\" --completion-bash \"${typed[@]}\")\n"
      "    COMPREPLY=($(compgen -W \"${candidates}\" -- \"${cur}\"))\n"
      "    return 0\n"
      "}\n"
      "complete -o default -F _picsift_bash_autocomplete picsift\n";
  EXPECT_EQ(bashCompletionScript(g), function);
  EXPECT_EQ(zshCompletionScript(g),
            "#compdef picsift\n"
            "autoload -U compinit && compinit\n"
            "autoload -U bashcompinit && bashcompinit\n"
            "\n" +
                function +
                "if (( $+compstate )); then\n"
                "    _bash_complete -o default -F _picsift_bash_autocomplete\n"
                "fi\n");
}

TEST(Completion, CandidatesFollowTheLastTwoWords) {
  Grammar g = toolGrammar(versionText);
  const std::string commands = "help\nlist\nidentify\nfixext\nsplit\nratio";
  const std::string globals = "--help\n--all\n--version";
  struct Case {
    std::string selected;  // empty when no command is selected
    std::string previous;
    std::string last;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "", "", commands},
      {"", "", "li", commands},
      {"", "-a", "", commands},
      {"list", "list", "", ""},
      {"list", "list", "-s", ""},
      // A flag being typed: every visible flag of the level, own flags first.
      {"", "", "--", globals},
      {"", "", "--v", globals},
      {"list", "list", "--",
       "--compact\n--size\n--orientation\n--ratio\n--type\n--mime\n" + globals},
      {"split", "", "--o", "--on\n--move\n" + globals},
      {"ratio", "ratio", "--", globals},
      // A complete flag name: back to the plain candidates.
      {"", "", "--all", commands},
      {"", "", "--help-long", commands},
      {"list", "", "--size", ""},
      {"list", "", "--all", ""},
      // The word after a flag: judged by the flag before it.
      {"", "--all", "", commands},
      {"split", "--on", "1.77", ""},
      {"split", "--o", "x", "--on\n--move\n" + globals},
      // A flag of another command is no flag of this level.
      {"identify", "", "--size", "--mime\n" + globals},
      {"", "", "--size", globals},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selected '" + c.selected + "', previous '" + c.previous + "', last '" + c.last +
                 "'");
    const Command* selected = c.selected.empty() ? nullptr : commandNamed(g, c.selected);
    ASSERT_TRUE(c.selected.empty() || selected);
    EXPECT_EQ(completionCandidates(g, selected, c.previous, c.last), c.expected);
  }
}

TEST(HelpTexts, NeverShowHiddenFlagsOrAliases) {
  Grammar g = toolGrammar(versionText);
  std::vector<std::pair<std::string, std::string>> texts = {
      {"top screen", helpScreen(g, nullptr)},
      {"long help", longHelp(g, nullptr)},
      {"man page", manPage(g)},
  };
  for (const Command& c : g.commands) {
    texts.push_back({c.name + " screen", helpScreen(g, &c)});
    texts.push_back({c.name + " long help", longHelp(g, &c)});
  }
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    for (const Flag& f : g.globalFlags) {
      if (f.hidden) {
        EXPECT_EQ(text.find(f.help), std::string::npos) << f.name;
      }
    }
    for (const Command& c : g.commands) {
      if (c.alias.empty()) continue;
      EXPECT_EQ(text.find("  " + c.alias + " "), std::string::npos) << c.alias;
      EXPECT_EQ(text.find("fB" + c.alias + " "), std::string::npos) << c.alias;
    }
  }
}

}  // namespace
}  // namespace picsift
