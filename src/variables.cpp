/*
 * Builds the table of commands, flags and arguments that the command line is read against, and
 * holds the texts that name the build. An entry with a value to store carries a small function
 * that takes an Invocation and returns the address of one of its fields, so the table itself holds
 * no parsed values. buildGrammar fills in the plain table. toolGrammar starts from that table,
 * adds what concerns the version and the short letters, and seals it as the last step before
 * handing it out.
 */
#include "variables.h"

namespace picsift {

// The build system passes the project's version; a build without it still
// names one.
#ifndef PICSIFT_VERSION
#define PICSIFT_VERSION "0.0.0"
#endif

// A const object at namespace scope is private to its file by default; the extern declarations in
// variables.h are what let other files link to these three, so that include has to stay.
const char* const appVersion = PICSIFT_VERSION;
// A fixed text, not the compiler's clock, so building again gives the same stamp. The end-to-end
// version test expects this very text on its Build line, so the two change together.
const char* const buildStamp = "2018-08-14-19:15";
const char* const gitCommit = "";

Grammar buildGrammar(std::string appName) {
  Grammar g;
  g.appName = std::move(appName);
  // Of these flags only all has a boolField and so leaves a value in the Invocation. There is no
  // version entry here, and help has no letter yet; toolGrammar supplies both. Designated
  // initializers must follow the order in which the members are declared, so a new entry keeps the
  // order name, letter, help, hidden, boolField.
  g.globalFlags = {
      {.name = "help",
       .help = "Show context-sensitive help (also try --help-long and --help-man)."},
      {.name = "help-long", .help = "Generate long help.", .hidden = true},
      {.name = "help-man", .help = "Generate a man page.", .hidden = true},
      {.name = "completion-bash",
       .help = "Output possible completions for the given args.",
       .hidden = true},
      {.name = "completion-script-bash",
       .help = "Generate completion script for bash.",
       .hidden = true},
      {.name = "completion-script-zsh",
       .help = "Generate completion script for ZSH.",
       .hidden = true},
      {.name = "all",
       .letter = 'a',
       .help = "List All Files",
       .boolField = [](Invocation& i) { return &i.all; }},
  };
  // Commands may share a letter among themselves: r is ratio under list but rename under fixext,
  // and o is orientation under list but on under split. The letters a, h and v belong to global
  // flags, and no command uses them. The flag on is the one that takes a text, hence its kind and
  // its textField; it is also the one required flag, so split without it ends in an error.
  g.commands = {
      {.name = "list",
       .alias = "l",
       .help = "Lists images with standard details",
       .flags =
           {
               {.name = "compact",
                .letter = 'c',
                .help = "Compact List Style",
                .boolField = [](Invocation& i) { return &i.list.compact; }},
               {.name = "size",
                .letter = 's',
                .help = "Show Size",
                .boolField = [](Invocation& i) { return &i.list.size; }},
               {.name = "orientation",
                .letter = 'o',
                .help = "Show Orientation",
                .boolField = [](Invocation& i) { return &i.list.orientation; }},
               {.name = "ratio",
                .letter = 'r',
                .help = "Show Ratio",
                .boolField = [](Invocation& i) { return &i.list.ratio; }},
               {.name = "type",
                .letter = 't',
                .help = "Show Type",
                .boolField = [](Invocation& i) { return &i.list.type; }},
               {.name = "mime",
                .letter = 'm',
                .help = "Show MIME",
                .boolField = [](Invocation& i) { return &i.list.mime; }},
           },
       .args = {{.name = "File(s)",
                 .help = "Pass fil(s) for listing",
                 .field = [](Invocation& i) { return &i.list.files; }}}},
      {.name = "identify",
       .alias = "i",
       .help = "Identify Image Type",
       .flags = {{.name = "mime",
                  .letter = 'm',
                  .help = "MIME Type",
                  .boolField = [](Invocation& i) { return &i.identify.mime; }}},
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = [](Invocation& i) { return &i.identify.files; }}}},
      {.name = "fixext",
       .alias = "f",
       .help = "Fix file extensions",
       .flags = {{.name = "rename",
                  .letter = 'r',
                  .help = "Rename File(s)",
                  .boolField = [](Invocation& i) { return &i.fixext.rename; }}},
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = [](Invocation& i) { return &i.fixext.files; }}}},
      {.name = "split",
       .alias = "s",
       .help = "Show & Move files depending on ratio",
       .flags =
           {
               {.name = "on",
                .letter = 'o',
                .kind = FlagKind::text,
                .help = "Rule to split on (ex: Orientation or 1.77",
                .required = true,
                .textField = [](Invocation& i) { return &i.split.on; }},
               {.name = "move",
                .letter = 'm',
                .help = "Move files",
                .boolField = [](Invocation& i) { return &i.split.move; }},
           },
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = [](Invocation& i) { return &i.split.files; }}}},
      {.name = "ratio",
       .alias = "r",
       .help = "Ratio Table",
       .args = {{.name = "calc",
                 .help = "Calculate Ratio for resolution (ex 1920x1980)",
                 .field = [](Invocation& i) { return &i.ratio.calc; }}}},
  };
  return g;
}

Grammar toolGrammar(std::string appName, std::string versionTitle, VersionText version) {
  Grammar g = buildGrammar(std::move(appName));
  // This has to precede the letter for version below, because buildGrammar's table has no flag of
  // that name to give a letter to.
  setVersion(g, std::move(versionTitle), std::move(version));
  setLetter(g, "help", 'h');
  setLetter(g, "version", 'v');
  seal(g);
  return g;
}

}  // namespace picsift
