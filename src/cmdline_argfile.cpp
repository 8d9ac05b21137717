#include "cmdline_argfile.h"

#include <algorithm>
#include <string_view>

#include "platform.h"
#include "text.h"

namespace picsift {
Error readArgumentFile(const std::string& name, ArgumentFileWords& into) {
  auto [file, openError] = platform::openRead(name);
  if (openError) return openError;
  char buffer[1 << 16];
  Error error;
  // Never more than into takes: a device or an endless stream is read only
  // as far as the size limit.
  while (std::size_t wanted = into.bytesToRead()) {
    auto [count, readError] =
        platform::read(file, buffer, wanted < sizeof buffer ? wanted : sizeof buffer);
    if (readError) {
      error = readError;
      break;
    }
    if (count == 0 || into.feed(std::string_view(buffer, count))) break;
  }
  platform::close(file);
  // A file without a byte-order mark that is no UTF-8 was saved in the
  // system's code page, as Windows editors and shells save "ANSI" text: a
  // byte anywhere, in a comment too, tells for the whole file.
  if (!error && !into.finish() && into.unmarked()) {
    std::vector<std::string>& words = into.words();
    if (!into.commentsAreUtf8() || !std::all_of(words.begin(), words.end(), isGeneralizedUtf8)) {
      for (std::string& word : words) word = platform::fromAnsiCodePage(word);
    }
  }
  return error;
}

}  // namespace picsift
