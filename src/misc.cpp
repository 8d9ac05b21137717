/*
 * Builds the version text: fullversion puts the build stamp, the commit and a digest of the
 * running executable, hashed anew on each call, below versionTitle's line.
 */
#include "misc.h"

#include "crypto.h"
#include "file.h"
#include "variables.h"

namespace picsift {

std::string versionTitle() { return std::string("picsift v") + appVersion; }

std::string fullversion() {
  auto digest = hashFile(selfExecutable(), "sha2").first;
  std::string text = versionTitle();
  text += "\n Build: ";
  text += buildStamp;
  text += "\n GIT: ";
  text += gitCommit;
  text += "\n SHA256: ";
  text += digest;
  text += "\n Copyright (c) 2026 the picsift developers. MIT licence.\n";
  return text;
}

}  // namespace picsift
