#include "cmdline_argfile.h"

namespace picsift {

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
  return error;
}

}  // namespace picsift
