// stub: to be written
#include "media.h"
namespace picsift {
Head readHead(std::string_view) { return Head{}; }
bool headIsImage(const Head&) { return false; }
FileKind lookupKind(const Head&, std::size_t) { return {"unknown", ""}; }
std::size_t kindCount() { return 60; }
bool isImage(std::string_view) { return false; }
std::string getImageType(std::string_view) { return "unknown"; }
std::string getImageMIME(std::string_view) { return ""; }
PathList getImageFiles(std::string_view) { return {}; }
}
