// The digest library behind hashFile: one implementation per platform.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform.h"

namespace picsift::digest {

enum class Algorithm { sha256, sha512, md5 };

// Fills a buffer with the next chunk: returns the count (0 at the end) or an
// error.
using ChunkReader =
    std::function<platform::Result<std::size_t>(unsigned char* buffer, std::size_t size)>;

// Feed every chunk into the digest; return the raw digest bytes, or the first
// read error.
platform::Result<std::string> digestStream(Algorithm algorithm, const ChunkReader& next);

}  // namespace picsift::digest
