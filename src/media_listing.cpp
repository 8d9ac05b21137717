// Reading the regular files of a folder while it is listed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "media_probe.h"
#include "media_read.h"

namespace picsift {
namespace {

using namespace reading;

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
    handOver(list);
  }

  void endFolder(PathList& list) override {
    // A short folder is read by the Prober: readers would cost more to start.
    if (filling_ && !threads_.empty()) handOver(list);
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
  // behind the listing, it reads the next batch itself, which lets them
  // catch up (a batch left to the Prober would have it start readers of
  // its own while the caller prints).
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
    if (!probe.read) return;
    if (EntryTag tag = tagOf(probe.kinds, probe.size); tag != 0) list.setTag(index, tag);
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

  void handOver(PathList& list) {
    std::unique_ptr<Batch> batch = std::move(filling_);
    if (mostThreads_ == 0) return;
    if (handedOver_.size() >= mostHandedOver) return readHere(list, *batch);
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

  // Read a batch on the listing's thread, and note it.
  void readHere(PathList& list, Batch& batch) {
    std::string room;
    try {
      for (std::size_t k = 0; k < batch.indices.size(); ++k) readOne(batch, k, room);
    } catch (const std::bad_alloc&) {
      // What is left unread is the Prober's to read.
    }
    for (std::size_t k = 0; k < batch.indices.size(); ++k) {
      note(list, batch.indices[k], batch.probes[k]);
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
      if (!ringTried && readsWaited(took > slowRead * timed / slowShare)) {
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
    auto claimMore = [&] {
      while (ring.freeBlocks() > 0 && !free.empty()) {
        // With nothing in flight the reader waits for names, and ends once
        // there are none to come.
        const bool idle = ring.inFlight() == 0;
        Claim claim;
        if (!claimNames(std::min(ring.freeBlocks(), plainChunk), claim, idle)) return !idle;
        const std::size_t slot = free.back();
        free.pop_back();
        open[slot] = claim;
        left[slot] = claim.to - claim.from;
        for (std::size_t k = claim.from; k < claim.to; ++k) {
          ring.queue(nameInto(*claim.batch, k, room), size, slot * batchSize + k);
        }
      }
      return true;
    };
    try {
      ring.run(
          claimMore, [&](std::size_t item, const unsigned char* block, platform::RingRead& read) {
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

Result<PathList> getFilesReading(std::string_view pattern, bool measure) {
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

}  // namespace picsift
