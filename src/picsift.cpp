#include "picsift.h"

#include <exception>
#include <new>

#include "cmdline.h"
#include "cmdline_argfile.h"
#include "misc.h"
#include "platform.h"
#include "text.h"
#include "text_path.h"
#include "variables.h"

namespace picsift {
namespace {

// The application name is the last element of the first word, as typed.
std::string applicationName(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  const std::string& first = words.front();
  return first.substr(nameStart(first));
}

int runWords(const std::vector<std::string>& words) {
  // Only a run that shows the version text reads the executable to digest it.
  Grammar grammar = toolGrammar(applicationName(words), versionTitle(), fullversion);

  std::vector<std::string> args(words.empty() ? words.begin() : words.begin() + 1, words.end());
  ParseResult parsed = parse(grammar, args, readArgumentFile);
  int status = 0;
  if (!parsed.invocation) {
    platform::writeOut(parsed.ending.out);
    platform::writeErr(parsed.ending.err);
    status = parsed.ending.status;
  } else if (Error error = parsed.invocation->command->run(*parsed.invocation)) {
    // A malformed pattern is the one failure that ends a command's run.
    platform::writeErr(error.message + "\n");
    status = 2;
  }
  platform::flushAll();
  // What standard error could not take was lost, which the status tells
  // once the work is done.
  if (status == 0 && platform::errorStreamFailed()) status = 1;
  return status;
}

}  // namespace

int run(const std::vector<std::string>& words) {
  std::set_terminate(endForUncaughtException);
  // An allocation can fail anywhere; the run then ends with its error line.
  try {
    platform::setProgramName(applicationName(words));
    return runWords(words);
  } catch (...) {
    endForUncaughtException();
  }
}

void endForUncaughtException() noexcept {
  const char* message = "unexpected failure";
  try {
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  platform::exitWithError(message);
}

}  // namespace picsift
