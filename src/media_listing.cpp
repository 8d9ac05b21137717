// Reading the regular files of a folder while it is listed.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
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

constexpr std::size_t cacheLine = 64;

// Reads the regular files of a folder while it is listed. The listing hands
// over its entries in batches, whose names readers take a few at a time;
// each batch holds its names, so the list can grow while they read. At the
// end of each folder the caller reads with them what is left, then notes
// what they read in the list, before the list is put in order.
//
// Claims and hand-overs are atomics, so that a million names cost a few
// sleeps and no lock per claim: the batches handed over are numbered, each
// in a place of a ring of mostHandedOver, and a name is claimed from one
// counter over them (batch * batchSize + name), a short batch's rest
// stepped over with its last claim; a claim counts its names as read in
// the batch. Only a side that must wait takes the lock, to sleep: a reader
// without names, the listing's thread at the end of a folder.
class ListingReads final : public ListingReader {
  // Enough names that taking one costs the readers little, few enough that
  // the first readers start soon.
  static constexpr std::size_t batchSize = 128;
  // The most batches handed over and not yet noted: should the readers fall
  // behind the listing, it reads the next batch itself, which lets them
  // catch up (a batch left to the Prober would have it start readers of
  // its own while the caller prints).
  static constexpr std::size_t mostHandedOver = 128;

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
    // Its names, set before it is handed over, and how many readers read.
    std::atomic<std::size_t> count{0};
    std::atomic<std::size_t> read{0};
    bool finished() const { return read.load() == count.load(); }
  };

 public:
  // Takes all the room its own bookkeeping needs (std::bad_alloc without).
  explicit ListingReads(bool measure) : measure_(measure), mostThreads_(mostThreads()) {
    threads_.reserve(mostThreads_);
    batches_.reserve(mostHandedOver + 1);
    spare_.reserve(mostHandedOver + 1);
  }
  ~ListingReads() {
    {
      std::lock_guard lock(mutex_);
      stop_.store(true);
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
      letGo(std::exchange(filling_, nullptr));
      outOfMemory_ = true;
    }
  }

  void listed(PathList& list, std::size_t index, std::string_view name, EntryType type) override {
    if (type != EntryType::regular || index > std::numeric_limits<std::uint32_t>::max()) return;
    if (mostThreads_ == 0 || outOfMemory_) return;
    // Without memory for a batch, nothing more is read while listing: the
    // Prober reads the rest, as the listing has them.
    try {
      if (filling_ == nullptr) filling_ = freshBatch();
      Batch& batch = *filling_;
      if (batch.indices.empty()) batch.folder = folder_;
      batch.names.append(name);
      batch.indices.push_back(static_cast<std::uint32_t>(index));
      batch.nameEnds.push_back(static_cast<std::uint32_t>(batch.names.size()));
    } catch (const std::bad_alloc&) {
      letGo(std::exchange(filling_, nullptr));
      outOfMemory_ = true;
      return;
    }
    if (filling_->indices.size() < batchSize) return;
    // The batches read so far are noted first, so that they are let go
    // while the listing goes on.
    noteRead(list, false);
    handOver(list);
  }

  void endFolder(PathList& list) override {
    // A short folder is read by the Prober: readers would cost more to start.
    if (filling_ != nullptr && !threads_.empty()) handOver(list);
    letGo(std::exchange(filling_, nullptr));
    // The last names would otherwise wait for one reader while the others,
    // and the caller, have nothing left to do: readers asleep are woken,
    // and the caller reads with them.
    if (readersAsleep_.load() > 0 && workWaiting()) {
      std::lock_guard lock(mutex_);
      work_.notify_all();
    }
    std::string room;
    Claim claim;
    while (this->claim(plainClaim, false, claim) == Claimed::some) readPlainly(*this, claim, room);
    noteRead(list, true);
  }

  // ---- The work source of the readers' loop (runReader) ----
  // Names [from, to) of a batch, taken to be read.
  struct Claim {
    Batch* batch = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
  };
  // The names a reader takes at a time: few, so that the folder's last
  // names are read by many at once.
  static constexpr std::size_t plainClaim = ringClaim;

  // Take up to most names of the first batch with names left, waiting for
  // one with mayWait; noMore once the readers are to end.
  Claimed claim(std::size_t most, bool mayWait, Claim& claim) {
    for (;;) {
      if (stop_.load()) return Claimed::noMore;
      std::size_t next = claimed_.load();
      for (;;) {
        const std::size_t number = next / batchSize;
        if (number >= published_.load()) break;
        // Where the counter has moved on since it was read, the place may
        // hold a later batch already; the exchange then fails.
        Batch* batch = handed_[number % mostHandedOver].load();
        const std::size_t count = batch->count.load();
        const std::size_t from = next % batchSize;
        const std::size_t to = std::min(from + most, count);
        const std::size_t after = to == count ? (number + 1) * batchSize : next - from + to;
        if (claimed_.compare_exchange_weak(next, after)) {
          claim = {batch, from, to};
          return Claimed::some;
        }
      }
      if (!mayWait) return Claimed::noneYet;
      std::unique_lock lock(mutex_);
      readersAsleep_.fetch_add(1);
      work_.wait(lock, [&] { return stop_.load() || workWaiting(); });
      if (wakesSent_ > 0) --wakesSent_;
      readersAsleep_.fetch_sub(1);
    }
  }

  // Count the names of claim as read; the listing's thread notes the batch
  // once all of its names are.
  void finish(const Claim& claim) {
    Batch& batch = *claim.batch;
    const std::size_t names = claim.to - claim.from;
    // Once its last names are counted, the batch may be noted and filled
    // again at once: its count is taken before.
    const std::size_t count = batch.count.load();
    if (batch.read.fetch_add(names) + names != count) return;
    if (listerAsleep_.load()) {
      std::lock_guard lock(mutex_);
      done_.notify_one();
    }
  }
  // What failed is met again by the Prober, on the caller's thread.
  void abandon(const Claim& claim) { finish(claim); }
  static bool stopping() { return false; }
  void end() {}

  // A failed read is reported by the Prober's own read, in its place.
  void readPlain(const Claim& claim, std::size_t k, std::string& room) {
    try {
      keep(*claim.batch, k,
           probeFile(nameInto(*claim.batch, k, room), EntryType::regular, measure_));
    } catch (...) {
    }
  }
  static std::string_view ringPath(const Claim& claim, std::size_t k, std::string& room) {
    try {
      return nameInto(*claim.batch, k, room);
    } catch (const std::bad_alloc&) {
      return {};
    }
  }
  std::size_t readSize() const { return measure_ ? firstReadSize : headSize; }
  void fromRing(const Claim& claim, std::size_t k, const unsigned char* block,
                platform::RingRead& read, std::string& room) {
    if (read.refused) return readPlain(claim, k, room);
    if (read.openError) return;
    try {
      keep(*claim.batch, k,
           probeFromBlock(nameInto(*claim.batch, k, room), block, read.size, measure_));
    } catch (...) {
    }
  }
  // Readers take a ring once their reads have been slow, or from the start.
  static bool ringAtStart() { return readerRings == Rings::always; }
  static bool ringOnceSlow() { return readerRings == Rings::whenSlow; }

 private:
  // Return a batch to fill, one let go before where there is one. All of a
  // batch's memory is taken here: a reader that took memory of its own
  // would make the system map some for its thread, and the listing's thread
  // waits while the map changes.
  Batch* freshBatch() {
    if (!spare_.empty()) {
      Batch* batch = spare_.back();
      spare_.pop_back();
      return batch;
    }
    auto batch = std::make_unique<Batch>();
    batch->indices.reserve(batchSize);
    batch->nameEnds.reserve(batchSize);
    batch->names.reserve(batchSize * 24);
    batch->probes.resize(batchSize);
    batches_.push_back(std::move(batch));  // within the room reserved
    return batches_.back().get();
  }

  // Keep a batch no reader holds for the next one to fill.
  void letGo(Batch* batch) {
    if (batch == nullptr) return;
    batch->indices.clear();
    batch->names.clear();
    batch->nameEnds.clear();
    std::fill(batch->probes.begin(), batch->probes.end(), Probe{});
    batch->read.store(0);
    spare_.push_back(batch);  // within the room reserved
  }

  // Whether a batch handed over has names not yet claimed.
  bool workWaiting() const { return claimed_.load() / batchSize < published_.load(); }

  static void note(PathList& list, std::uint32_t index, const Probe& probe) {
    if (!probe.read) return;
    if (EntryTag tag = tagOf(probe.kinds, probe.size); tag != 0) list.setTag(index, tag);
  }

  static void noteBatch(PathList& list, const Batch& batch) {
    for (std::size_t k = 0; k < batch.indices.size(); ++k) {
      note(list, batch.indices[k], batch.probes[k]);
    }
  }

  // Note in list what the batches handed over read, in the order they were
  // handed over, and let them go; with all, once every one of them is read.
  void noteRead(PathList& list, bool all) {
    for (;;) {
      while (noted_ < handedOverCount_) {
        Batch* batch = handed_[noted_ % mostHandedOver].load();
        if (!batch->finished()) break;
        noteBatch(list, *batch);
        letGo(batch);
        ++noted_;
      }
      if (!all || noted_ == handedOverCount_) return;
      const Batch& waited = *handed_[noted_ % mostHandedOver].load();
      std::unique_lock lock(mutex_);
      storeBeforeLooking(listerAsleep_, true);
      done_.wait(lock, [&] { return waited.finished(); });
      listerAsleep_.store(false);
    }
  }

  void handOver(PathList& list) {
    Batch* batch = std::exchange(filling_, nullptr);
    if (mostThreads_ == 0) return letGo(batch);
    if (handedOverCount_ - noted_ >= mostHandedOver) {
      readHere(list, *batch);
      return letGo(batch);
    }
    batch->count.store(batch->indices.size());
    handed_[handedOverCount_ % mostHandedOver].store(batch);
    storeBeforeLooking(published_, ++handedOverCount_);
    // A sleeping reader is woken only where those awake fall behind, a batch
    // waiting beside this one: a wake-up costs the listing's thread a call to
    // the system per batch, while readers that keep up need no more of them.
    if (readersAsleep_.load() > 0 && handedOverCount_ - claimed_.load() / batchSize > 1) {
      wakeAReader();
    }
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

  // Wake a reader that sleeps, unless every one that does is being woken
  // already: a reader woken and not yet running would otherwise be woken
  // again for each batch handed over meanwhile. The lock is let go before
  // the wake-up, which the reader then need not wait for; taken before, it
  // keeps the wake-up from passing a reader between its look at the work and
  // its sleep.
  void wakeAReader() {
    {
      std::lock_guard lock(mutex_);
      if (readersAsleep_.load() <= wakesSent_) return;
      ++wakesSent_;
    }
    work_.notify_one();
  }

  // Read a batch on the listing's thread, and note it.
  void readHere(PathList& list, Batch& batch) {
    std::string room;
    const Claim all{&batch, 0, batch.indices.size()};
    for (std::size_t k = all.from; k < all.to; ++k) readPlain(all, k, room);
    noteBatch(list, batch);
  }

  // A reader on every processor but the listing's: the listing is what the
  // reads wait for, and a reader that takes its processor holds it up. On a
  // processor alone, none: the Prober reads after the listing, as fast.
  static std::size_t mostThreads() {
    const std::size_t processors = platform::usableProcessors();
    return std::min<std::size_t>({readerThreads, 16, processors > 0 ? processors - 1 : 0});
  }

  static void run(void* self) { runReader(*static_cast<ListingReads*>(self)); }

  // Name entry k of the batch for the system in room.
  static std::string_view nameInto(const Batch& batch, std::size_t k, std::string& room) {
    const std::uint32_t from = k == 0 ? 0 : batch.nameEnds[k - 1];
    return room.assign(batch.folder).append(batch.names, from, batch.nameEnds[k] - from);
  }

  // Keep the probe of name k of the batch; a failure is reported by the
  // Prober's own read, in its place.
  static void keep(Batch& batch, std::size_t k, const FileProbe& probe) {
    if (!probe.openError) batch.probes[k] = Probe{probe.kinds, probe.size, true};
  }

  const bool measure_;
  const std::size_t mostThreads_;
  bool outOfMemory_ = false;  // then no more batches are made
  std::string folder_;
  Batch* filling_ = nullptr;
  std::vector<std::unique_ptr<Batch>> batches_;  // every batch made
  std::vector<Batch*> spare_;                    // of those, the ones let go
  std::size_t namesHandedOver_ = 0;
  std::vector<platform::Thread> threads_;
  bool startFailed_ = false;  // then no more start
  // The listing's thread's own: batches handed over, and of those noted.
  std::size_t handedOverCount_ = 0;
  std::size_t noted_ = 0;
  // What one side writes for every claim lies apart from what the other
  // writes, so that neither waits for a cache line the other holds.
  std::array<std::atomic<Batch*>, mostHandedOver> handed_{};
  alignas(cacheLine) std::atomic<std::size_t> published_{0};  // batches handed over
  alignas(cacheLine) std::atomic<std::size_t> claimed_{0};    // the next name to claim
  // Changed under the lock, and read without it where a look may be stale.
  alignas(cacheLine) std::atomic<std::size_t> readersAsleep_{0};
  std::atomic<bool> listerAsleep_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // for sleeping only
  // Under the lock: of the readers that sleep, the ones woken.
  std::size_t wakesSent_ = 0;
  std::condition_variable work_;
  std::condition_variable done_;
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
