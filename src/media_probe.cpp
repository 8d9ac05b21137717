// One read per file, and the threads that read ahead. The threads only open
// and read; everything the user sees (output, random draws, renames and
// moves) happens on the caller's thread in list order.
#include "media_probe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace picsift {
namespace {

// The reader count is measured by bench/run: more threads stop paying once
// the caller's own work per file is the bottleneck on a warm cache, and a
// cold cache gains little past this many reads in flight.
unsigned readerThreads = 8;

// Below this many paths per thread a thread costs more to start than it
// saves, so a short list, and any command on a handful of files, starts none.
constexpr std::size_t pathsPerThread = 32;

// How far the readers run ahead of the caller. It bounds memory (a probe is
// under 400 bytes) while keeping every reader busy between two wake-ups.
constexpr std::size_t window = 256;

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

void setReaderThreads(unsigned count) { readerThreads = count; }

// Path i goes to slot i % window. Readers claim paths in order, at most
// window ahead of the caller; the caller takes them in order.
struct Prober::Readers {
  struct Slot {
    FileProbe probe;
    bool ready = false;
  };

  const PathList& paths;
  bool measure;
  std::mutex mutex;
  std::condition_variable readerWake;
  std::condition_variable callerWake;
  std::vector<Slot> slots = std::vector<Slot>(window);
  std::size_t claimed = 0;   // the next path a reader takes
  std::size_t consumed = 0;  // the next path the caller takes
  unsigned readersWaiting = 0;
  bool callerWaiting = false;
  bool stop = false;
  std::vector<std::thread> threads;

  Readers(const PathList& list, bool measureSizes) : paths(list), measure(measureSizes) {}

  void read() {
    std::unique_lock lock(mutex);
    for (;;) {
      while (!stop && claimed < paths.size() && claimed >= consumed + window) {
        ++readersWaiting;
        readerWake.wait(lock);
        --readersWaiting;
      }
      if (stop || claimed >= paths.size()) return;
      std::size_t i = claimed++;
      lock.unlock();
      FileProbe probe = probeFile(paths[i], measure);
      lock.lock();
      Slot& slot = slots[i % window];
      slot.probe = std::move(probe);
      slot.ready = true;
      if (callerWaiting && i == consumed) callerWake.notify_one();
    }
  }

  FileProbe take() {
    std::unique_lock lock(mutex);
    Slot& slot = slots[consumed % window];
    while (!slot.ready) {
      callerWaiting = true;
      callerWake.wait(lock);
      callerWaiting = false;
    }
    FileProbe probe = std::move(slot.probe);
    slot.ready = false;
    ++consumed;
    // Waking the readers only once half the window is free again saves a
    // wake-up per file when the caller is the slower side.
    if (readersWaiting > 0 && claimed - consumed <= window / 2) readerWake.notify_all();
    return probe;
  }

  void finish() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    readerWake.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
};

Prober::Prober(const PathList& paths, bool measure) : paths_(paths), measure_(measure) {
  std::size_t count = std::min<std::size_t>(readerThreads, paths.size() / pathsPerThread);
  if (count == 0) return;
  readers_ = std::make_unique<Readers>(paths, measure);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      readers_->threads.emplace_back([r = readers_.get()] { r->read(); });
    } catch (const std::system_error&) {
      break;  // the system refuses more threads: go on with those running
    }
  }
  if (readers_->threads.empty()) readers_.reset();
}

Prober::~Prober() {
  if (readers_) readers_->finish();
}

FileProbe Prober::next() {
  std::size_t i = next_++;
  if (!readers_) return probeFile(paths_[i], measure_);
  return readers_->take();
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
