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
  Error openError;  // set when the file could not be opened
  Head head{};      // the first bytes of the first read, zero beyond them
  ImageSize size;   // 0 by 0 unless measured
};

// Open the file at path once and read its first block with one read; its
// head is the first 262 bytes of that read, zero beyond. With measure, also
// read the image size, reading on from the same handle where the header lies
// past the block. A file that cannot be opened gives its error, an all-zero
// head and 0 by 0, and writes nothing.
FileProbe probeFile(std::string_view path, bool measure);

// Return the line "open P: <message>\n" that a failed open of path reports.
std::string openFailureLine(std::string_view path, const Error& error);

// The questions of one file by its path, each answered by a read of its own.
// A file that cannot be read is no image, of the unknown kind and 0 by 0;
// getImageDimension then writes its open-failure line on standard error.
Head readHead(std::string_view path);
bool isImage(std::string_view path);
std::string getImageType(std::string_view path);
std::string getImageMIME(std::string_view path);
ImageSize getImageDimension(std::string_view path);

// Return the matches of the pattern that are images, in order, or the
// error of a malformed pattern.
std::pair<PathList, Error> getImageFiles(std::string_view pattern);

// Probes the paths of a list in their order. A long list is read ahead by
// reader threads, at most a fixed number of files ahead of the caller, and
// more readers start while reads wait for the device; a short one is read
// by the caller's thread as it asks.
class Prober {
 public:
  Prober(const PathList& paths, bool measure);
  ~Prober();  // waits for the reader threads, which end after their current file
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  // Return the probe of the next path of the list; call it once per path.
  FileProbe next();

 private:
  struct Readers;

  const PathList& paths_;
  bool measure_;
  std::size_t next_ = 0;
  std::unique_ptr<Readers> readers_;
};

// Set how many reader threads a Prober may start at most, and return the
// count before; 0 reads every file on the caller's thread. For tests that
// compare with a run on one thread; call it while no Prober exists.
unsigned setReaderThreads(unsigned count);

// An image of a selection with its size.
struct MeasuredImage {
  std::string path;
  ImageSize size;
};

// Return the matches of the pattern that are images, in order, each measured
// with the same read that tested it, or the error of a malformed pattern.
// Opens that fail are not reported: such a file is no image.
std::pair<std::vector<MeasuredImage>, Error> getMeasuredImages(std::string_view pattern);

}  // namespace picsift
