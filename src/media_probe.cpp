// One read per file, and the threads that read ahead. The threads only look,
// open and read; everything the user sees (output, random draws, renames and
// moves) happens on the caller's thread in list order, and every failure of
// a reader reaches the caller's thread too.
#include "media_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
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

constexpr std::size_t cacheLine = 64;

// Read the head, and with measure the image size, from an open file; with
// reach, tell there how many of its first bytes the size took.
void readFrom(platform::File file, bool measure, FileProbe& probe, std::uint64_t* reach = nullptr) {
  unsigned char block[firstReadSize];  // filled by the read, not zeroed first
  // Without sizes to read, the type table looks at the head alone, and the
  // system copies no more.
  auto [n, readError] =
      platform::readAt(file, block, measure ? sizeof block : probe.head.size(), 0);
  std::size_t have = readError ? 0 : n;
  // The head is what one read delivered, as a read of the head alone gives.
  std::memcpy(probe.head.data(), block, std::min(have, probe.head.size()));
  if (measure) probe.size = imageSizeOfOpenFile(file, block, have, reach);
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
  std::memcpy(probe.head.data(), buffer, std::min(have, probe.head.size()));
  if (auto size = imageSizeOfStart({buffer, have})) {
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
  readFrom(content.file, measure, probe, reach);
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
    std::exception_ptr failure;          // what a reader threw instead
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

  Readers(const PathList& list, ProbeOptions probeOptions)
      : paths(list),
        options(probeOptions),
        keeps(options.confirm && platform::openFilesStayReplaceable()),
        window(std::max<std::size_t>(
            1, std::min({options.window, list.size(),
                         keeps ? platform::handleLimit() / 4 : options.window}))),
        wakeEvery(std::max<std::size_t>(1, window / 2)),
        slots(window),
        closing(list.size() > window ? list.size() - window : 0) {}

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

  // Probe path i into its slot; false when that failed (the failure is in
  // the slot, for the caller to throw).
  bool fill(std::size_t i, std::string& room) {
    Slot& slot = slots[i % window];
    platform::close(std::exchange(slot.kept, platform::File{}));
    bool done = true;
    try {
      auto start = std::chrono::steady_clock::now();
      const bool keep = keeps && !starved.load();
      std::tie(slot.probe, slot.kept) = openAndRead(paths.systemPathInto(i, room), paths.type(i),
                                                    options.measure, keep, &slot.reach);
      if (std::chrono::steady_clock::now() - start > slowRead) slowReads.fetch_add(1);
      if (slot.probe.openError.outOfHandles) starved.store(true);
    } catch (...) {
      slot.failure = std::current_exception();
      done = false;
    }
    storeBeforeLooking(slot.filled, i + 1);
    wakeCaller();
    return done;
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
      if (!fill(i, room)) return;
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
  bool start(std::size_t count) {
    threads.reserve(maxThreads);
    while (threads.size() < count) {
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
    if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
    FileProbe probe = options.confirm ? readAgain(c, slot) : std::move(slot.probe);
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
    return probe;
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
        if (again.empty()) again.resize(mostReadAgain);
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

Prober::Prober(const PathList& paths, ProbeOptions options) : paths_(paths), options_(options) {
  std::size_t most = std::min<std::size_t>(readerThreads, paths.size() / pathsPerThread);
  if (most == 0) return;
  const std::size_t processors = platform::usableProcessors();
  most = std::min(most, readersPerProcessor * processors);
  readers_ = std::make_unique<Readers>(paths, options);
  readers_->maxThreads = most;
  if (readers_->keeps) platform::reserveHandles(readers_->window + most + 64);
  // Without the threads it asked for, the caller goes on with those running.
  const std::size_t first =
      options.confirm ? firstConfirmingReaders : std::max<std::size_t>(1, processors - 1);
  if (!readers_->start(std::min<std::size_t>({first, processors, most}))) {
    readers_->maxThreads = readers_->threads.size();
  }
  if (readers_->threads.empty()) readers_.reset();
}

Prober::~Prober() = default;

FileProbe Prober::next() {
  std::size_t i = next_++;
  if (!readers_) return probeEntry(paths_, i, options_.measure, room_);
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
    if (!headIsImage(probe.head)) continue;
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
