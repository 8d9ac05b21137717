// The tool's own grammar as the command-line tests build it, and a lookup of
// its commands.
#pragma once

#include <string>

#include "cmdline.h"
#include "variables.h"

namespace picsift {

// Returns the tool's grammar for the application "picsift", sealed, with
// `version` as its version text and the letters the tool gives help and
// version.
inline Grammar toolGrammar(const std::string& version) {
  Grammar g = buildGrammar("picsift");
  setVersion(g, version);
  setLetter(g, "help", 'h');
  setLetter(g, "version", 'v');
  seal(g);
  return g;
}

// Returns the command of the grammar with that name, or nullptr when there
// is none.
inline const Command* commandNamed(const Grammar& g, const std::string& name) {
  for (const Command& c : g.commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace picsift
