// The Prober: the paths of a list read in their order, ahead of the caller
// by threads that only look, open and read; everything the user sees
// (output, random draws, renames and moves) happens on the caller's thread
// in list order. What fails on a reader (memory above all) leaves the file
// to the caller, who reads it as a read at the loop does, and meets the
// failure again only where that read fails too.
#include "media_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "media_read.h"

namespace picsift {
namespace {

using namespace reading;

// Where the caller reads every file again, readers only keep ahead of it,
// and share one table of handles, whose lock more of them would contend for.
constexpr unsigned firstConfirmingReaders = 3;

// Readers beyond the processors the process may run on only help while
// reads wait (for the device, or for Wine's server, which takes requests in
// turns): a few per processor do, and more only crowd the caller out (before
// a processor alone read from the cache on the caller's thread, 4 readers in
// all were a tenth faster than 32 pinned to one processor under Wine).
constexpr unsigned readersPerProcessor = 4;

// Below this many paths per thread a thread costs more to start than it
// saves, so a short list, and any command on a handful of files, starts none.
constexpr std::size_t pathsPerThread = 32;

// The caller adds readers when this many reads were slow since it last did:
// one alone may be a reader that the system put aside for a while.
constexpr std::size_t slowReadsToGrow = 8;

// Where readers wait to start (on one processor), the caller times one read
// in timedEvery, which costs nothing beside a read, and starts them once
// slowTimedToStart of those in a row waited for the device: on a busy
// machine the system puts a process aside now and then, and a timed read
// with it, but not every time.
constexpr std::size_t timedEvery = 8;
constexpr std::size_t slowTimedToStart = 3;

constexpr std::size_t cacheLine = 64;

}  // namespace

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
  // stand in others' way, or lengths are asked for (a kept file's may have
  // changed since its open), the caller reads every path again itself.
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
        keeps(options.confirm && !options.length && platform::openFilesStayReplaceable()),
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
    if (paths.tag(i) != 0 && !options.length) return;
    fillWith(i, [&](Slot& slot) {
      auto start = std::chrono::steady_clock::now();
      const bool keep = keeps && !starved.load();
      std::tie(slot.probe, slot.kept) =
          openAndRead(paths.systemPathInto(i, room), paths.type(i), options.measure, keep,
                      &slot.reach, options.length);
      if (readsWaited(std::chrono::steady_clock::now() - start > slowRead)) slowReads.fetch_add(1);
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

  // ---- The work source of the readers' loop (runReader) ----
  // A reader claims paths in list order and within the window: one at a
  // time where it reads them the plain way, up to ringClaim for a ring,
  // whose reads it hands the regular files among them; it reads the rest as
  // fill does, and fills each slot as its read comes back. The caller reads
  // kept files again with confirm, which a ring's reads cannot keep.
  struct Claim {
    std::size_t from = 0;
    std::size_t to = 0;
  };
  static constexpr std::size_t plainClaim = 1;

  // Claim up to most of the next paths that lie in the window. Where the
  // window is full: with mayWait, the next path, sleeping until it is in the
  // window; without, none. noMore once the list has no more paths to claim,
  // or the readers are to end; a path claimed then stays unread (the caller
  // reads it once the readers are gone, or takes nothing more).
  Claimed claim(std::size_t most, bool mayWait, Claim& claim) {
    if (stopping()) return Claimed::noMore;
    // One path at a time, a fetch_add, which never fails under contention as
    // a compare-exchange may.
    if (!(mayWait && most == 1)) {
      std::size_t next = claimed.load();
      while (next < paths.size()) {
        const std::size_t end = std::min({next + most, paths.size(), consumed.load() + window});
        if (end <= next) break;
        if (claimed.compare_exchange_weak(next, end)) {
          claim = {next, end};
          return Claimed::some;
        }
      }
      if (next >= paths.size()) return Claimed::noMore;
      if (!mayWait) return Claimed::noneYet;
    }
    const std::size_t i = claimed.fetch_add(1);
    if (i >= paths.size()) return Claimed::noMore;
    if (!hasRoom(i)) {
      std::unique_lock lock(mutex);
      readersAsleep.fetch_add(1);
      spaceFreed.wait(lock, [&] { return hasRoom(i); });
      readersAsleep.fetch_sub(1);
    }
    if (stopping()) return Claimed::noMore;
    claim = {i, i + 1};
    return Claimed::some;
  }

  // Whether the readers are to end: the caller takes nothing more, or the
  // process ran out of handles (the caller, who may wait for a path left
  // unread, is woken to read it).
  bool stopping() {
    if (!stop.load() && !starved.load()) return false;
    wakeCaller();
    return true;
  }

  void readPlain(const Claim&, std::size_t i, std::string& room) { fill(i, room); }

  std::string_view ringPath(const Claim&, std::size_t i, std::string& room) const {
    // The caller has the probe of a tagged path already, and may be past its
    // slot; what the listing calls no regular file goes the plain way.
    if (paths.tag(i) != 0 || paths.type(i) != EntryType::regular) return {};
    // Naming the path may take memory; fill then says what failed.
    try {
      return paths.systemPathInto(i, room);
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

  std::size_t readSize() const { return options.measure ? firstReadSize : headSize; }

  // Fill the slot of path i from what the ring read into block, as fill
  // fills it from a read of its own.
  void fromRing(const Claim&, std::size_t i, const unsigned char* block, platform::RingRead& read,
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

  // Each path is handed over as its slot is filled.
  void finish(const Claim&) {}

  // The ring failed with paths of claim in flight, whose slots stay unfilled:
  // the readers end, as when handles run out, and the caller reads the rest.
  void abandon(const Claim&) {
    starved.store(true);
    wakeCaller();
  }

  bool ringAtStart() const {
    return !options.confirm && !options.length && readerRings != Rings::never;
  }
  static bool ringOnceSlow() { return false; }

  void end() { closeLastWindow(); }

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

  static void run(void* readers) { runReader(*static_cast<Readers*>(readers)); }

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
      if (Claim mine; !options.confirm && claim(1, false, mine) == Claimed::some) {
        fill(mine.from, name);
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
      probe = probeEntry(paths, c, options, name);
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
  // file and its file system lets a kept file see later writes; otherwise a
  // read of the path itself. What the listing calls a
  // folder or another entry has no content that is read.
  FileProbe readAgain(std::size_t c, Slot& slot) {
    const EntryType listed = paths.type(c);
    if (listed == EntryType::folder || listed == EntryType::other) return std::move(slot.probe);
    if (slot.kept.valid()) {
      auto [now, error] = platform::statusOf(paths.systemPathInto(c, name));
      if (!error && now.same(slot.probe.seen) &&
          platform::keptFileSeesWrites(slot.kept, now.identity.device)) {
        FileProbe probe;
        probe.seen = slot.probe.seen;
        // Without room for it, the path is read as at the loop.
        try {
          if (again.empty()) again.resize(mostReadAgain);
        } catch (const std::bad_alloc&) {
          return probeEntry(paths, c, options, name);
        }
        readFromAgain(slot.kept, options.measure, slot.reach, again.data(), probe);
        return probe;
      }
    }
    return probeEntry(paths, c, options, name);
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

// The caller's own ring, where it reads alone (on a processor alone): the
// regular files of the next paths are read in one batch, whose reads the
// system makes as they are handed over while the files are in the cache,
// and waits for all at once where they are not. Each file stays open in the
// ring after its first read until the next batch's open takes its place,
// which spares a close of its own, and with sizes to read, a header past
// the block is read on from it once the batch is in, not opened again.
struct Prober::OwnReads {
  ReaderRing ring;
  std::vector<FileProbe> probes;  // of paths [first, first + ringDepth)
  std::vector<bool> read;         // which of them the ring read
  std::size_t first = 0;
  // The batch's reads whose headers run past their blocks: the path's
  // index from first, and the block and kept file of its read.
  struct ReadOn {
    std::size_t k;
    const unsigned char* block;
    std::size_t have;
    unsigned kept;
  };
  std::vector<ReadOn> readOn;  // room for ringDepth
  // The next block each of those walks reads, all read at once first, and
  // the room they are read into (ringDepth blocks, taken when first needed).
  std::vector<platform::KeptRead> ahead;  // room for ringDepth
  std::vector<unsigned char> aheadBlocks;

  // Read through the ring the paths that the listing calls regular files
  // from index from on, up to ringDepth of them, but those read while
  // listing. What it cannot read (memory, a refusal) is read the plain way
  // when it is taken.
  void readFrom(const PathList& paths, std::size_t from, bool measure, std::string& room) {
    first = from;
    const std::size_t end = std::min(paths.size(), from + ringDepth);
    std::fill(read.begin(), read.end(), false);
    readOn.clear();
    bool queued = false;
    auto claim = [&] {
      for (std::size_t i = from; i < end && !queued; ++i) {
        if (paths.type(i) != EntryType::regular || paths.tag(i) != 0) continue;
        ring.queue(paths.systemPathInto(i, room), measure ? firstReadSize : headSize, i - from,
                   true);
      }
      queued = true;
      return false;
    };
    ring.run(claim, [&](std::size_t k, const unsigned char* block, platform::RingRead& done) {
      if (done.refused) return;
      FileProbe& probe = probes[k];
      try {
        if (done.openError) {
          probe = FileProbe{};
          probe.seen.type = EntryType::regular;
          probe.openError = std::move(done.openError);
        } else if (auto within = probeWithinBlock(block, done.size, measure)) {
          probe = std::move(*within);
        } else {
          // The blocks stay as they are until the next batch is queued.
          readOn.push_back({k, block, done.size, done.kept});
          return;
        }
        read[k] = true;
      } catch (const std::bad_alloc&) {
      }
    });
    // With the batch in, the ring has no read in flight to come between.
    readAhead();
    for (std::size_t n = 0; n < readOn.size(); ++n) {
      const ReadOn& r = readOn[n];
      try {
        probes[r.k] = probeReadingOn(paths.systemPathInto(first + r.k, room), r.block, r.have, ring,
                                     r.kept, n < ahead.size() ? &ahead[n] : nullptr);
        read[r.k] = true;
      } catch (const std::bad_alloc&) {
      }
    }
  }

  // Read the next block of every walk in readOn at once, where the walks
  // would read them one by one; without room for them, none.
  void readAhead() {
    ahead.clear();
    if (readOn.empty()) return;
    try {
      if (aheadBlocks.empty()) aheadBlocks.resize(ringDepth * firstReadSize);
    } catch (const std::bad_alloc&) {
      return;
    }
    for (const ReadOn& r : readOn) {
      ahead.push_back({r.kept,
                       aheadBlocks.data() + ahead.size() * firstReadSize,
                       firstReadSize,
                       firstReadOn(r.block, r.have),
                       {}});
    }
    ring.readKept(ahead);
  }
};

Prober::Prober(const PathList& paths, ProbeOptions options) : paths_(paths), options_(options) {
  // Paths read while the list was made are not read again.
  const std::size_t unread = paths.size() - (options.length ? 0 : paths.taggedCount());
  std::size_t most = std::min<std::size_t>(readerThreads, unread / pathsPerThread);
  if (most == 0) return;
  const std::size_t processors = platform::usableProcessors();
  mostReaders_ = std::min(most, readersPerProcessor * processors);
  // On a processor alone, readers would only take turns with the caller
  // while reads come from the cache: the caller reads through a ring of its
  // own, which keeps reads in flight where they wait, or, without one,
  // reads each file itself and starts readers once its reads wait.
  if (processors == 1) {
    if (!options.confirm && !options.length && readerRings != Rings::never && roomForAReader(0)) {
      openOwnRing();
    }
    return;
  }
  startReaders(0, processors);
}

void Prober::openOwnRing() {
  try {
    own_ = std::make_unique<OwnReads>();
    own_->probes.resize(ringDepth);
    own_->read.resize(ringDepth);
    own_->readOn.reserve(ringDepth);
    own_->ahead.reserve(ringDepth);
    own_->first = paths_.size();
    own_->ring.waitForAll = true;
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
  if (EntryTag tag = paths_.tag(i); tag != 0 && !options_.length) {
    if (readers_) readers_->pass(i);
    return taggedProbe(tag);
  }
  if (own_ && (i < own_->first || i >= own_->first + ringDepth)) {
    // Sizes whose headers lie past the first block are read on from the
    // file, one by one: where those reads wait for the device, readers wait
    // for them side by side, and take the caller's place.
    if (options_.measure && slowTimed_ >= slowTimedToStart) {
      own_.reset();
      startReaders(i, 1);
      return probeAt(i);
    }
    const auto start = std::chrono::steady_clock::now();
    own_->readFrom(paths_, i, options_.measure, room_);
    // A batch waited where its reads took on average more than a sixteenth
    // of a slow read: a warm one takes a few microseconds a file.
    const bool slow =
        readsWaited(std::chrono::steady_clock::now() - start > slowRead * ringDepth / 16);
    slowTimed_ = slow ? slowTimed_ + 1 : 0;
  }
  if (own_) {
    // A path the listing calls no regular file, or one the ring could not
    // read, is read the plain way.
    if (own_->read[i - own_->first]) return std::move(own_->probes[i - own_->first]);
    return probeEntry(paths_, i, options_, room_);
  }
  return probeAt(i);
}

FileProbe Prober::probeAt(std::size_t i) {
  if (!readers_) {
    // Readers that wait to start look at one read in so many.
    if (mostReaders_ == 0 || i % timedEvery != 0) {
      return probeEntry(paths_, i, options_, room_);
    }
    const auto start = std::chrono::steady_clock::now();
    FileProbe probe = probeEntry(paths_, i, options_, room_);
    const bool slow = readsWaited(std::chrono::steady_clock::now() - start > slowRead);
    slowTimed_ = slow ? slowTimed_ + 1 : 0;
    if (slowTimed_ >= slowTimedToStart) startReaders(i + 1, 1);
    return probe;
  }
  FileProbe probe = readers_->take(i);
  if (probe.openError.outOfHandles) {
    // The readers' own handles may be what ran out: without them the open
    // fails only where it fails on one thread.
    readers_->stopReaders();
    return probeEntry(paths_, i, options_, room_);
  }
  return probe;
}

unsigned setReaderThreads(unsigned count) { return std::exchange(readerThreads, count); }

Rings setReaderRings(Rings use) { return std::exchange(readerRings, use); }

Result<ImageSelection> getMeasuredImages(std::string_view pattern) {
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

Result<ImageSize> SizesAtLoop::next() {
  std::size_t k = next_++;
  if (!prober_) return {images_.sizes[k], Error{}};
  FileProbe probe = prober_->next();
  return {probe.size, std::move(probe.openError)};
}

}  // namespace picsift
