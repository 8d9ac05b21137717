// The command-line reader on arbitrary words, with argument files served
// from the input itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline.h"
#include "fuzz.h"
#include "variables.h"

namespace {

// The input is split at every marker: the first piece holds the words,
// separated by zero bytes (which no real command-line word contains); the
// pieces after it are argument files, named 0, 1, 2, ... in order.
constexpr std::string_view marker = "\xFF\xFE";

std::vector<std::string> files;
std::size_t reads = 0;
// How many bytes of a file each feed hands over; a pipe may give any number.
std::size_t feedStep = 0;

picsift::Error readFile(const std::string& name, picsift::ArgumentFileWords& into) {
  ++reads;
  std::size_t index = 0;
  bool digits = !name.empty() && name.size() <= 3;
  for (char c : name) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!digits || index >= files.size()) return picsift::Error::of("no such file");
  std::string_view content = files[index];
  for (std::size_t at = 0; at < content.size(); at += feedStep) {
    if (into.feed(content.substr(at, feedStep))) break;
  }
  return {};
}

std::vector<std::string> split(std::string_view text, std::string_view by) {
  std::vector<std::string> pieces;
  for (;;) {
    auto at = text.find(by);
    pieces.emplace_back(text.substr(0, at));
    if (at == text.npos) return pieces;
    text.remove_prefix(at + by.size());
  }
}

// The invocation names a command of the grammar other than help, and holds
// the options that its row and the grammar make: nothing another command's.
void checkInvocation(const picsift::Grammar& grammar, const picsift::Invocation& inv) {
  bool known = false;
  for (const picsift::Command& command : grammar.commands) {
    if (&command == inv.command) known = true;
  }
  fuzz::check(known && inv.command->name != "help", "command name");
  fuzz::check((inv.own != nullptr) == (inv.command->options != nullptr), "the command's options");
  fuzz::check((inv.global != nullptr) == (grammar.globalOptions != nullptr), "global options");
}

void checkEnding(const picsift::Ending& ending) {
  fuzz::check(ending.status == 0 || ending.status == 1, "status of a parser ending");
  if (ending.status == 1) {
    const std::string start = "picsift: error: ";
    fuzz::check(ending.out.empty(), "an error writes nothing on standard output");
    fuzz::check(ending.err.compare(0, start.size(), start) == 0, "error line start");
    fuzz::check(!ending.err.empty() && ending.err.back() == '\n', "error line end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const picsift::Grammar grammar =
      picsift::toolGrammar("picsift", "picsift v0", [] { return std::string("picsift v0\n"); });
  std::vector<std::string> pieces = split(fuzz::bytes(data, size), marker);
  std::vector<std::string> words;
  if (!pieces[0].empty()) words = split(pieces[0], std::string_view("\0", 1));
  files.assign(pieces.begin() + 1, pieces.end());

  picsift::Grammar first = grammar;
  reads = 0;
  feedStep = std::string_view::npos;
  picsift::ParseResult result = picsift::parse(first, words, readFile);
  // Every file read is asked for by a word, and files may only give so many
  // words, however they name each other; twice that for the help command,
  // which reads its words again.
  fuzz::check(reads <= 2 * (words.size() + 4096), "argument files read without bound");
  if (result.invocation) {
    checkInvocation(first, *result.invocation);
  } else {
    checkEnding(result.ending);
  }

  // Parsing keeps no state between runs: the same words give the same end,
  // however the bytes of the files arrive.
  picsift::Grammar second = grammar;
  feedStep = 1 + size % 5;
  picsift::ParseResult again = picsift::parse(second, words, readFile);
  fuzz::check(again.invocation.has_value() == result.invocation.has_value(), "same outcome");
  if (!again.invocation) {
    fuzz::check(again.ending.out == result.ending.out && again.ending.err == result.ending.err &&
                    again.ending.status == result.ending.status,
                "same ending");
  }
  return 0;
}
