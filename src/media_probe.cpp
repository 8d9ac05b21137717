// One read per file, and the threads that read ahead. The threads only look,
// open and read; everything the user sees (output, random draws, renames and
// moves) happens on the caller's thread in list order. What fails on a
// reader (memory above all) leaves the file to the caller, who reads it as
// a read at the loop does, and meets the failure again only where that read
// fails too.
#include "media_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

namespace picsift {
namespace {

// The most reader threads, and how many start. A cold cache or a network
// share wants many reads in flight (list reads some files twice, so 32 read
// a cold folder a quarter faster than 16); a warm cache wants a reader on
// every processor but the caller's: opening and reading take the readers
// longer than the caller takes to print, so fewer leave it waiting (14
// readers on 15 processors read 5,000 files a fifth faster than 6, and
// 100,000 a third), and more take its processor. So as many start, and they
// double while reads wait for the disk. bench/run measured both ends.
unsigned readerThreads = 32;
// Where the caller reads every file again, readers only keep ahead of it,
// and share one table of handles, whose lock more of them would contend for.
constexpr unsigned firstConfirmingReaders = 3;

// Readers beyond the processors the process may run on only help while
// reads wait (for the device, or for Wine's server, which takes requests in
// turns): a few per processor do, and more only crowd the caller out. Pinned
// to one processor under Wine, 4 readers in all were a tenth faster than 32.
constexpr unsigned readersPerProcessor = 4;

// A reader needs a few kilobytes of stack; the default of megabytes would
// count against an address-space limit many times over.
constexpr std::size_t readerStack = 256 * 1024;

// A read that takes longer than this waited for the device: a read from the
// cache takes a few microseconds.
constexpr auto slowRead = std::chrono::microseconds(200);

// Below this many paths per thread a thread costs more to start than it
// saves, so a short list, and any command on a handful of files, starts none.
constexpr std::size_t pathsPerThread = 32;

// The caller adds readers when this many reads were slow since it last did:
// one alone may be a reader that the system put aside for a while.
constexpr std::size_t slowReadsToGrow = 8;

// Where readers wait to start (on one processor), the caller times one read
// in timedEvery, which costs nothing beside a read, and starts them once
// slowTimedToStart of those waited for the device.
constexpr std::size_t timedEvery = 8;
constexpr std::size_t slowTimedToStart = 2;

constexpr std::size_t cacheLine = 64;

// Return what the head of a file fits, of which a read delivered the first
// have bytes: the head is those bytes, zero beyond, as a read of the head
// alone gives.
KindSet kindsOf(const unsigned char* bytes, std::size_t have) {
  Head head{};
  std::memcpy(head.data(), bytes, std::min(have, head.size()));
  return KindSet(head);
}

// Where the system takes reads in batches (see platform::Ring), a reader has
// this many in flight on a ring of its own, and claims at most ringBatch
// paths at a time: enough that a cold cache has reads to go on with, few
// enough that no reader holds many of the paths the caller is about to take.
constexpr unsigned ringDepth = 32;
constexpr std::size_t ringBatch = 16;
Rings readerRings = Rings::whenSlow;

// What a reader may map at most: its stack, a ring's blocks and chains
// (each chain holds a path), and the ring itself.
constexpr std::uint64_t readerMapping = readerStack + 2 * ringDepth * firstReadSize + 64 * 1024;

// Return whether another reader may start beside running others. Under a
// limit of the address space, readers may map no more than half of what the
// process had left when the first was to start (a ring is mapped long after
// its reader starts, so what is left now does not tell): the rest is the
// caller's, whose own needs (the list above all) are what a run on one
// thread needs. Call it on the caller's thread.
bool roomForAReader(std::size_t running) {
  static const std::uint64_t leftAtFirst = platform::addressSpaceLeft();
  return leftAtFirst == UINT64_MAX || (running + 1) * readerMapping <= leftAtFirst / 2;
}

// Read the head, and with measure the image size, from an open file; with
// reach, tell there how many of its first bytes the size took.
void readFrom(platform::File file, bool measure, FileProbe& probe, std::uint64_t* reach = nullptr) {
  unsigned char block[firstReadSize];  // filled by the read, not zeroed first
  // Without sizes to read, the type table looks at the head alone, and the
  // system copies no more.
  auto [n, readError] = platform::readAt(file, block, measure ? sizeof block : headSize, 0);
  std::size_t have = readError ? 0 : n;
  probe.kinds = kindsOf(block, have);
  if (measure) probe.size = imageSizeOfOpenFile(file, block, have, sizeReaders(), reach);
}

// The most of a file's start read again in one read: past it, headers are
// read again as they were found.
constexpr std::size_t mostReadAgain = 64 * 1024;

// Read again, into buffer (room for mostReadAgain bytes), the head and the
// image size from a file whose first read found the header within its
// first reach bytes: those bytes in one read, the header found in them as
// long as the content lies as before, and read as the first time otherwise.
void readFromAgain(platform::File file, bool measure, std::uint64_t reach, unsigned char* buffer,
                   FileProbe& probe) {
  if (!measure) return readFrom(file, false, probe);
  const std::size_t want = std::clamp<std::size_t>(reach, headSize, mostReadAgain);
  auto [n, readError] = platform::readAt(file, buffer, want, 0);
  const std::size_t have = readError ? 0 : n;
  probe.kinds = kindsOf(buffer, have);
  if (auto size = imageSizeOfStart({buffer, have}, sizeReaders())) {
    probe.size = *size;
  } else {
    readFrom(file, true, probe);
  }
}

// Probe path; with keep, the file stays open and is returned beside the
// probe, whose status tells which file it is.
std::pair<FileProbe, platform::File> openAndRead(std::string_view path, EntryType known,
                                                 bool measure, bool keep,
                                                 std::uint64_t* reach = nullptr) {
  FileProbe probe;
  auto [content, openError] = platform::openContent(path, known, keep);
  probe.seen = content.status;
  if (openError) {
    probe.openError = std::move(openError);
    return {std::move(probe), platform::File{}};
  }
  // Anything but a regular file reads as empty: a pipe or a device could
  // keep a read waiting for ever.
  if (!content.file.valid()) return {std::move(probe), platform::File{}};
  try {
    readFrom(content.file, measure, probe, reach);
  } catch (...) {
    platform::close(content.file);
    throw;
  }
  if (keep) return {std::move(probe), content.file};
  platform::close(content.file);
  return {std::move(probe), platform::File{}};
}

// Probe path i of the list, handing the system the path as it names the
// entry, named in room that stays from file to file (taking and giving back
// memory for every file costs more than the copy).
FileProbe probeEntry(const PathList& paths, std::size_t i, bool measure, std::string& room) {
  return probeFile(paths.systemPathInto(i, room), paths.type(i), measure);
}

// The kinds that notes name, the mark being 1 + the index: few sets of
// kinds occur in a folder, and a mark is a byte where a set is eight. Used
// on the caller's thread alone, which writes the notes and reads them.
std::vector<KindSet>& notedKinds() {
  static std::vector<KindSet> kinds;
  return kinds;
}

// Return the mark that names kinds, or 0 when the marks are all taken.
std::uint8_t markOf(const KindSet& kinds) {
  std::vector<KindSet>& known = notedKinds();
  for (std::size_t k = 0; k < known.size(); ++k) {
    if (known[k] == kinds) return static_cast<std::uint8_t>(k + 1);
  }
  if (known.size() >= 255) return 0;
  // Without room for another, the Prober reads the file again.
  try {
    known.push_back(kinds);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<std::uint8_t>(known.size());
}

FileProbe notedProbe(ReadNote note) {
  FileProbe probe;
  probe.kinds = notedKinds()[note.mark - 1u];
  probe.size = ImageSize{note.width, note.height};
  probe.seen.type = EntryType::regular;
  return probe;
}

// The probe of a regular file whose first read (up to firstReadSize bytes
// with measure) put have bytes into block, as readFrom makes it; a header
// that runs past them is read the usual way, from the path.
FileProbe probeFromBlock(std::string_view path, const unsigned char* block, std::size_t have,
                         bool measure) {
  FileProbe probe;
  probe.seen.type = EntryType::regular;
  probe.kinds = kindsOf(block, have);
  if (!measure || have == 0) return probe;
  if (auto size = imageSizeOfStart({block, have}, sizeReaders())) {
    probe.size = *size;
    return probe;
  }
  return openAndRead(path, EntryType::regular, true, false).first;
}

// A reader's ring, where the system offers one, with the blocks its reads
// fill; each read is of an item the reader names (a path of its list, an
// entry of its batch).
class ReaderRing {
 public:
  ReaderRing() = default;
  ReaderRing(const ReaderRing&) = delete;
  ReaderRing& operator=(const ReaderRing&) = delete;
  ~ReaderRing() {
    if (!ring_.valid()) return;
    platform::closeRing(ring_);
    std::free(blocks_);
  }

  // Set the ring up; false where the system offers none, or memory is short.
  bool open() {
    try {
      blocks_ = static_cast<unsigned char*>(std::malloc(ringDepth * firstReadSize));
      if (blocks_ == nullptr) return false;
      itemOf_.resize(ringDepth);
      done_.reserve(ringDepth);
      for (unsigned k = ringDepth; k > 0; --k) idle_.push_back(k - 1);
    } catch (const std::bad_alloc&) {
      std::free(std::exchange(blocks_, nullptr));
      return false;
    }
    ring_ = platform::openRing(ringDepth);
    if (!ring_.valid()) std::free(std::exchange(blocks_, nullptr));
    return ring_.valid();
  }

  bool valid() const { return ring_.valid(); }
  // Return how many more reads it takes, and how many are in flight.
  std::size_t room() const { return idle_.size(); }
  std::size_t inFlight() const { return ringDepth - idle_.size(); }

  // Queue a read of the first size bytes (at most firstReadSize) of the file
  // at path, for item.
  void queue(std::string_view path, std::size_t size, std::size_t item) {
    const std::uint64_t block = idle_.back();
    idle_.pop_back();
    itemOf_[block] = item;
    platform::queueRingRead(ring_, path, blocks_ + block * firstReadSize, size, block);
  }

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

  // Wait for the reads in flight, as the system writes into their blocks
  // until they end; where that fails too, the ring is given up, and its
  // blocks are never freed.
  void drain() noexcept {
    try {
      while (inFlight() > 0) {
        platform::completeRingReads(ring_, done_);
        if (done_.empty()) break;
        for (const platform::RingRead& read : done_) idle_.push_back(read.tag);
      }
      if (inFlight() == 0) return;
    } catch (...) {
    }
    ring_ = platform::Ring{};
  }

 private:
  platform::Ring ring_;
  unsigned char* blocks_ = nullptr;  // ringDepth blocks of firstReadSize
  std::vector<std::size_t> itemOf_;  // the item a block's read is of
  std::vector<std::uint64_t> idle_;  // the blocks free for a read
  std::vector<platform::RingRead> done_;
};

}  // namespace

FileProbe probeFile(std::string_view path, EntryType known, bool measure) {
  return openAndRead(path, known, measure, false).first;
}

std::string openFailureLine(std::string_view path, const Error& error) {
  return "open " + std::string(path) + ": " + error.message + "\n";
}

unsigned setReaderThreads(unsigned count) {
  unsigned before = readerThreads;
  readerThreads = count;
  return before;
}

Rings setReaderRings(Rings use) { return std::exchange(readerRings, use); }

// Path i goes to slot i % window. Readers, and the caller when its next probe
// is not ready, claim paths in list order, at most window ahead of the
// caller; the caller takes them in order. Claims and hand-overs are atomics:
// a lock taken three times per file is contended with many readers. Only a
// side that must wait takes the lock, to sleep. A reader that stops for want
// of handles may leave a path it claimed unread; the caller waits only while
// readers run, and once they are gone reads such a path itself.
struct Prober::Readers {
  struct Slot {
    FileProbe probe;
    // A reader failed to read it (memory above all): the caller reads it.
    bool unread = false;
    std::atomic<std::size_t> filled{0};  // 1 + the index of the path in probe
    // With confirm, the file the probe was read from, left open for the
    // caller; whoever fills the slot next closes it, as the caller is done
    // with it by then. The size was within its first reach bytes.
    platform::File kept;
    std::uint64_t reach = 0;
  };

