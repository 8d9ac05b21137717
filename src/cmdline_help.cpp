// stub: to be written
#include "cmdline.h"
namespace picsift {
std::string helpScreen(const Grammar&, const Command*) { return {}; }
std::string longHelp(const Grammar&, const Command*) { return {}; }
std::string manPage(const Grammar&) { return {}; }
std::string bashCompletionScript(const Grammar&) { return {}; }
std::string zshCompletionScript(const Grammar&) { return {}; }
std::string completionCandidates(const Grammar&, const Command*, const std::string&, const std::string&) { return {}; }
}
