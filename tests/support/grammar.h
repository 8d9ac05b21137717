// The tool's own grammar as the command-line tests use it, and a lookup of
// its commands.
#pragma once

#include <string>

#include "cmdline.h"
#include "variables.h"

namespace picsift {

// Return the tool's grammar for the application app, sealed, with
// `version` as its version text, exactly as the tool builds it.
inline Grammar toolGrammar(const std::string& version, const std::string& app = "picsift") {
  return toolGrammar(app, version.substr(0, version.find('\n')), [version] { return version; });
}

// Return the command of the grammar with that name, or nullptr when there
// is none.
inline const Command* commandNamed(const Grammar& g, const std::string& name) {
  for (const Command& c : g.commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace picsift
