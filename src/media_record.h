// Tells what one read of a file learns (the record the commands get of a
// file), how a file is read once, and the settings of reading ahead: what
// the Prober, the readers of a folder being listed and their shared reads
// all name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media_dimension.h"
#include "media_types.h"
#include "platform.h"

namespace picsift {

using platform::EntryType;

// What one read of a file tells, all that the commands ask of its content:
// the types its head fits (so whether it is an image, and the kind each
// draw gives) and, when asked for, the image size (and so its orientation,
// by isPortrait), and when asked for, the file's length.
struct FileProbe {
  Error openError;  // set when the file could not be looked at or opened
  KindSet kinds;    // what the first bytes of the first read fit, zero beyond them
  ImageSize size;   // 0 by 0 unless measured
  // The length in bytes of the regular file read, as the open found it; 0
  // unless asked for, and for anything else.
  std::uint64_t length = 0;
  // What the read saw of the path: its type, and which file it was where
  // the read is to be confirmed later.
  platform::FileStatus seen;
};

// Open the file at path once, if it is a regular file (known is what its
// listing said; see platform::openContent), and read its head with one read:
// the first 262 bytes, zero beyond, tested against the type table. With
// measure, that read takes the first block, and the image size is read from
// it, reading on from the same handle where the header lies past the block.
// With length, the probe carries the file's length, learnt with the open.
// A file that cannot be opened gives its error, the kinds of an all-zero
// head and 0 by 0, and writes nothing; anything that is no regular file
// reads as empty.
FileProbe probeFile(std::string_view path, EntryType known, bool measure, bool length = false);

// Return the line "open P: <message>\n" that a failed open of path reports.
std::string openFailureLine(std::string_view path, const Error& error);

// How a Prober reads.
struct ProbeOptions {
  bool measure = false;  // read the image sizes too
  // Learn the files' lengths too, each with the open that reads the file:
  // no ring's reads then (their opens tell no length), and no probes read
  // while the list was made (getFilesReading keeps no lengths).
  bool length = false;
  // The caller renames or moves files by what it is given, and the path may
  // have changed since a reader read it (the caller's own rename of a file a
  // later path links to, or anyone writing the file): every probe it takes
  // is then a read of what the path holds when it is taken. Where a file
  // held open stands in nobody's way, a reader keeps the file it read open,
  // and the caller checks that the path still names that file and reads
  // its content again; otherwise, or when the path names another file now,
  // the caller reads the path itself.
  bool confirm = false;
  // How many probes the readers may hold ahead of the caller at most. Every
  // one is a slot of some 128 bytes made before the first read, and readers
  // that fill the window sleep until half of it is taken: a thousand keeps
  // both costs small. A slot that holds a file open for the caller counts
  // against the handles the process may hold: a quarter of them at most.
  std::size_t window = 1024;
};

// When readers read through a ring, where the system offers one (see
// platform::Ring): never; those of a Prober always and those that read
// while a folder is listed once their reads have been slow (the usual
// setting); or all of them from the start.
enum class Rings { never, whenSlow, always };

}  // namespace picsift