  const PathList& paths;
  ProbeOptions options;
  // Readers keep the files they read open for the caller; where that would
  // stand in others' way, the caller reads every path again itself.
  bool keeps;
  std::size_t window;
  std::size_t wakeEvery;
  std::vector<Slot> slots;
  // What one side writes for every file lies apart from what the other
  // writes, so that neither waits for a cache line the other holds.
  alignas(cacheLine) std::atomic<std::size_t> claimed{0};   // the next path to claim
  alignas(cacheLine) std::atomic<std::size_t> consumed{0};  // the next path the caller takes
  std::atomic<bool> stop{false};
  // The process ran out of handles: the readers' own count against the
  // files, so they stop, and the caller reads the rest alone.
  std::atomic<bool> starved{false};
  alignas(cacheLine) std::atomic<std::size_t> slowReads{0};
  // The next path of the last window whose kept file a reader with nothing
  // left to read closes once the caller has taken it: no filler comes to
  // those slots, and the caller would close them all at the end.
  alignas(cacheLine) std::atomic<std::size_t> closing{0};
  alignas(cacheLine) std::mutex mutex;  // for sleeping only
  std::condition_variable spaceFreed;
  std::condition_variable probeFilled;
  std::atomic<unsigned> readersAsleep{0};
  std::atomic<bool> callerAsleep{false};
  std::vector<platform::Thread> threads;  // started and joined by the caller
  std::vector<unsigned char> again;       // the caller's room to read a file again
  std::string name;                       // and to name it
  std::size_t maxThreads = 0;
  std::size_t slowAtGrowth = 0;

