// One open and one read per file, and reading the files of a list ahead of
// the caller on a few threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.h"
#include "media_record.h"
#include "platform.h"

namespace picsift {

// Probes the paths of a list in their order. A long list is read ahead by
// reader threads, at most a window of files ahead of the caller, and more
// readers start while reads wait for the device; a short one is read by the
// caller's thread as it asks, and so is a long one on a processor alone
// until its reads wait for the device. What fails on a reader (memory above
// all) leaves the path to the caller's thread, which reads it in next.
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
  struct OwnReads;

  // Start readers of the paths from index from on, for the processors.
  void startReaders(std::size_t from, std::size_t processors);
  // Take a ring of the caller's own, where the system offers one.
  void openOwnRing();
  // Return the probe of path i (not tagged) from the readers, or read on the
  // caller's thread where there are none.
  FileProbe probeAt(std::size_t i);

  const PathList& paths_;
  ProbeOptions options_;
  std::size_t next_ = 0;
  std::unique_ptr<Readers> readers_;
  std::unique_ptr<OwnReads> own_;
  std::size_t mostReaders_ = 0;  // readers that may start yet, none once started
  std::size_t slowTimed_ = 0;    // reads (or batches) in a row that waited
  std::string room_;             // to name the paths read on the caller's thread
};

// Return the matches of a pattern as getFiles does, and with them the probes
// of the regular files among them, read on threads of their own while each
// folder is listed (with measure, the image sizes too) and noted in the
// list, where a Prober over it finds them: one that measures as measure
// says. What was not read in time, and what failed, a Prober reads as it
// would.
Result<PathList> getFilesReading(std::string_view pattern, bool measure);

// Set how many reader threads a Prober may start at most, and return the
// count before; 0 reads every file on the caller's thread, each when the
// caller comes to it, and getFilesReading then reads nothing while listing.
// For tests that compare with a run on one thread; call it while no Prober
// exists.
unsigned setReaderThreads(unsigned count);

// Set when readers read through rings, and return the setting before; for
// tests that compare with reads without them. Call it while no Prober or
// getFilesReading runs.
Rings setReaderRings(Rings use);

// The images among the matches of a pattern, each with its size.
struct ImageSelection {
  PathList paths;
  std::vector<ImageSize> sizes;
};

// Return the matches of the pattern that are images, in order, each
// measured with the same read that tested it, or the error of a malformed
// pattern. Opens that fail are not reported: such a file is no image.
Result<ImageSelection> getMeasuredImages(std::string_view pattern);
// Return the images among the paths from index from on, as above.
ImageSelection selectImages(const PathList& paths, std::size_t from);

// The sizes of a selection's images, one by one, as a loop over them comes
// to each.
class SizesAtLoop {
 public:
  // With confirm, each size is one of what the path holds when next gives
  // it; without, the size measured at selection where files are read ahead
  // (a new read where files are read on the caller's thread).
  SizesAtLoop(const ImageSelection& images, bool confirm);

  // Return the size of the next image, with the error of an open that failed.
  Result<ImageSize> next();

 private:
  const ImageSelection& images_;
  std::size_t next_ = 0;
  std::optional<Prober> prober_;
};

}  // namespace picsift
