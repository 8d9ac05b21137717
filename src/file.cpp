// stub: to be written
#include "file.h"
#include "platform.h"
namespace picsift {
std::optional<bool> matchName(std::string_view, std::string_view) { return false; }
std::string cleanPath(std::string_view p) { return std::string(p); }
std::optional<PathList> expandPattern(std::string_view) { return PathList{}; }
PathList getFiles(std::string_view) { return {}; }
const std::string& selfExecutable() { static const std::string path = cleanPath(platform::executablePath()); return path; }
}