  // Readers of the paths from index from on; the caller took those before.
  Readers(const PathList& list, ProbeOptions probeOptions, std::size_t from)
      : paths(list),
        options(probeOptions),
        keeps(options.confirm && platform::openFilesStayReplaceable()),
        window(std::max<std::size_t>(
            1, std::min({options.window, list.size(),
                         keeps ? platform::handleLimit() / 4 : options.window}))),
        wakeEvery(std::max<std::size_t>(1, window / 2)),
        slots(window),
        claimed(from),
        consumed(from),
        closing(std::max(from, list.size() > window ? list.size() - window : 0)) {}

  ~Readers() {
    finish();
    closeKept();
  }

  // Each side stores what the other tests before it sleeps, then looks
  // whether the other sleeps. An exchange keeps the store ahead of the look
  // on every machine: an emulator that runs a store-release and a later
  // load-acquire as a plain store and load lets the look pass the store, and
  // a wake-up is lost for good.
  template <typename T>
  static void storeBeforeLooking(std::atomic<T>& value, T v) {
    value.exchange(v);
  }

  // Put into the slot of path i the probe that probe makes there, and let
  // the caller take it. Where that fails, the slot says so and the caller
  // reads the path itself; the reader goes on, as the next path may need
  // less.
  template <typename Probe>
  void fillWith(std::size_t i, Probe probe) {
    Slot& slot = slots[i % window];
    platform::close(std::exchange(slot.kept, platform::File{}));
    try {
      probe(slot);
      slot.unread = false;
      if (slot.probe.openError.outOfHandles) starved.store(true);
    } catch (...) {
      platform::close(std::exchange(slot.kept, platform::File{}));
      slot.unread = true;
    }
    storeBeforeLooking(slot.filled, i + 1);
    wakeCaller();
  }

  // Probe path i into its slot. A path read while the list was made is left
  // alone: the caller has its probe already, and may be past its slot.
  void fill(std::size_t i, std::string& room) {
    if (paths.note(i).mark != 0) return;
    fillWith(i, [&](Slot& slot) {
      auto start = std::chrono::steady_clock::now();
      const bool keep = keeps && !starved.load();
      std::tie(slot.probe, slot.kept) = openAndRead(paths.systemPathInto(i, room), paths.type(i),
                                                    options.measure, keep, &slot.reach);
      if (std::chrono::steady_clock::now() - start > slowRead) slowReads.fetch_add(1);
    });
  }

  void wakeCaller() {
    if (callerAsleep.load()) {
      std::lock_guard lock(mutex);
      probeFilled.notify_one();
    }
  }

  bool hasRoom(std::size_t i) const {
    return stop.load() || starved.load() || i < consumed.load() + window;
  }

  void read() {
    std::string room;  // this reader's, to name its paths in
    if (readThroughRing(room)) return;
    for (;;) {
      std::size_t i = claimed.fetch_add(1);
      if (i >= paths.size()) return closeLastWindow();
      if (!hasRoom(i)) {
        std::unique_lock lock(mutex);
        readersAsleep.fetch_add(1);
        spaceFreed.wait(lock, [&] { return hasRoom(i); });
        readersAsleep.fetch_sub(1);
      }
      if (stop.load()) return;  // the caller takes nothing more
      if (starved.load()) {
        // Path i stays unread: the caller reads it once the readers are
        // gone, without their handles.
        wakeCaller();
        return;
      }
      fill(i, room);
    }
  }

