// The words of a command line as one text, to name a case in a failure
// message.
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// Returns each word in brackets, so that empty words and spaces show.
inline std::string bracketed(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text;
}

}  // namespace fixtures
