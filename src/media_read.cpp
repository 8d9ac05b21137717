// The reads of one file, and a reader's ring.
#include "media_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media_dimension.h"
#include "media_types.h"

namespace picsift::reading {

unsigned readerThreads = 32;
Rings readerRings = Rings::whenSlow;

namespace {

// Return what the head of a file fits, of which a read delivered the first
// have bytes: the head is those bytes, zero beyond, as a read of the head
// alone gives.
KindSet kindsOf(const unsigned char* bytes, std::size_t have) {
  Head head{};
  std::memcpy(head.data(), bytes, std::min(have, head.size()));
  return KindSet(head);
}

// What a reader may map at most: its stack, a ring's blocks and chains
// (each chain holds a path), and the ring itself.
constexpr std::uint64_t readerMapping = readerStack + 2 * ringDepth * firstReadSize + 64 * 1024;

// The kinds that tags name, the mark being 1 + the index.
std::vector<KindSet>& notedKinds() {
  static std::vector<KindSet> kinds;
  return kinds;
}

}  // namespace

bool roomForAReader(std::size_t running) {
  static const std::uint64_t leftAtFirst = platform::addressSpaceLeft();
  return leftAtFirst == UINT64_MAX || (running + 1) * readerMapping <= leftAtFirst / 2;
}

bool readsWaited(bool tookLong) {
  if (!tookLong) return false;
  // Each thread's count is its own, from 0 at its start.
  thread_local std::uint64_t blocksBefore = 0;
  const std::uint64_t blocks = platform::threadBlockReads();
  if (blocks == UINT64_MAX) return true;
  return std::exchange(blocksBefore, blocks) < blocks;
}

// Read the head, and with measure the image size, from an open file; with
// reach, tell there how many of its first bytes the size took.
void readFrom(platform::File file, bool measure, FileProbe& probe, std::uint64_t* reach) {
  unsigned char block[firstReadSize];  // filled by the read, not zeroed first
  // Without sizes to read, the type table looks at the head alone, and the
  // system copies no more.
  auto [n, readError] = platform::readAt(file, block, measure ? sizeof block : headSize, 0);
  std::size_t have = readError ? 0 : n;
  probe.kinds = kindsOf(block, have);
  if (measure) probe.size = imageSizeOfOpenFile(file, block, have, sizeReaders(), reach);
}

// Read again, into buffer (room for mostReadAgain bytes), the head and the
// image size from a file whose first read found the header within its
// first reach bytes: those bytes, up to a first block, in one read, then on
// from the file block by block as the first time, so that a header far in
// (a large EXIF segment) costs a read per block walked and not a copy of
// every byte before it. Content that moved is walked as it now lies.
void readFromAgain(platform::File file, bool measure, std::uint64_t reach, unsigned char* buffer,
                   FileProbe& probe) {
  if (!measure) return readFrom(file, false, probe);
  const std::size_t want = std::clamp<std::size_t>(reach, headSize, firstReadSize);
  auto [n, readError] = platform::readAt(file, buffer, want, 0);
  const std::size_t have = readError ? 0 : n;
  probe.kinds = kindsOf(buffer, have);
  probe.size = imageSizeOfOpenFile(file, buffer, have, sizeReaders(), nullptr);
}

// Probe path; with keep, the file stays open and is returned beside the
// probe, whose status tells which file it is.
std::pair<FileProbe, platform::File> openAndRead(std::string_view path, EntryType known,
                                                 bool measure, bool keep, std::uint64_t* reach,
                                                 bool length) {
  FileProbe probe;
  auto [content, openError] = platform::openContent(path, known, keep, length);
  probe.seen = content.status;
  probe.length = content.length;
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
FileProbe probeEntry(const PathList& paths, std::size_t i, const ProbeOptions& options,
                     std::string& room) {
  return probeFile(paths.systemPathInto(i, room), paths.type(i), options.measure, options.length);
}

namespace {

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

// A tag holds the mark in its low byte, and 16 bits for each side above it.
constexpr std::int64_t mostSide = 0xFFFF;

}  // namespace

EntryTag tagOf(const KindSet& kinds, ImageSize size) {
  if (size.width > mostSide || size.height > mostSide || size.width < 0 || size.height < 0) {
    return 0;
  }
  const std::uint8_t mark = markOf(kinds);
  if (mark == 0) return 0;
  return EntryTag{mark} | static_cast<EntryTag>(size.width) << 8 |
         static_cast<EntryTag>(size.height) << 24;
}

FileProbe taggedProbe(EntryTag tag) {
  FileProbe probe;
  probe.kinds = notedKinds()[(tag & 0xFF) - 1u];
  probe.size = ImageSize{static_cast<std::int64_t>(tag >> 8 & mostSide),
                         static_cast<std::int64_t>(tag >> 24 & mostSide)};
  probe.seen.type = EntryType::regular;
  return probe;
}

// The probe of a regular file whose first read (up to firstReadSize bytes
// with measure) put have bytes into block, as readFrom makes it; a header
// that runs past them is read the usual way, from the path.
FileProbe probeFromBlock(std::string_view path, const unsigned char* block, std::size_t have,
                         bool measure) {
  if (auto probe = probeWithinBlock(block, have, measure)) return std::move(*probe);
  return openAndRead(path, EntryType::regular, true, false).first;
}

std::optional<FileProbe> probeWithinBlock(const unsigned char* block, std::size_t have,
                                          bool measure) {
  FileProbe probe;
  probe.seen.type = EntryType::regular;
  probe.kinds = kindsOf(block, have);
  if (!measure || have == 0) return probe;
  auto size = imageSizeOfStart({block, have}, sizeReaders());
  if (!size) return std::nullopt;
  probe.size = *size;
  return probe;
}

namespace {

// A walk's reads on from a file a ring kept, the first from what was read
// ahead where it asks for those bytes; failed once the ring could not read.
struct KeptFile {
  ReaderRing& ring;
  unsigned kept;
  const platform::KeptRead* ahead;
  bool failed = false;

  static std::size_t read(void* context, unsigned char* buffer, std::size_t size,
                          std::uint64_t offset) {
    auto& file = *static_cast<KeptFile*>(context);
    if (const platform::KeptRead* ahead = std::exchange(file.ahead, nullptr);
        ahead != nullptr && !ahead->got.second && ahead->offset == offset && ahead->size == size) {
      std::memcpy(buffer, ahead->buffer, ahead->got.first);
      return ahead->got.first;
    }
    platform::KeptRead one{file.kept, buffer, size, offset, {}};
    file.ring.readKept({&one, 1});
    if (one.got.second) file.failed = true;
    return one.got.second ? 0 : one.got.first;
  }
};

// Where a walk asks for its first bytes past the block.
std::size_t noteOffset(void* context, unsigned char*, std::size_t, std::uint64_t offset) {
  *static_cast<std::uint64_t*>(context) = offset;
  return 0;
}

}  // namespace

std::uint64_t firstReadOn(const unsigned char* block, std::size_t have) {
  std::uint64_t offset = have;
  imageSizeReadingOn({noteOffset, &offset}, block, have, sizeReaders());
  return offset;
}

FileProbe probeReadingOn(std::string_view path, const unsigned char* block, std::size_t have,
                         ReaderRing& ring, unsigned kept, const platform::KeptRead* ahead) {
  FileProbe probe;
  probe.seen.type = EntryType::regular;
  probe.kinds = kindsOf(block, have);
  KeptFile file{ring, kept, ahead};
  if (kept != 0) {
    probe.size = imageSizeReadingOn({KeptFile::read, &file}, block, have, sizeReaders());
  }
  // What the ring could not read, a read of the path tells.
  if (kept == 0 || file.failed) return openAndRead(path, EntryType::regular, true, false).first;
  return probe;
}

ReaderRing::~ReaderRing() {
  if (!ring_.valid()) return;
  platform::closeRing(ring_);
  std::free(blocks_);
}

bool ReaderRing::open() {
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

void ReaderRing::queue(std::string_view path, std::size_t size, std::size_t item, bool keep) {
  const std::uint64_t block = idle_.back();
  idle_.pop_back();
  itemOf_[block] = item;
  platform::queueRingRead(ring_, path, blocks_ + block * firstReadSize, size, block, keep);
}

void ReaderRing::drain() noexcept {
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

}  // namespace picsift::reading

namespace picsift {

FileProbe probeFile(std::string_view path, EntryType known, bool measure, bool length) {
  return reading::openAndRead(path, known, measure, false, nullptr, length).first;
}

std::string openFailureLine(std::string_view path, const Error& error) {
  return "open " + std::string(path) + ": " + error.message + "\n";
}

}  // namespace picsift