  void closeLastWindow() {
    if (!keeps) return;
    for (;;) {
      std::size_t j = closing.fetch_add(1);
      if (j >= paths.size()) return;
      auto taken = [&] { return stop.load() || starved.load() || consumed.load() > j; };
      if (!taken()) {
        std::unique_lock lock(mutex);
        readersAsleep.fetch_add(1);
        spaceFreed.wait(lock, taken);
        readersAsleep.fetch_sub(1);
      }
      // Whatever is left, the caller closes once the readers are gone.
      if (stop.load() || starved.load()) return;
      platform::close(std::exchange(slots[j % window].kept, platform::File{}));
    }
  }

  // ---- Reading through a ring ----
  // Where the system offers a ring, a reader keeps many reads in flight on
  // its own: it claims a few paths at a time, in list order and within the
  // window, hands the regular files among them to the ring, reads the rest
  // as fill does, and fills each slot as its read comes back. The caller
  // reads kept files again with confirm, which a ring's reads cannot keep.

  // Read the paths this reader claims through a ring; false when it has
  // none, and reads them as fill does instead.
  bool readThroughRing(std::string& room) {
    if (options.confirm || readerRings == Rings::never) return false;
    ReaderRing ring;
    if (!ring.open()) return false;
    bool claiming = true;
    for (;;) {
      std::size_t first = 0, count = 0;
      if (stop.load() || starved.load()) claiming = false;
      if (claiming && !claimForRing(ring, first, count)) claiming = false;
      for (std::size_t i = first; i < first + count; ++i) {
        // Once the readers are to end, a path claimed stays unread, as in
        // read: the caller reads it, or takes nothing more.
        if (stop.load() || starved.load()) {
          wakeCaller();
          break;
        }
        // The caller has its probe already, and may be past its slot.
        if (paths.note(i).mark != 0) continue;
        std::string_view systemPath;
        if (paths.type(i) == EntryType::regular) {
          // Naming the path may take memory; fill then says what failed.
          try {
            systemPath = paths.systemPathInto(i, room);
          } catch (const std::bad_alloc&) {
            systemPath = {};
          }
        }
        if (!systemPath.empty()) {
          ring.queue(systemPath, options.measure ? firstReadSize : headSize, i);
        } else {
          fill(i, room);
        }
      }
      if (ring.inFlight() == 0) {
        if (!claiming || stop.load() || starved.load()) break;
        continue;
      }
      ring.complete([&](std::size_t i, const unsigned char* block, platform::RingRead& read) {
        fillFromRing(i, block, read, room);
      });
    }
    return true;
  }

  // Claim the next paths for the ring into [first, first + count): as many
  // as it has room for, up to ringBatch and within the window. With the
  // window full, none while reads are in flight; with none in flight, the
  // reader claims one path and sleeps until there is room, as read does.
  // False once the list has no more paths to claim, or the reader is to end.
  bool claimForRing(const ReaderRing& ring, std::size_t& first, std::size_t& count) {
    const std::size_t most = std::min(ringBatch, ring.room());
    std::size_t next = claimed.load();
    while (next < paths.size()) {
      const std::size_t end = std::min({next + most, paths.size(), consumed.load() + window});
      if (end <= next) break;
      if (claimed.compare_exchange_weak(next, end)) {
        first = next;
        count = end - next;
        return true;
      }
    }
    if (next >= paths.size()) return false;
    if (ring.inFlight() > 0 || most == 0) return true;
    const std::size_t i = claimed.fetch_add(1);
    if (i >= paths.size()) return false;
    if (!hasRoom(i)) {
      std::unique_lock lock(mutex);
      readersAsleep.fetch_add(1);
      spaceFreed.wait(lock, [&] { return hasRoom(i); });
      readersAsleep.fetch_sub(1);
    }
    first = i;
    count = 1;
    return true;
  }

  // Fill the slot of path i from what the ring read into block, as fill
  // fills it from a read of its own.
  void fillFromRing(std::size_t i, const unsigned char* block, platform::RingRead& read,
                    std::string& room) {
    if (read.refused) return fill(i, room);
    fillWith(i, [&](Slot& slot) {
      if (read.openError) {
        slot.probe = FileProbe{};
        slot.probe.seen.type = EntryType::regular;
        slot.probe.openError = std::move(read.openError);
      } else {
        slot.probe =
            probeFromBlock(paths.systemPathInto(i, room), block, read.size, options.measure);
      }
    });
  }

  static void run(void* readers) { static_cast<Readers*>(readers)->read(); }

  // Claim the next path for the caller when it lies in the window from c.
  bool claimForCaller(std::size_t c, std::size_t& i) {
    std::size_t next = claimed.load();
    while (next < paths.size() && next < c + window) {
      if (claimed.compare_exchange_weak(next, next + 1)) {
        i = next;
        return true;
      }
    }
    return false;
  }

  // Start readers until there are count; false when the system refuses.
  // Room for maxThreads is reserved before the first starts.
  bool start(std::size_t count) {
    while (threads.size() < count) {
      if (!roomForAReader(threads.size())) return false;
      // The caller reads from the files that readers keep open for it.
      auto [thread, error] = platform::startThread(run, this, readerStack, !keeps);
      if (error) return false;
      threads.push_back(thread);
    }
    return true;
  }

  // Double the readers when reads have been waiting for the device.
  void grow() {
    std::size_t running = threads.size();
    if (running >= maxThreads || starved.load()) return;
    std::size_t slow = slowReads.load();
    if (slow < slowAtGrowth + slowReadsToGrow) return;
    slowAtGrowth = slow;
    // Without the threads it asked for, the caller goes on with those running.
    if (!start(std::min(2 * running, maxThreads))) maxThreads = threads.size();
  }

