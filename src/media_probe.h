// One open and one read per file, and reading the files of a list ahead of
// the caller on a few threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.h"
#include "media_dimension.h"
#include "media_types.h"
#include "platform.h"

namespace picsift {

// What one read of a file tells: the head for the type table and, when
// asked for, the image size.
struct FileProbe {
  Error openError;  // set when the file could not be looked at or opened
  Head head{};      // the first bytes of the first read, zero beyond them
  ImageSize size;   // 0 by 0 unless measured
  // What the read saw of the path: its type, and its identity when asked
  // for, so that a later look can tell whether the path still holds it.
  platform::FileStatus seen;
};

// Open the file at path once, if it is a regular file (known is what its
// listing said; see platform::openContent), and read its head with one read:
// the first 262 bytes, zero beyond. With measure, that read takes the first
// block, and the image size is read from it, reading on from the same handle
// where the header lies past the block; with identify, note the identity of
// what was read. A file that cannot be opened gives its error, an all-zero
// head and 0 by 0, and writes nothing; anything that is no regular file
// reads as empty.
FileProbe probeFile(std::string_view path, EntryType known, bool measure, bool identify = false);

// Return the line "open P: <message>\n" that a failed open of path reports.
std::string openFailureLine(std::string_view path, const Error& error);

// How a Prober reads.
struct ProbeOptions {
  bool measure = false;   // read the image sizes too
  bool identify = false;  // note what each read saw, for a later look
  // The caller renames or moves files as it goes, which can change what a
  // later path of the list holds (a link to a file it moved, say): every
  // probe it takes is then one of what the path holds at that moment.
  bool confirm = false;
  // How many probes the readers may hold ahead of the caller at most. Every
  // one is a slot of some 400 bytes made before the first read, and readers
  // that fill the window sleep until half of it is taken: a thousand keeps
  // both costs small.
  std::size_t window = 1024;
};

// Probes the paths of a list in their order. A long list is read ahead by
// reader threads, at most a window of files ahead of the caller, and more
// readers start while reads wait for the device; a short one is read by the
// caller's thread as it asks. Whatever fails on a reader (memory above all)
// is thrown on the caller's thread, by next.
class Prober {
 public:
  Prober(const PathList& paths, ProbeOptions options);
  ~Prober();  // stops the readers, which end after their current file
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  // Return the probe of the next path of the list; call it once per path.
  FileProbe next();

 private:
  struct Readers;

  const PathList& paths_;
  ProbeOptions options_;
  std::size_t next_ = 0;
  std::unique_ptr<Readers> readers_;
};

// Set how many reader threads a Prober may start at most, and return the
// count before; 0 reads every file on the caller's thread, each when the
// caller comes to it. For tests that compare with a run on one thread; call
// it while no Prober exists.
unsigned setReaderThreads(unsigned count);

// The images among the matches of a pattern, each with its size and what
// the read that measured it saw.
struct ImageSelection {
  PathList paths;
  std::vector<ImageSize> sizes;
  std::vector<platform::FileStatus> seen;
};

// Return the matches of the pattern that are images, in order, each
// measured with the same read that tested it (with identify, noting what it
// read), or the error of a malformed pattern. Opens that fail are not
// reported: such a file is no image.
std::pair<ImageSelection, Error> getMeasuredImages(std::string_view pattern, bool identify);

// Return the size of image k as its path holds it now, with the error of an
// open that failed: with confirm, the size measured at selection when one
// look shows the path still holds what was read then, otherwise a new read
// (always a new read where files are read on the caller's thread).
std::pair<ImageSize, Error> sizeNow(const ImageSelection& images, std::size_t k, bool confirm);

}  // namespace picsift
