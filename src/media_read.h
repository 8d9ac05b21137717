// Reads one file's head (and size), holds a reader's ring, and runs the one
// loop of every reader thread over a source of work (the Prober's list, a
// folder's listing as it lists): the parts that both kinds of readers
// share, with the settings both follow. For media_probe and media_listing
// only.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// The most of a file's start read again in one read: a first block, as the
// first read took; past it, headers are walked to block by block again.
constexpr std::size_t mostReadAgain = firstReadSize;

// Read again, into buffer (room for mostReadAgain bytes), the head and the
// image size from a file whose first read found the header within its
// first reach bytes: those bytes, up to a block, in one read, and on from
// the file as the first read went (content that moved is walked as it now
// lies).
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

// Return the probe as probeFromBlock makes it, or nothing where the header
// runs past the block.
std::optional<FileProbe> probeWithinBlock(const unsigned char* block, std::size_t have,
                                          bool measure);

// Return where a walk over the first have bytes of a file, in block, reads
// on first: firstReadSize bytes from the offset returned.
std::uint64_t firstReadOn(const unsigned char* block, std::size_t have);

class ReaderRing;
// Return the probe, with its size, of a regular file whose header runs past
// the block its first read filled: read on from the file that the ring kept
// open for that read (kept, of its RingRead) while the ring has no read in
// flight, taking the bytes of ahead (where given, and it did not fail)
// where the walk reads them; from the path where kept is 0 or the ring
// cannot read it.
FileProbe probeReadingOn(std::string_view path, const unsigned char* block, std::size_t have,
                         ReaderRing& ring, unsigned kept,
                         const platform::KeptRead* ahead = nullptr);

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
  // at path, for item; with keep, as platform::queueRingRead.
  void queue(std::string_view path, std::size_t size, std::size_t item, bool keep = false);

  // Read on from files that reads kept, as platform::readKept.
  void readKept(std::span<platform::KeptRead> reads) { platform::readKept(ring_, reads); }

  // Wait until reads end, and call done(item, block, read) for each that did.
  template <typename Done>
  void complete(Done done) {
    platform::completeRingReads(ring_, done_, waitForAll);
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

  // Complete waits for every read in flight at once: for a reader that
  // queues no more until all are in.
  bool waitForAll = false;

 private:
  platform::Ring ring_;
  unsigned char* blocks_ = nullptr;  // ringDepth blocks of firstReadSize
  std::vector<std::size_t> itemOf_;  // the item a block's read is of
  std::vector<std::uint64_t> idle_;  // the blocks free for a read
  std::vector<platform::RingRead> done_;
};

// Each side of a hand-over stores what the other tests before it sleeps,
// then looks whether the other sleeps. An exchange keeps the store ahead of
// the look on every machine: an emulator that runs a store-release and a
// later load-acquire as a plain store and load lets the look pass the
// store, and a wake-up is lost for good.
template <typename T>
void storeBeforeLooking(std::atomic<T>& value, T v) {
  value.exchange(v);
}

// What a source's claim gave: items to read, none for now (more may come),
// or none ever again (the work is done, or the reader is to end).
enum class Claimed { some, noneYet, noMore };

// The most items one claim takes for a ring: enough that a cold cache has
// reads to go on with, few enough that no reader holds many of the items
// the caller is about to take.
constexpr std::size_t ringClaim = 16;

// A reader's plain reads, timed over this many items, waited for the device
// where they took on average more than a slowShare-th of a slow read: over
// so many, one that the system put aside for a while weighs little.
constexpr std::size_t timedItems = 128;
constexpr unsigned slowShare = 4;

// Read the items of claim the plain way, one at a time, until the source is
// to stop, and finish the claim.
template <typename Source>
void readPlainly(Source& source, const typename Source::Claim& claim, std::string& room) {
  for (std::size_t k = claim.from; k < claim.to && !source.stopping(); ++k) {
    source.readPlain(claim, k, room);
  }
  source.finish(claim);
}