  FileProbe take(std::size_t c) {
    Slot& slot = slots[c % window];
    grow();
    while (slot.filled.load() != c + 1) {
      // Reading a file itself keeps the caller busy where it would sleep;
      // where it reads every file again anyway, the readers keep ahead.
      if (std::size_t i; !options.confirm && claimForCaller(c, i)) {
        fill(i, name);
        grow();
        continue;
      }
      if (threads.empty()) {
        // A reader that stopped left it unread, and no other will come.
        fill(c, name);
        break;
      }
      if (starved.load()) {
        stopReaders();
        continue;
      }
      std::unique_lock lock(mutex);
      storeBeforeLooking(callerAsleep, true);
      probeFilled.wait(lock, [&] { return slot.filled.load() == c + 1 || starved.load(); });
      callerAsleep.store(false);
    }
    FileProbe probe;
    if (slot.unread) {
      slot.unread = false;
      probe = probeEntry(paths, c, options.measure, name);
    } else {
      probe = options.confirm ? readAgain(c, slot) : std::move(slot.probe);
    }
    pass(c);
    return probe;
  }

  // Take path c, whose probe is the caller's already, from the window.
  void pass(std::size_t c) {
    storeBeforeLooking(consumed, c + 1);
    // Readers that found the window full sleep until half of it is free, so
    // that a slow caller wakes them once per half window, not per file; in
    // the last window they close what it took, and are woken more often.
    const std::size_t every =
        keeps && c + window >= paths.size() ? std::min<std::size_t>(wakeEvery, 32) : wakeEvery;
    if ((c + 1) % every == 0 && readersAsleep.load() > 0) {
      std::lock_guard lock(mutex);
      spaceFreed.notify_all();
    }
  }

  // Return the probe of path c as the path holds it now: the file the reader
  // kept, read again from its start, while the path still names that very
  // file; otherwise a read of the path itself. What the listing calls a
  // folder or another entry has no content that is read.
  FileProbe readAgain(std::size_t c, Slot& slot) {
    const EntryType listed = paths.type(c);
    if (listed == EntryType::folder || listed == EntryType::other) return std::move(slot.probe);
    if (slot.kept.valid()) {
      auto [now, error] = platform::statusOf(paths.systemPathInto(c, name));
      if (!error && now.same(slot.probe.seen)) {
        FileProbe probe;
        probe.seen = slot.probe.seen;
        // Without room for it, the path is read as at the loop.
        try {
          if (again.empty()) again.resize(mostReadAgain);
        } catch (const std::bad_alloc&) {
          return probeEntry(paths, c, options.measure, name);
        }
        readFromAgain(slot.kept, options.measure, slot.reach, again.data(), probe);
        return probe;
      }
    }
    return probeEntry(paths, c, options.measure, name);
  }

  // Close the files kept for the caller: the probes of slots not yet taken
  // are then read again from their paths.
  void closeKept() {
    for (Slot& slot : slots) platform::close(std::exchange(slot.kept, platform::File{}));
  }

  // Stop the readers and wait for them.
  void finish() {
    {
      std::lock_guard lock(mutex);
      stop.store(true);
    }
    spaceFreed.notify_all();
    joinAll();
  }

  // Let the readers end once their current file is read, and wait for
  // them; the caller reads the rest alone.
  void stopReaders() {
    {
      std::lock_guard lock(mutex);
      starved.store(true);
    }
    spaceFreed.notify_all();
    joinAll();
    maxThreads = 0;
    // The kept files hold handles that the caller may need now.
    closeKept();
  }

  void joinAll() {
    for (platform::Thread thread : threads) platform::joinThread(thread);
    threads.clear();
  }
};

namespace {

// Reads the regular files of a folder while it is listed. The listing hands
// over its entries in batches, whose names readers take a few at a time;
// each batch holds its names, so the list can grow while they read. At the
// end of each folder the caller reads with them what is left, then notes
// what they read in the list, before the list is put in order.
class ListingReads final : public ListingReader {
 public:
  // Takes all the room its own bookkeeping needs (std::bad_alloc without).
  explicit ListingReads(bool measure) : measure_(measure), mostThreads_(mostThreads()) {
    threads_.reserve(mostThreads_);
    handedOver_.reserve(mostHandedOver);
  }
  ~ListingReads() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (platform::Thread thread : threads_) platform::joinThread(thread);
  }
  ListingReads(const ListingReads&) = delete;
  ListingReads& operator=(const ListingReads&) = delete;

  void beginFolder(std::string_view systemFolder) override {
    try {
      folder_.assign(systemFolder).append("\\");
    } catch (const std::bad_alloc&) {
      filling_.reset();
      outOfMemory_ = true;
    }
  }

  void listed(PathList& list, std::size_t index, std::string_view name, EntryType type) override {
    if (type != EntryType::regular || index > std::numeric_limits<std::uint32_t>::max()) return;
    if (mostThreads_ == 0 || outOfMemory_) return;
    // Without memory for a batch, nothing more is read while listing: the
    // Prober reads the rest, as the listing has them.
    try {
      if (!filling_) {
        // All of a batch's memory is taken here: a reader that took memory
        // of its own would make the system map some for its thread, and the
        // listing's thread waits while the map changes.
        filling_ = std::make_unique<Batch>();
        filling_->indices.reserve(batchSize);
        filling_->nameEnds.reserve(batchSize);
        filling_->names.reserve(batchSize * 24);
        filling_->probes.resize(batchSize);
      }
      Batch& batch = *filling_;
      if (batch.indices.empty()) batch.folder = folder_;
      batch.names.append(name);
      batch.indices.push_back(static_cast<std::uint32_t>(index));
      batch.nameEnds.push_back(static_cast<std::uint32_t>(batch.names.size()));
    } catch (const std::bad_alloc&) {
      filling_.reset();
      outOfMemory_ = true;
      return;
    }
    const Batch& batch = *filling_;
    if (batch.indices.size() < batchSize) return;
    // The batches read so far are noted first, so that they are let go
    // while the listing goes on.
    noteRead(list, false);
    handOver();
  }

