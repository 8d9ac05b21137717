/*
 * Describes the tool's command line as data: a table of commands, each with its flags, its
 * arguments, a maker for its options struct and a function to run. The flags and arguments are
 * bound to struct members, and the run functions read those same structs back through two small
 * accessors before calling the command's code. buildGrammar fills the table, and toolGrammar
 * completes it with the version text and letters and then seals it, so additions belong before
 * that last step. The strings that describe the build are defined here too.
 */
#include "variables.h"

#include "media_ratio.h"
#include "output_list.h"
#include "picsift_fixext.h"
#include "picsift_identify.h"
#include "picsift_split.h"

namespace picsift {
namespace {

// Own must be the type that the same command's row gives to makeOptions: a row that makes
// ListOptions has to read own<ListOptions>. The rows keep that pairing by hand. The pointer is
// dereferenced unchecked, so an invocation must carry options before run is called.
template <typename Own>
const Own& own(const Invocation& invocation) {
  return optionsAs<Own>(*invocation.own);
}
// Goes with the globalOptions maker set in buildGrammar; both must name the same struct.
const GlobalOptions& global(const Invocation& invocation) {
  return optionsAs<GlobalOptions>(*invocation.global);
}

}  // namespace

// The build system passes the project's version; a build without it still
// names one.
#ifndef PICSIFT_VERSION
#define PICSIFT_VERSION "0.0.0"
#endif

// The extern declarations in variables.h give these three external linkage; a const pointer at
// namespace scope would otherwise be private to its source file. PICSIFT_VERSION has to expand to
// a string literal.
const char* const appVersion = PICSIFT_VERSION;
// The end-to-end version test compares this text literally, so the two must change together.
const char* const buildStamp = "2018-08-14-19:15";
const char* const gitCommit = "";

Grammar buildGrammar(std::string appName) {
  Grammar g;
  g.appName = std::move(appName);
  g.globalFlags = parserFlags();
  // Added after the parser's own flags. Its value is handed on by the run functions of list and
  // fixext only; the other commands accept the flag but do not pass it to their code.
  g.globalFlags.push_back({.name = "all",
                           .letter = 'a',
                           .help = "List All Files",
                           .boolField = field<&GlobalOptions::all>});
  g.globalOptions = makeOptions<GlobalOptions>;
  // Flag letters belong to their command, so m can mean mime under list and move under split, but
  // they must stay clear of the global a and of the h and v that toolGrammar assigns. Most flags
  // are switches bound by boolField, which also answer to a --no- form. The flag on of split is of
  // kind text, takes a value through textField and is required, so split without it ends in an
  // error before any file is looked at.
  g.commands = {
      {.name = "list",
       .alias = "l",
       .help = "Lists images with standard details",
       .flags =
           {
               {.name = "compact",
                .letter = 'c',
                .help = "Compact List Style",
                .boolField = field<&ListOptions::compact>},
               {.name = "size",
                .letter = 's',
                .help = "Show Size",
                .boolField = field<&ListOptions::size>},
               {.name = "orientation",
                .letter = 'o',
                .help = "Show Orientation",
                .boolField = field<&ListOptions::orientation>},
               {.name = "ratio",
                .letter = 'r',
                .help = "Show Ratio",
                .boolField = field<&ListOptions::ratio>},
               {.name = "type",
                .letter = 't',
                .help = "Show Type",
                .boolField = field<&ListOptions::type>},
               {.name = "mime",
                .letter = 'm',
                .help = "Show MIME",
                .boolField = field<&ListOptions::mime>},
           },
       .args = {{.name = "File(s)",
                 .help = "Pass fil(s) for listing",
                 .field = field<&ListOptions::files>}},
       .options = makeOptions<ListOptions>,
       .run = [](const Invocation& i) { return listFiles(own<ListOptions>(i), global(i).all); }},
      {.name = "identify",
       .alias = "i",
       .help = "Identify Image Type",
       .flags = {{.name = "mime",
                  .letter = 'm',
                  .help = "MIME Type",
                  .boolField = field<&IdentifyOptions::mime>}},
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = field<&IdentifyOptions::files>}},
       .options = makeOptions<IdentifyOptions>,
       .run = [](const Invocation& i) { return identifyFiles(own<IdentifyOptions>(i)); }},
      {.name = "fixext",
       .alias = "f",
       .help = "Fix file extensions",
       .flags = {{.name = "rename",
                  .letter = 'r',
                  .help = "Rename File(s)",
                  .boolField = field<&FixextOptions::rename>}},
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = field<&FixextOptions::files>}},
       .options = makeOptions<FixextOptions>,
       .run =
           [](const Invocation& i) { return fixExtensions(own<FixextOptions>(i), global(i).all); }},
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
                .textField = field<&SplitOptions::on>},
               {.name = "move",
                .letter = 'm',
                .help = "Move files",
                .boolField = field<&SplitOptions::move>},
           },
       .args = {{.name = "File(s)",
                 .help = "Pass file(s) for identification",
                 .field = field<&SplitOptions::files>}},
       .options = makeOptions<SplitOptions>,
       .run = [](const Invocation& i) { return splitFiles(own<SplitOptions>(i)); }},
      {.name = "ratio",
       .alias = "r",
       .help = "Ratio Table",
       .args = {{.name = "calc",
                 .help = "Calculate Ratio for resolution (ex 1920x1980)",
                 .field = field<&RatioOptions::calc>}},
       .options = makeOptions<RatioOptions>,
       .run =
           [](const Invocation& i) {
             // run has to yield an Error, and nothing from showRatio is used as one, so a default
             // Error is returned after the call.
             showRatio(own<RatioOptions>(i));
             return Error{};
           }},
  };
  return g;
}

// The name, title and composer are taken by value and moved on, so a caller can hand over
// temporaries without a copy.
Grammar toolGrammar(std::string appName, std::string versionTitle, VersionText version) {
  Grammar g = buildGrammar(std::move(appName));
  // The header counts the version flag among the things added to buildGrammar's result, so the
  // version text is set before the letter v is given to that flag.
  setVersion(g, std::move(versionTitle), std::move(version));
  setLetter(g, FlagAction::help, 'h');
  setLetter(g, FlagAction::version, 'v');
  // Comes last because the letters above still change the grammar.
  seal(g);
  return g;
}

}  // namespace picsift
