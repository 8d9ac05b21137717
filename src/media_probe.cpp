// One read per file, and the threads that read ahead. The threads only open
// and read; everything the user sees (output, random draws, renames and
// moves) happens on the caller's thread in list order.
#include "media_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace picsift {
namespace {

// The most reader threads, and how many start. A cold cache or a network
// share wants many reads in flight; a warm cache wants just enough readers to
// keep ahead of the caller, as every reader that must sleep and be woken
// again costs more than it reads. So the readers start few and double while
// reads wait for the disk. bench/run measured both ends.
unsigned readerThreads = 16;
constexpr unsigned firstReaders = 4;

// A read that takes longer than this waited for the device: a read from the
// cache takes a few microseconds.
constexpr auto slowRead = std::chrono::microseconds(200);

// Below this many paths per thread a thread costs more to start than it
// saves, so a short list, and any command on a handful of files, starts none.
constexpr std::size_t pathsPerThread = 32;

// How far the readers run ahead of the caller: at most this many probes (of
// under 400 bytes each) wait to be taken. Readers that fill the window sleep,
// and waking them costs more than many reads from the cache, so it is wide.
constexpr std::size_t widestWindow = 8192;

// The caller adds readers when this many reads were slow since it last did:
// one alone may be a reader that the system put aside for a while.
constexpr std::size_t slowReadsToGrow = 8;

}  // namespace

FileProbe probeFile(std::string_view path, bool measure) {
  FileProbe probe;
  auto [file, openError] = platform::openRead(path);
  if (openError) {
    probe.openError = std::move(openError);
    return probe;
  }
  unsigned char block[firstReadSize];  // filled by the read, not zeroed first
  auto [n, readError] = platform::read(file, block, sizeof block);
  std::size_t have = readError ? 0 : n;
  // The head is what one read delivered, as a read of the head alone gives.
  std::memcpy(probe.head.data(), block, std::min(have, probe.head.size()));
  if (measure) probe.size = imageSizeOfOpenFile(file, block, have);
  platform::close(file);
  return probe;
}

std::string openFailureLine(std::string_view path, const Error& error) {
  return "open " + std::string(path) + ": " + error.message + "\n";
}

Head readHead(std::string_view path) { return probeFile(path, false).head; }

bool isImage(std::string_view path) { return headIsImage(readHead(path)); }

std::string getImageType(std::string_view path) {
  return std::string(lookupKind(readHead(path), randomStart()).word);
}

std::string getImageMIME(std::string_view path) {
  return std::string(lookupKind(readHead(path), randomStart()).mime);
}

ImageSize getImageDimension(std::string_view path) {
  FileProbe probe = probeFile(path, true);
  if (probe.openError) platform::writeErr(openFailureLine(path, probe.openError));
  return probe.size;
}

std::pair<PathList, Error> getImageFiles(std::string_view pattern) {
  auto [paths, error] = getFiles(pattern);
  PathList images;
  for (std::string& path : paths) {
    if (isImage(path)) images.push_back(std::move(path));
  }
  return {std::move(images), error};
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
// side that must wait takes the lock, to sleep.
struct Prober::Readers {
  struct Slot {
    FileProbe probe;
    std::atomic<std::size_t> filled{0};  // 1 + the index of the path in probe
  };

  const PathList& paths;
  bool measure;
  std::size_t window;
  std::vector<Slot> slots;
  std::atomic<std::size_t> claimed{0};   // the next path to claim
  std::atomic<std::size_t> consumed{0};  // the next path the caller takes
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> slowReads{0};
  std::mutex mutex;  // for sleeping only
  std::condition_variable spaceFreed;
  std::condition_variable probeFilled;
  std::atomic<unsigned> readersAsleep{0};
  std::atomic<bool> callerAsleep{false};
  std::vector<std::thread> threads;  // started and joined by the caller
  std::size_t maxThreads = 0;
  std::size_t slowAtGrowth = 0;

  Readers(const PathList& list, bool measureSizes)
      : paths(list),
        measure(measureSizes),
        window(std::min(widestWindow, list.size())),
        slots(window) {}

  void fill(std::size_t i) {
    Slot& slot = slots[i % window];
    auto start = std::chrono::steady_clock::now();
    slot.probe = probeFile(paths[i], measure);
    if (std::chrono::steady_clock::now() - start > slowRead) slowReads.fetch_add(1);
    slot.filled.store(i + 1);
    if (callerAsleep.load()) {
      std::lock_guard lock(mutex);
      probeFilled.notify_one();
    }
  }

  bool hasRoom(std::size_t i) const { return stop.load() || i < consumed.load() + window; }

  void read() {
    while (!stop.load()) {
      std::size_t i = claimed.fetch_add(1);
      if (i >= paths.size()) return;
      if (!hasRoom(i)) {
        std::unique_lock lock(mutex);
        readersAsleep.fetch_add(1);
        spaceFreed.wait(lock, [&] { return hasRoom(i); });
        readersAsleep.fetch_sub(1);
      }
      if (stop.load()) return;
      fill(i);
    }
  }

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
    while (threads.size() < count) {
      try {
        threads.emplace_back([this] { read(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    return true;
  }

  // Double the readers when reads have been waiting for the device.
  void grow() {
    std::size_t running = threads.size();
    if (running >= maxThreads) return;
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
      // Reading a file itself keeps the caller busy where it would sleep.
      if (std::size_t i; claimForCaller(c, i)) {
        fill(i);
        grow();
        continue;
      }
      std::unique_lock lock(mutex);
      callerAsleep.store(true);
      probeFilled.wait(lock, [&] { return slot.filled.load() == c + 1; });
      callerAsleep.store(false);
    }
    FileProbe probe = std::move(slot.probe);
    consumed.store(c + 1);
    // Readers that found the window full sleep until half of it is free, so
    // that a slow caller wakes them once per half window, not per file.
    if ((c + 1) % (window / 2) == 0 && readersAsleep.load() > 0) {
      std::lock_guard lock(mutex);
      spaceFreed.notify_all();
    }
    return probe;
  }

  void finish() {
    {
      std::lock_guard lock(mutex);
      stop.store(true);
    }
    spaceFreed.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
};

Prober::Prober(const PathList& paths, bool measure) : paths_(paths), measure_(measure) {
  std::size_t most = std::min<std::size_t>(readerThreads, paths.size() / pathsPerThread);
  if (most == 0) return;
  readers_ = std::make_unique<Readers>(paths, measure);
  // Without the threads it asked for, the caller goes on with those running.
  if (!readers_->start(std::min<std::size_t>(firstReaders, most))) most = readers_->threads.size();
  readers_->maxThreads = most;
  if (readers_->threads.empty()) readers_.reset();
}

Prober::~Prober() {
  if (readers_) readers_->finish();
}

FileProbe Prober::next() {
  std::size_t i = next_++;
  if (!readers_) return probeFile(paths_[i], measure_);
  return readers_->take(i);
}

std::pair<std::vector<MeasuredImage>, Error> getMeasuredImages(std::string_view pattern) {
  auto [paths, error] = getFiles(pattern);
  std::vector<MeasuredImage> images;
  Prober prober(paths, true);
  for (const std::string& path : paths) {
    FileProbe probe = prober.next();
    if (headIsImage(probe.head)) images.push_back({path, probe.size});
  }
  return {std::move(images), error};
}

}  // namespace picsift