  void endFolder(PathList& list) override {
    // A short folder is read by the Prober: readers would cost more to start.
    if (filling_ && !threads_.empty()) handOver();
    filling_.reset();
    // The last names would otherwise wait for one reader while the others,
    // and the caller, have nothing left to do.
    std::string room;
    Claim claim;
    while (claimNames(plainChunk, claim, false)) readClaim(claim, room);
    noteRead(list, true);
  }

 private:
  // Enough names that taking one costs the readers little, few enough that
  // the first readers start soon.
  static constexpr std::size_t batchSize = 128;
  // The most batches handed over and not yet noted: should the readers fall
  // behind the listing, the rest is read by the Prober, in order.
  static constexpr std::size_t mostHandedOver = 128;
  // The names a reader takes at a time: few, so that the folder's last
  // names are read by many at once.
  static constexpr std::size_t plainChunk = 16;

  struct Probe {
    KindSet kinds;
    ImageSize size;
    bool read = false;  // without a failure
  };
  struct Batch {
    std::string folder;  // what names it for the system, a separator included
    std::vector<std::uint32_t> indices;
    std::string names;
    std::vector<std::uint32_t> nameEnds;
    std::vector<Probe> probes;
    // Under the lock: how many of its names readers took, and read.
    std::size_t taken = 0;
    std::size_t read = 0;
    bool finished() const { return read == indices.size(); }
  };
  // Names [from, to) of a batch, taken to be read.
  struct Claim {
    Batch* batch = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
  };

  // Take up to most names of the first batch waiting, waiting for one with
  // wait; false once there is none (or the readers are to end).
  bool claimNames(std::size_t most, Claim& claim, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) work_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
    if (stop_ || waiting_.empty()) return false;
    Batch& batch = *waiting_.front();
    claim.batch = &batch;
    claim.from = batch.taken;
    claim.to = batch.taken = std::min(batch.taken + most, batch.indices.size());
    if (batch.taken == batch.indices.size()) waiting_.pop_front();
    return true;
  }

  // Count the names of claim as read.
  void finishNames(const Claim& claim) {
    Batch& batch = *claim.batch;
    {
      std::lock_guard lock(mutex_);
      batch.read += claim.to - claim.from;
      if (!batch.finished()) return;
      ++readCount_;
    }
    done_.notify_one();
  }

  static void note(PathList& list, std::uint32_t index, const Probe& probe) {
    constexpr std::int64_t most = std::numeric_limits<std::uint16_t>::max();
    if (!probe.read || probe.size.width > most || probe.size.height > most) return;
    const std::uint8_t mark = markOf(probe.kinds);
    if (mark == 0) return;
    list.setNote(index, ReadNote{mark, static_cast<std::uint16_t>(probe.size.width),
                                 static_cast<std::uint16_t>(probe.size.height)});
  }

  // Note in list what the batches handed over read, and let them go; with
  // all, once every one of them is read.
  void noteRead(PathList& list, bool all) {
    std::unique_lock lock(mutex_);
    if (all) done_.wait(lock, [&] { return readCount_ == handedOver_.size(); });
    std::erase_if(handedOver_, [&](const std::unique_ptr<Batch>& batch) {
      if (!batch->finished()) return false;
      for (std::size_t k = 0; k < batch->indices.size(); ++k) {
        note(list, batch->indices[k], batch->probes[k]);
      }
      --readCount_;
      return true;
    });
  }

  void handOver() {
    std::unique_ptr<Batch> batch = std::move(filling_);
    if (handedOver_.size() >= mostHandedOver || mostThreads_ == 0) return;
    {
      std::lock_guard lock(mutex_);
      // Kept before it is handed over, so that no reader takes a batch that
      // a failed allocation here would free.
      handedOver_.push_back(std::move(batch));  // within the room reserved
      try {
        waiting_.push_back(handedOver_.back().get());
      } catch (const std::bad_alloc&) {
        // Its names are the Prober's to read.
        handedOver_.pop_back();
        return;
      }
    }
    work_.notify_one();
    // A reader starts for as many names handed over as make its start pay,
    // which on Linux is a few per batch: readers that start late leave names
    // unread when the listing ends. What no reader takes, the caller reads
    // at the end of the folder.
    namesHandedOver_ += batchSize;
    const std::size_t wanted = std::min(
        mostThreads_, std::max<std::size_t>(1, namesHandedOver_ / platform::filesWorthAThread()));
    while (threads_.size() < wanted && !startFailed_) {
      if (!roomForAReader(threads_.size())) {
        startFailed_ = true;
        break;
      }
      auto [thread, error] = platform::startThread(run, this, readerStack, true);
      if (error) {
        startFailed_ = true;
      } else {
        threads_.push_back(thread);
      }
    }
  }

  // A reader on every processor but the listing's: the listing is what the
  // reads wait for, and a reader that takes its processor holds it up. On a
  // processor alone, none: the Prober reads after the listing, as fast.
  static std::size_t mostThreads() {
    const std::size_t processors = platform::usableProcessors();
    return std::min<std::size_t>({readerThreads, 16, processors > 0 ? processors - 1 : 0});
  }

  static void run(void* self) { static_cast<ListingReads*>(self)->read(); }