// Read through ring the items that source hands out until it has no more,
// claiming more as reads end, so that the ring never waits for a claim's
// last read. What source names no path for is read the plain way at once.
template <typename Source>
void readThroughRing(Source& source, ReaderRing& ring, std::string& room) {
  using Claim = typename Source::Claim;
  // The claims with reads in flight, each in a slot of its own with the
  // count of its reads in flight (0: a free slot); a read's item names its
  // slot and its place in the claim.
  std::array<Claim, ringDepth> open{};
  std::array<std::size_t, ringDepth> left{};
  std::vector<std::size_t> free;
  free.reserve(ringDepth);
  for (std::size_t slot = ringDepth; slot > 0; --slot) free.push_back(slot - 1);
  bool more = true;
  auto claimMore = [&] {
    // Every open claim has a read in flight, so a free block leaves a slot.
    while (more && ring.freeBlocks() > 0) {
      // With nothing in flight the source may make the reader wait for work.
      const bool idle = ring.inFlight() == 0;
      Claim claim;
      const Claimed got = source.claim(std::min(ring.freeBlocks(), ringClaim), idle, claim);
      if (got == Claimed::noMore) more = false;
      if (got != Claimed::some) break;
      const std::size_t slot = free.back();
      std::size_t queued = 0;
      for (std::size_t k = claim.from; k < claim.to; ++k) {
        // Once the reader is to end, what it claimed stays unread.
        if (source.stopping()) {
          more = false;
          break;
        }
        if (std::string_view path = source.ringPath(claim, k, room); !path.empty()) {
          ring.queue(path, source.readSize(), slot * ringClaim + (k - claim.from));
          ++queued;
        } else {
          source.readPlain(claim, k, room);
        }
      }
      if (queued == 0) {
        source.finish(claim);
        continue;
      }
      free.pop_back();
      open[slot] = claim;
      left[slot] = queued;
    }
    return more;
  };
  try {
    ring.run(claimMore,
             [&](std::size_t item, const unsigned char* block, platform::RingRead& read) {
               const std::size_t slot = item / ringClaim;
               const Claim& claim = open[slot];
               source.fromRing(claim, claim.from + item % ringClaim, block, read, room);
               if (--left[slot] > 0) return;
               source.finish(claim);
               free.push_back(slot);
             });
  } catch (...) {
    // What failed (memory) is left to the source's caller, who waits for
    // every claim to end, read or not.
    ring.drain();
    for (std::size_t slot = 0; slot < ringDepth; ++slot) {
      if (left[slot] > 0) source.abandon(open[slot]);
    }
  }
}

// Run one reader thread over source until it has no more work: the one
// loop of every reader. It claims items (source.claim), reads them the plain
// way or through a ring of the reader's own, and finishes each claim. A
// source is a class with:
//   Claim, with the items [from, to) of a claim; plainClaim, the most items
//     a plain claim takes;
//   claim(most, mayWait, claim): at most most items, waiting for some while
//     none are ready only with mayWait (and then never noneYet);
//   readPlain(claim, k, room), fromRing(claim, k, block, read, room): item k
//     read the plain way, or from what a ring read; neither throws;
//   ringPath(claim, k, room): the path a ring reads for item k, or empty
//     where it is to be read the plain way; readSize(): the bytes a ring reads;
//   finish(claim) once its items are read; abandon(claim) where a failure
//     of the ring leaves them unread;
//   stopping(): whether the reader is to end now, leaving what it claimed;
//   ringAtStart(): whether to take a ring at once; ringOnceSlow(): whether
//     to take one once plain reads wait for the device;
//   end(): called last on the reader's thread.
template <typename Source>
void runReader(Source& source) {
  std::string room;  // this reader's, to name its items in
  ReaderRing ring;
  // A ring costs more to set up than a warm cache takes to read a folder of
  // thousands, and pays off where reads wait for the device.
  bool ringTried = !source.ringOnceSlow();
  if (source.ringAtStart()) {
    ringTried = true;
    ring.open();
  }
  // Plain reads timed since the reader last looked whether they were slow.
  std::chrono::steady_clock::duration took{};
  std::size_t timed = 0;
  typename Source::Claim claim;
  while (!ring.valid()) {
    if (source.claim(Source::plainClaim, true, claim) != Claimed::some) return source.end();
    if (ringTried) {
      readPlainly(source, claim, room);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    readPlainly(source, claim, room);
    took += std::chrono::steady_clock::now() - start;
    timed += claim.to - claim.from;
    if (readsWaited(took > slowRead * timed / slowShare)) {
      ringTried = true;
      ring.open();
    } else if (timed >= timedItems) {
      took = {};
      timed = 0;
    }
  }
  readThroughRing(source, ring, room);
  source.end();
}

}  // namespace picsift::reading
