// The fixext command: extensions that fit the content.
#pragma once

#include <cstddef>
#include <string>

#include "file.h"
#include "file_disk.h"
#include "media_types.h"
#include "platform.h"

namespace picsift {

// The fixext command's options.
struct FixextOptions {
  std::string files;  // the pattern, as typed; none means every file
  bool rename = false;
};

// Report the images among the matches of the pattern whose extension names
// no type their content fits (with all, the fitting ones too) and, with
// rename, give them the extension of the type drawn for them; a rename never
// replaces a file. Returns the error of a malformed pattern.
Error fixExtensions(const FixextOptions& options, bool all, Disk& disk = systemDisk());

// Judge path i of paths, whose content fits kinds, by its extension, as
// fixExtensions judges each match, through disk: nothing for content that is
// no image; for an image, the draw of its type from drawStart, the line that
// says its extension is wrong (with all, that it is right too) and, with
// rename, the line that names the rename, flushed, then the rename, whose
// failure gets the line "rename P N: <reason>" on standard output.
void fixExtension(const PathList& paths, std::size_t i, const KindSet& kinds, std::size_t drawStart,
                  bool rename, bool all, Disk& disk);

}  // namespace picsift