  void read() {
    std::string room;  // this reader's, to name its paths in
    // A ring costs more to set up than a warm cache takes to read a folder
    // of thousands, and pays off where reads wait for the device: a reader
    // takes one once its reads have been slow.
    ReaderRing ring;
    bool ringTried = readerRings == Rings::never;
    if (readerRings == Rings::always) {
      ringTried = true;
      ring.open();
    }
    // Reads timed since the reader last looked whether they were slow.
    std::chrono::steady_clock::duration took{};
    std::size_t timed = 0;
    Claim claim;
    for (;;) {
      if (ring.valid()) return readThroughRing(ring, room);
      if (!claimNames(plainChunk, claim, true)) return;
      const auto start = std::chrono::steady_clock::now();
      readClaim(claim, room);
      took += std::chrono::steady_clock::now() - start;
      timed += claim.to - claim.from;
      // Reads that waited for the device take a ring at once; over a batch's
      // worth of reads, one that the system put aside for a while weighs
      // little.
      if (!ringTried && took > slowRead * timed / slowShare) {
        ringTried = true;
        ring.open();
      } else if (timed >= batchSize) {
        took = {};
        timed = 0;
      }
    }
  }

  // Read the names of claim one at a time, and count them as read.
  void readClaim(const Claim& claim, std::string& room) {
    try {
      for (std::size_t k = claim.from; k < claim.to; ++k) readOne(*claim.batch, k, room);
    } catch (...) {
      // What failed here (memory) is met again by the Prober, on the
      // caller's thread.
    }
    finishNames(claim);
  }

  // Names whose reads took on average more than this share of a slow read
  // waited for the device.
  static constexpr unsigned slowShare = 4;

  // Name entry k of the batch for the system in room.
  static std::string_view nameInto(const Batch& batch, std::size_t k, std::string& room) {
    const std::uint32_t from = k == 0 ? 0 : batch.nameEnds[k - 1];
    return room.assign(batch.folder).append(batch.names, from, batch.nameEnds[k] - from);
  }

  void readOne(Batch& batch, std::size_t k, std::string& room) {
    keep(batch, k, probeFile(nameInto(batch, k, room), EntryType::regular, measure_));
  }

  // Keep the probe of name k of the batch; a failure is reported by the
  // Prober's own read, in its place.
  static void keep(Batch& batch, std::size_t k, const FileProbe& probe) {
    if (!probe.openError) batch.probes[k] = Probe{probe.kinds, probe.size, true};
  }

  // Read names through the reader's ring until none are left, claiming more
  // as reads end, so that the ring never waits for a claim's last read.
  void readThroughRing(ReaderRing& ring, std::string& room) {
    const std::size_t size = measure_ ? firstReadSize : headSize;
    // The claims with reads in flight, each in a slot of its own; a read's
    // item names its slot and its name in the batch.
    std::vector<Claim> open(ringDepth);
    std::vector<std::size_t> left(ringDepth, 0);
    std::vector<std::size_t> free;
    for (std::size_t slot = ringDepth; slot > 0; --slot) free.push_back(slot - 1);
    try {
      for (;;) {
        while (ring.room() > 0 && !free.empty()) {
          // With nothing in flight the reader waits for names, and ends
          // once there are none to come.
          const bool idle = ring.inFlight() == 0;
          Claim claim;
          if (!claimNames(std::min(ring.room(), plainChunk), claim, idle)) {
            if (idle) return;
            break;
          }
          const std::size_t slot = free.back();
          free.pop_back();
          open[slot] = claim;
          left[slot] = claim.to - claim.from;
          for (std::size_t k = claim.from; k < claim.to; ++k) {
            ring.queue(nameInto(*claim.batch, k, room), size, slot * batchSize + k);
          }
        }
        ring.complete([&](std::size_t item, const unsigned char* block, platform::RingRead& read) {
          const std::size_t slot = item / batchSize, k = item % batchSize;
          Batch& batch = *open[slot].batch;
          if (read.refused) {
            readOne(batch, k, room);
          } else if (!read.openError) {
            keep(batch, k, probeFromBlock(nameInto(batch, k, room), block, read.size, measure_));
          }
          if (--left[slot] > 0) return;
          finishNames(open[slot]);
          open[slot].batch = nullptr;
          free.push_back(slot);
        });
      }
    } catch (...) {
      // What failed (memory) is met again by the Prober; the caller waits
      // for every claim to end, read or not.
      ring.drain();
      for (const Claim& claim : open) {
        if (claim.batch != nullptr) finishNames(claim);
      }
    }
  }

  const bool measure_;
  const std::size_t mostThreads_;
  bool outOfMemory_ = false;  // then no more batches are made
  std::string folder_;
  std::unique_ptr<Batch> filling_;
  std::size_t namesHandedOver_ = 0;
  std::vector<platform::Thread> threads_;
  bool startFailed_ = false;  // then no more start
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  bool stop_ = false;
  std::deque<Batch*> waiting_;                      // handed over, not yet taken
  std::vector<std::unique_ptr<Batch>> handedOver_;  // and not yet noted
  std::size_t readCount_ = 0;                       // of those, read
};

}  // namespace

std::pair<PathList, Error> getFilesReading(std::string_view pattern, bool measure) {
  if (readerThreads == 0) return getFiles(pattern);
  // Without memory for reading while listing, the Prober reads every file.
  std::optional<ListingReads> reads;
  try {
    reads.emplace(measure);
  } catch (const std::bad_alloc&) {
    return getFiles(pattern);
  }
  return getFiles(pattern, &*reads);
}

// The caller's own ring, where it reads alone (on a processor alone): the
// regular files of the next paths are read in one batch, whose reads the
// system makes as they are handed over while the files are in the cache,
// and waits for all at once where they are not.
struct Prober::OwnReads {
  ReaderRing ring;
  std::vector<FileProbe> probes;  // of paths [first, first + ringDepth)
  std::vector<bool> read;         // which of them the ring read
  std::size_t first = 0;

