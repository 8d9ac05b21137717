// stub: to be written
#include "digest.h"
namespace picsift::digest {
std::pair<std::string, platform::Error> digestStream(Algorithm, const ChunkReader&) { return {}; }
}
