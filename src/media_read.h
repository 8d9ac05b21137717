// Reads one file's head (and size) and holds a reader's ring: the parts
// that the Prober's readers and the readers of a folder being listed share,
// with the settings both follow. For media_probe and media_listing only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.h"
#include "media_record.h"
#include "platform.h"

namespace picsift::reading {

// The most reader threads (setReaderThreads). A cold cache or a network
// share wants many reads in flight (list reads some files twice, so 32 read
// a cold folder a quarter faster than 16); a warm cache wants a reader on
// every processor but the caller's: opening and reading take the readers
// longer than the caller takes to print, so fewer leave it waiting (14
// readers on 15 processors read 5,000 files a fifth faster than 6, and
// 100,000 a third), and more take its processor. So as many start, and they
// double while reads wait for the disk. bench/run measured both ends.
extern unsigned readerThreads;
// When readers read through rings (setReaderRings).
extern Rings readerRings;

// A reader needs a few kilobytes of stack; the default of megabytes would
// count against an address-space limit many times over.
constexpr std::size_t readerStack = 256 * 1024;

// A read that takes longer than this waited for the device: a read from the
// cache takes a few microseconds.
constexpr auto slowRead = std::chrono::microseconds(200);

// Return whether reads of the calling thread, which took long where
// tookLong says so, waited for the device since the thread last asked:
// where the system counts the blocks it read for the thread, only when that
// count grew, as a busy machine that keeps the thread from its processor
// makes reads from the cache take long too; elsewhere whenever they took
// long.
bool readsWaited(bool tookLong);

// Where the system takes reads in batches (see platform::Ring), a reader has
// this many in flight on a ring of its own.
constexpr unsigned ringDepth = 32;

// Return whether another reader may start beside running others. Under a
// limit of the address space, readers may map no more than half of what the
// process had left when the first was to start (a ring is mapped long after
// its reader starts, so what is left now does not tell): the rest is the
// caller's, whose own needs (the list above all) are what a run on one
// thread needs. Call it on the caller's thread.
bool roomForAReader(std::size_t running);

// Read the head, and with measure the image size, from an open file; with
// reach, tell there how many of its first bytes the size took.
void readFrom(platform::File file, bool measure, FileProbe& probe, std::uint64_t* reach = nullptr);

// The most of a file's start read again in one read: past it, headers are
// read again as they were found.
constexpr std::size_t mostReadAgain = 64 * 1024;

// Read again, into buffer (room for mostReadAgain bytes), the head and the
// image size from a file whose first read found the header within its
// first reach bytes: those bytes in one read, the header found in them as
// long as the content lies as before, and read as the first time otherwise.
void readFromAgain(platform::File file, bool measure, std::uint64_t reach, unsigned char* buffer,
                   FileProbe& probe);

// Probe path; with keep, the file stays open and is returned beside the
// probe, whose status tells which file it is. With reach, as readFrom;
// with length, the probe carries the file's length (see probeFile).
std::pair<FileProbe, platform::File> openAndRead(std::string_view path, EntryType known,
                                                 bool measure, bool keep,
                                                 std::uint64_t* reach = nullptr,
                                                 bool length = false);

// Probe path i of the list, handing the system the path as it names the
// entry, named in room that stays from file to file (taking and giving back
// memory for every file costs more than the copy). Reads what options ask
// for: the size with measure, the length with length.
FileProbe probeEntry(const PathList& paths, std::size_t i, const ProbeOptions& options,
                     std::string& room);

// Return the tag of a list's entry that keeps what a read of a regular file
// while its folder was listed learnt (its kinds, and its size where both
// sides are below 65,536), or 0 where it cannot be kept: a side too large,
// or the kinds' mark not to be had. The kinds are named by a mark, a byte
// where a set is eight, and few sets occur in a folder; at most 255 are
// kept for a run. Call it on the caller's thread, which tags the entries and
// reads the tags.
EntryTag tagOf(const KindSet& kinds, ImageSize size);
// Return the probe that a tag (not 0) stands for.
FileProbe taggedProbe(EntryTag tag);

// Return the probe of a regular file whose first read (up to firstReadSize
// bytes with measure) put have bytes into block, as readFrom makes it; a
// header that runs past them is read the usual way, from the path.
FileProbe probeFromBlock(std::string_view path, const unsigned char* block, std::size_t have,
                         bool measure);

// A reader's ring, where the system offers one, with the blocks its reads
// fill; each read is of an item the reader names (a path of its list, an
// entry of its batch).
class ReaderRing {
 public:
  ReaderRing() = default;
  ReaderRing(const ReaderRing&) = delete;
  ReaderRing& operator=(const ReaderRing&) = delete;
  ~ReaderRing();

  // Set the ring up; false where the system offers none, or memory is short.
  bool open();

  bool valid() const { return ring_.valid(); }
  // Return how many more reads it takes, and how many are in flight.
  std::size_t freeBlocks() const { return idle_.size(); }
  std::size_t inFlight() const { return ringDepth - idle_.size(); }

  // Queue a read of the first size bytes (at most firstReadSize) of the file
  // at path, for item.
  void queue(std::string_view path, std::size_t size, std::size_t item);

  // Wait until reads end, and call done(item, block, read) for each that did.
  template <typename Done>
  void complete(Done done) {
    platform::completeRingReads(ring_, done_);
    // Every block is free again before done, which may throw, is called.
    for (const platform::RingRead& read : done_) idle_.push_back(read.tag);
    for (platform::RingRead& read : done_) {
      done(itemOf_[read.tag], blocks_ + read.tag * firstReadSize, read);
    }
  }

  // Keep reads going until none are left: claim() queues more while the
  // ring has free blocks (and may wait for work while none is in flight),
  // and returns false once no more will come; each read that ends goes to
  // done, as in complete. Returns once nothing is claimed or in flight.
  template <typename Claim, typename Done>
  void run(Claim claim, Done done) {
    for (;;) {
      const bool more = claim();
      if (inFlight() == 0) {
        if (!more) return;
        continue;
      }
      complete(done);
    }
  }

  // Wait for the reads in flight, as the system writes into their blocks
  // until they end; where that fails too, the ring is given up, and its
  // blocks are never freed.
  void drain() noexcept;

 private:
  platform::Ring ring_;
  unsigned char* blocks_ = nullptr;  // ringDepth blocks of firstReadSize
  std::vector<std::size_t> itemOf_;  // the item a block's read is of
  std::vector<std::uint64_t> idle_;  // the blocks free for a read
  std::vector<platform::RingRead> done_;
};

}  // namespace picsift::reading