  // Read through the ring the paths that the listing calls regular files
  // from index from on, up to ringDepth of them, but those read while
  // listing. What it cannot read (memory, a refusal) is read the plain way
  // when it is taken.
  void readFrom(const PathList& paths, std::size_t from, bool measure, std::string& room) {
    first = from;
    const std::size_t end = std::min(paths.size(), from + ringDepth);
    std::fill(read.begin(), read.end(), false);
    for (std::size_t i = from; i < end; ++i) {
      if (paths.type(i) != EntryType::regular || paths.note(i).mark != 0) continue;
      ring.queue(paths.systemPathInto(i, room), measure ? firstReadSize : headSize, i - from);
    }
    while (ring.inFlight() > 0) {
      ring.complete([&](std::size_t k, const unsigned char* block, platform::RingRead& done) {
        if (done.refused) return;
        FileProbe& probe = probes[k];
        try {
          if (done.openError) {
            probe = FileProbe{};
            probe.seen.type = EntryType::regular;
            probe.openError = std::move(done.openError);
          } else {
            probe =
                probeFromBlock(paths.systemPathInto(first + k, room), block, done.size, measure);
          }
          read[k] = true;
        } catch (const std::bad_alloc&) {
        }
      });
    }
  }
};

Prober::Prober(const PathList& paths, ProbeOptions options) : paths_(paths), options_(options) {
  // Paths read while the list was made are not read again.
  const std::size_t unread = paths.size() - paths.notedCount();
  std::size_t most = std::min<std::size_t>(readerThreads, unread / pathsPerThread);
  if (most == 0) return;
  const std::size_t processors = platform::usableProcessors();
  mostReaders_ = std::min(most, readersPerProcessor * processors);
  // On a processor alone, readers would only take turns with the caller
  // while reads come from the cache: the caller reads through a ring of its
  // own, which keeps reads in flight where they wait, or, without one,
  // reads each file itself and starts readers once its reads wait.
  if (processors == 1) {
    if (!options.confirm && readerRings != Rings::never && roomForAReader(0)) openOwnRing();
    return;
  }
  startReaders(0, processors);
}

void Prober::openOwnRing() {
  try {
    own_ = std::make_unique<OwnReads>();
    own_->probes.resize(ringDepth);
    own_->read.resize(ringDepth);
    own_->first = paths_.size();
    if (!own_->ring.open()) own_.reset();
  } catch (const std::bad_alloc&) {
    own_.reset();
  }
}

void Prober::startReaders(std::size_t from, std::size_t processors) {
  const std::size_t most = std::exchange(mostReaders_, 0);
  if (!roomForAReader(0)) return;
  // Without memory for the readers' slots the caller reads every path at
  // its loop, as it would on one thread.
  try {
    readers_ = std::make_unique<Readers>(paths_, options_, from);
    readers_->threads.reserve(most);
  } catch (const std::bad_alloc&) {
    readers_.reset();
    return;
  }
  readers_->maxThreads = most;
  if (readers_->keeps) platform::reserveHandles(readers_->window + most + 64);
  // Without the threads it asked for, the caller goes on with those running.
  const std::size_t first =
      options_.confirm ? firstConfirmingReaders : std::max<std::size_t>(1, processors - 1);
  if (!readers_->start(std::min<std::size_t>({first, processors, most}))) {
    readers_->maxThreads = readers_->threads.size();
  }
  if (readers_->threads.empty()) readers_.reset();
}

Prober::~Prober() = default;

FileProbe Prober::next() {
  std::size_t i = next_++;
  if (ReadNote note = paths_.note(i); note.mark != 0) {
    if (readers_) readers_->pass(i);
    return notedProbe(note);
  }
  if (own_) {
    // A path the listing calls no regular file, or one the ring could not
    // read, is read the plain way.
    if (i < own_->first || i >= own_->first + ringDepth)
      own_->readFrom(paths_, i, options_.measure, room_);
    if (own_->read[i - own_->first]) return std::move(own_->probes[i - own_->first]);
    return probeEntry(paths_, i, options_.measure, room_);
  }
  if (!readers_) {
    // Readers that wait to start look at one read in so many.
    if (mostReaders_ == 0 || i % timedEvery != 0) {
      return probeEntry(paths_, i, options_.measure, room_);
    }
    const auto start = std::chrono::steady_clock::now();
    FileProbe probe = probeEntry(paths_, i, options_.measure, room_);
    if (std::chrono::steady_clock::now() - start > slowRead && ++slowTimed_ >= slowTimedToStart) {
      startReaders(i + 1, 1);
    }
    return probe;
  }
  FileProbe probe = readers_->take(i);
  if (probe.openError.outOfHandles) {
    // The readers' own handles may be what ran out: without them the open
    // fails only where it fails on one thread.
    readers_->stopReaders();
    return probeEntry(paths_, i, options_.measure, room_);
  }
  return probe;
}

std::pair<ImageSelection, Error> getMeasuredImages(std::string_view pattern) {
  auto [paths, error] = getFiles(pattern);
  return {selectImages(paths, 0), error};
}

ImageSelection selectImages(const PathList& paths, std::size_t from) {
  PathList rest;
  if (from > 0) {
    for (std::size_t i = from; i < paths.size(); ++i) rest.addFrom(paths, i);
  }
  const PathList& taken = from > 0 ? rest : paths;
  ImageSelection images;
  Prober prober(taken, ProbeOptions{.measure = true});
  for (std::size_t i = 0; i < taken.size(); ++i) {
    FileProbe probe = prober.next();
    if (!probe.kinds.isImage()) continue;
    images.paths.addFrom(taken, i);
    images.sizes.push_back(probe.size);
  }
  return images;
}

SizesAtLoop::SizesAtLoop(const ImageSelection& images, bool confirm) : images_(images) {
  if (confirm || readerThreads == 0) {
    prober_.emplace(images.paths, ProbeOptions{.measure = true, .confirm = confirm});
  }
}

std::pair<ImageSize, Error> SizesAtLoop::next() {
  std::size_t k = next_++;
  if (!prober_) return {images_.sizes[k], Error{}};
  FileProbe probe = prober_->next();
  return {probe.size, std::move(probe.openError)};
}

}  // namespace picsift
