#include "cmdline_argfile.h"

#include <algorithm>
#include <string_view>

#include "platform.h"
#include "text.h"

namespace picsift {
namespace {

// Return whether text is UTF-8, in the generalized form that also carries
// the names Windows allows and UTF-16 cannot pair.
bool validUtf8(std::string_view text) {
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    if (decodeGeneralizedUtf8(text, at, length) == 0xFFFD && length == 1) return false;
  }
  return true;
}

}  // namespace

Error readArgumentFile(const std::string& name, ArgumentFileWords& into) {
  auto [file, openError] = platform::openRead(name);
  if (openError) return openError;
  char buffer[1 << 16];
  Error error;
  // Never more than into has room for: a device or an endless stream is
  // read only as far as the size limit.
  while (std::size_t room = into.room()) {
    auto [count, readError] =
        platform::read(file, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (readError) {
      error = readError;
      break;
    }
    if (count == 0 || !into.feed(std::string_view(buffer, count))) break;
  }
  platform::close(file);
  // A file without a byte-order mark that is no UTF-8 was saved in the
  // system's code page, as Windows editors and shells save "ANSI" text.
  if (!error && into.finish() && into.unmarked()) {
    std::vector<std::string>& words = into.words();
    if (!std::all_of(words.begin(), words.end(), validUtf8)) {
      for (std::string& word : words) word = platform::fromAnsiCodePage(word);
    }
  }
  return error;
}

}  // namespace picsift
