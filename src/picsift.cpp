#include "picsift.h"

#include "file.h"
#include "media.h"
#include "misc.h"
#include "output.h"
#include "platform.h"
#include "text.h"
#include "variables.h"

namespace picsift {
namespace {

// The application name is the last element of the first word, as typed.
std::string applicationName(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  const std::string& first = words.front();
  auto cut = first.find_last_of("\\/");
  return cut == std::string::npos ? first : first.substr(cut + 1);
}

bool readArgumentFile(const std::string& name, std::string& content, std::string& error) {
  auto [file, openError] = platform::openRead(name);
  if (openError) {
    error = openError.message;
    return false;
  }
  content.clear();
  char buffer[1 << 16];
  for (;;) {
    auto [count, readError] = platform::read(file, buffer, sizeof buffer);
    if (readError) {
      platform::close(file);
      error = readError.message;
      return false;
    }
    if (count == 0) break;
    content.append(buffer, count);
  }
  platform::close(file);
  return true;
}

std::string orDefault(const std::string& pattern) { return pattern.empty() ? "*" : pattern; }

}  // namespace

int run(const std::vector<std::string>& words) {
  selfExecutable();  // fixed before anything else happens
  Grammar grammar = buildGrammar(applicationName(words));
  setVersion(grammar, fullversion());
  setLetter(grammar, "help", 'h');
  setLetter(grammar, "version", 'v');

  std::vector<std::string> args(words.empty() ? words.begin() : words.begin() + 1, words.end());
  ParseResult parsed = parse(grammar, args, readArgumentFile);
  if (!parsed.invocation) {
    platform::writeOut(parsed.ending.out);
    platform::writeErr(parsed.ending.err);
    platform::flushAll();
    return parsed.ending.status;
  }

  const Invocation& inv = *parsed.invocation;
  if (inv.command == "list") {
    listout(getFiles(orDefault(inv.list.files)), inv);
  } else if (inv.command == "identify") {
    identifyFiles(inv.identify.files, inv.identify.mime);
  } else if (inv.command == "fixext") {
    fixExtensions(orDefault(inv.fixext.files), inv.fixext.rename, inv.all);
  } else if (inv.command == "split") {
    splitFiles(inv.split.on, orDefault(inv.split.files), inv.split.move);
  } else if (inv.command == "ratio") {
    if (inv.ratio.calc.empty()) {
      showResolutions();
    } else {
      auto [word, ratio] = calculateRatio(inv.ratio.calc);
      platform::writeOut(word + ", " + formatFixed(ratio, 2));
    }
  }
  platform::flushAll();
  return 0;
}

void identifyFiles(const std::string& pattern, bool mime) {
  for (const std::string& path : getFiles(pattern)) {
    std::string type = getImageType(path);
    std::string mimeType = getImageMIME(path);
    if (mime) {
      platform::writeOut(path + " is " + type + " (" + mimeType + ")\n");
    } else {
      platform::writeOut(path + " is " + type + "\n");
    }
  }
}

namespace {

// The position where the last element of a path begins (after a drive and
// the last separator).
std::size_t lastElementStart(const std::string& path) {
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    start = 2;
  }
  auto sep = path.find_last_of("\\/");
  if (sep != std::string::npos && sep + 1 > start) start = sep + 1;
  return start;
}

// Lower-case an extension for the comparison with ".<word>". Only the
// characters whose lower case is ASCII can make it match, so ASCII letters
// and the two other such characters (KELVIN SIGN and LATIN CAPITAL LETTER I
// WITH DOT ABOVE) are mapped; everything else is kept as it is.
std::string lowerForComparison(std::string_view text) {
  std::string lower;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 1;
    char32_t code = decodeUtf8(text, pos, length);
    if (code == U'\u212A') {
      lower += 'k';
    } else if (code == U'\u0130') {
      lower += 'i';
    } else if (code >= U'A' && code <= U'Z') {
      lower += static_cast<char>(code - U'A' + U'a');
    } else {
      lower.append(text.substr(pos, length));
    }
    pos += length;
  }
  return lower;
}

}  // namespace

void fixExtensions(const std::string& pattern, bool rename, bool all) {
  for (const std::string& path : getFiles(pattern)) {
    if (!isImage(path)) continue;
    std::string type = getImageType(path);
    std::size_t elementStart = lastElementStart(path);
    auto dot = path.find_last_of('.');
    std::string extension =
        dot != std::string::npos && dot >= elementStart ? path.substr(dot) : std::string();
    if (lowerForComparison(extension) == "." + type) {
      if (all) platform::writeOut(path + " has the correct " + type + " extension\n");
      continue;
    }
    platform::writeOut(path + " should have a " + type + " extension\n");
    if (!rename) continue;
    // The file keeps its folder: only its extension is repaired.
    std::string newName = path.substr(0, path.size() - extension.size()) + "." + type;
    platform::writeOut(path + " renamed to " + newName + "\n");
    if (auto error = platform::renameNoReplace(path, newName)) {
      platform::writeOut("rename " + path + " " + newName + ": " + error.message + "\n");
    }
  }
}

}  // namespace picsift
