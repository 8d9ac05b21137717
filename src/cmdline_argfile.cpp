#include "cmdline_argfile.h"

namespace picsift {

std::pair<std::string, Error> readArgumentFile(const std::string& name) {
  auto [file, openError] = platform::openRead(name);
  if (openError) return {std::string(), openError};
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    auto [count, readError] = platform::read(file, buffer, sizeof buffer);
    if (readError) {
      platform::close(file);
      return {std::string(), readError};
    }
    if (count == 0) break;
    content.append(buffer, count);
  }
  platform::close(file);
  return {std::move(content), {}};
}

}  // namespace picsift
