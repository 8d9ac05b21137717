// The platform layer for Linux.
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform.h"
#include "platform_exit.h"
#include "platform_folder.h"
#include "platform_rename.h"
#include "text.h"

namespace picsift::platform {
namespace {

// "\" separates folders here too, so that paths print the same everywhere.
std::string systemPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// A path as the system names it, made on the stack where it fits, as nearly
// every path does: a path is named once per file, on every reader, and
// taking and giving back memory each time costs more than the copy.
class StackPath {
 public:
  explicit StackPath(std::string_view path) {
    if (path.size() < sizeof small_) {
      std::memcpy(small_, path.data(), path.size());
      small_[path.size()] = '\0';
      std::replace(small_, small_ + path.size(), '\\', '/');
      text_ = small_;
    } else {
      large_ = systemPath(path);
      text_ = large_.c_str();
    }
  }
  StackPath(const StackPath&) = delete;
  StackPath& operator=(const StackPath&) = delete;
  const char* c_str() const { return text_; }

 private:
  char small_[1024];
  std::string large_;
  const char* text_;
};

// The system's words for an error number; safe on the reader threads, where
// strerror is not.
std::string errorText(int number) {
  char buffer[256];
  // glibc's own form returns its text, which need not be in the buffer.
  return ::strerror_r(number, buffer, sizeof buffer);
}

Error errorOf(int number) {
  Error error = Error::of(errorText(number));
  error.outOfHandles = number == EMFILE || number == ENFILE;
  return error;
}

Error lastError() { return errorOf(errno); }

struct Stream {
  int fd;
  bool terminal;
  std::string buffer;
};

Stream& outStream() {
  static Stream s{1, isatty(1) == 1, {}};
  return s;
}
Stream& errStream() {
  static Stream s{2, isatty(2) == 1, {}};
  return s;
}

bool errorFailed = false;  // a write to standard error failed; it gets no more

// Returns 0 once every byte is written, or the errno of the failure.
int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor handed over non-blocking refuses what does not fit;
      // wait until it takes more, rather than drop it.
      pollfd ready{fd, POLLOUT, 0};
      while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void flush(Stream& s) {
  if (s.buffer.empty()) return;
  int error = writeAll(s.fd, s.buffer.data(), s.buffer.size());
  s.buffer.clear();
  if (error == 0 || ending) return;
  // Standard error cannot carry the report of its own failure, and the
  // work it reports on goes on; the run ends with status 1.
  if (s.fd == 2) {
    errorFailed = true;
    return;
  }
  if (error == EPIPE) {
    ending = true;
    std::_Exit(1);
  }
  char message[300] = "write error: ";
  std::strncat(message, errorText(error).c_str(), sizeof message - std::strlen(message) - 1);
  exitWithError(message);
}

void write(Stream& to, Stream& other, std::string_view text) {
  if (!other.buffer.empty()) flush(other);
  if (&to == &errStream() && errorFailed) return;
  to.buffer.append(text);
  // A person watching a terminal sees each line as it comes; a pipe or file
  // gets large writes.
  if ((to.terminal && text.ends_with('\n')) || to.buffer.size() >= (1u << 16)) flush(to);
}

EntryType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::folder;
  return EntryType::other;
}

FileStatus statusFrom(const struct stat& st) {
  return FileStatus{typeOf(st.st_mode), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)}};
}

int openFor(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::vector<std::string> commandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void writeOut(std::string_view text) { write(outStream(), errStream(), text); }
void writeErr(std::string_view text) { write(errStream(), outStream(), text); }

void flushAll() {
  flush(outStream());
  flush(errStream());
}

bool errorStreamFailed() { return errorFailed; }

void writeEndingLine(std::string_view name, std::string_view message) noexcept {
  flush(outStream());
  flush(errStream());
  for (std::string_view piece :
       {name, std::string_view(": error: "), message, std::string_view("\n")}) {
    writeAll(2, piece.data(), piece.size());
  }
}

Result<FileStatus> statusOf(std::string_view path) {
  struct stat st;
  if (::stat(StackPath(path).c_str(), &st) != 0) return {FileStatus{}, lastError()};
  return {statusFrom(st), Error{}};
}

Result<Content> openContent(std::string_view path, EntryType known, bool identify, bool length) {
  Content content;
  content.status.type = known;
  if (known == EntryType::other) return {content, Error{}};
  const StackPath name(path);
  // A folder has no content, but one that may not be read says so on its
  // open, as a file does.
  auto openFolder = [&]() -> Result<Content> {
    int fd = openFor(name.c_str(), O_NONBLOCK | O_DIRECTORY);
    if (fd < 0) return {content, lastError()};
    ::close(fd);
    return {content, Error{}};
  };
  if (known == EntryType::folder) return openFolder();
  if (known == EntryType::unknown) {
    // A device's driver acts on an open (a tape rewinds), so one look tells
    // first what the name is.
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return {content, lastError()};
    content.status = statusFrom(st);
    if (content.status.type == EntryType::other) return {content, Error{}};
    if (content.status.type == EntryType::folder) return openFolder();
  }
  // Not waiting means nothing to a regular file, but a FIFO put in its place
  // since the listing would block the open until some writer came.
  int fd = openFor(name.c_str(), O_NONBLOCK);
  if (fd < 0) return {content, lastError()};
  // What was opened may have been put in place of the file the listing saw:
  // a FIFO's data belongs to its reader, and a device answers reads at any
  // offset. The look comes after the open, which a device's driver may
  // have acted on already, and before any read.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    Error error = lastError();
    ::close(fd);
    return {Content{}, error};
  }
  const FileStatus opened = statusFrom(st);
  if (opened.type != EntryType::regular) {
    ::close(fd);
    content.status = opened;
    return {content, Error{}};
  }
  content.file = File{fd};
  content.status.type = EntryType::regular;
  if (identify) content.status = opened;
  if (length) content.length = static_cast<std::uint64_t>(st.st_size);
  return {content, Error{}};
}

File standardInput() { return File{0}; }

Result<File> openRead(std::string_view path) {
  int fd = openFor(StackPath(path).c_str(), 0);
  if (fd < 0) return {File{}, lastError()};
  return {File{fd}, Error{}};
}

Result<std::size_t> read(File file, void* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(file.handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, lastError()};
  return {static_cast<std::size_t>(n), Error{}};
}

Result<std::size_t> readAt(File file, void* buffer, std::size_t size, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return {0, Error{}};
  ssize_t n;
  do {
    n = ::pread(static_cast<int>(file.handle), buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, lastError()};
  return {static_cast<std::size_t>(n), Error{}};
}

void close(File file) {
  if (file.valid()) ::close(static_cast<int>(file.handle));
}

namespace {

// Setups of a ring, from the one that spares the most work on: a ring that
// its one thread drives runs completions only when that thread waits for
// them (6.1); then completions without interrupting the thread (5.19); then
// none. A kernel that does not know a flag says EINVAL.
constexpr unsigned ringSetups[] = {
    IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
    IORING_SETUP_COOP_TASKRUN,
    0,
};
// What the first ring of the process learned: the setup the kernel took, or
// that it refuses rings (absent, disabled, or blocked by a seccomp profile).
// Later rings ask for that setup alone, or not at all.
constexpr int ringsUnasked = -1, ringsRefused = -2;
std::atomic<int> ringSetupTaken{ringsUnasked};
std::mutex ringSetupLock;  // for the first answer

// What one read of a ring is made of: an open into the direct descriptor of
// its own number, a look that fails on a FIFO (put in place of the file
// since the listing, whose data is its reader's; fadvise says ESPIPE there,
// and costs nothing on a regular file), a read of that fixed file and its
// close, linked so that a failed open or look cancels the rest. A failed
// read must not cancel the close, so that link is a hard one; a file whose
// look failed stays in its slot until the next open there replaces it, and
// so does a file kept for readKept, whose chain has no close.
enum RingStep : unsigned { ringOpen, ringLook, ringRead, ringClose, ringSteps };

struct RingChain {
  std::uint64_t tag = 0;
  int results[ringSteps] = {};
  unsigned finished = 0;       // steps whose completion came
  unsigned steps = ringSteps;  // ringClose without one
  bool refused = false;        // never handed to the system
  // The path in the system's form: the kernel copies it only when the open
  // is submitted. A longer one could not be opened.
  char path[PATH_MAX];
};

struct RingState {
  io_uring ring;
  std::vector<RingChain> chains;
  std::vector<unsigned> idle;   // chains free for another read
  unsigned unfinished = 0;      // chains handed to the system
  unsigned pending = 0;         // their completions still to come
  std::vector<unsigned> early;  // chains refused before they were handed over
  bool broken = false;          // the system stopped taking reads
};

// Set ring up with the flags and a table of depth direct descriptors with
// none in it (5.19); returns 0 or the error number, with which step failed.
int ringUp(io_uring& ring, unsigned depth, unsigned flags, bool& setupFailed) {
  io_uring_params params{};
  params.flags = flags;
  // Room for every chain's three requests, and (twice that, by default) for
  // all their completions.
  int r = io_uring_queue_init_params(ringSteps * depth, &ring, &params);
  setupFailed = r < 0;
  if (r < 0) return -r;
  r = io_uring_register_files_sparse(&ring, depth);
  if (r < 0) {
    io_uring_queue_exit(&ring);
    return -r;
  }
  return 0;
}

// A shortage of memory or of handles says nothing of the kernel: a later
// ring may be had.
bool passing(int error) {
  return error == ENOMEM || error == EMFILE || error == ENFILE || error == EAGAIN;
}

RingState& stateOf(Ring ring) { return *reinterpret_cast<RingState*>(ring.handle); }

void finishChain(RingState& s, unsigned k, std::vector<RingRead>& done) {
  RingChain& c = s.chains[k];
  RingRead read;
  read.tag = c.tag;
  const int open = c.results[ringOpen], look = c.results[ringLook], got = c.results[ringRead];
  if (c.refused || s.broken || open == -EINVAL || (open >= 0 && (look < 0 || got == -EAGAIN))) {
    // EINVAL: flags or a name a direct descriptor cannot take, which a
    // plain open may. A failed look: no regular file, or a file system
    // that refuses advice; the plain way looks at what it opens. EAGAIN: a
    // file system that cannot read without waiting, where a plain read
    // waits.
    read.refused = true;
  } else if (open < 0) {
    // Without memory for the words, the read without the ring tells.
    try {
      read.openError = errorOf(-open);
    } catch (const std::bad_alloc&) {
      read.refused = true;
    }
  } else if (got > 0) {
    read.size = static_cast<std::size_t>(got);
  }
  if (!read.refused && open >= 0 && c.steps < ringSteps) read.kept = k + 1;
  done.push_back(std::move(read));
  s.idle.push_back(k);
}

}  // namespace

Ring openRing(unsigned depth) {
  int taken = ringSetupTaken.load();
  if (taken == ringsRefused || depth == 0) return Ring{};
  auto* s = new (std::nothrow) RingState;
  if (s == nullptr) return Ring{};
  try {
    s->chains.resize(depth);
    s->idle.reserve(depth);
    s->early.reserve(depth);
    for (unsigned k = depth; k > 0; --k) s->idle.push_back(k - 1);
  } catch (const std::bad_alloc&) {
    delete s;
    return Ring{};
  }
  int error = 0;
  bool setupFailed = false;
  if (taken >= 0) {
    error = ringUp(s->ring, depth, ringSetups[taken], setupFailed);
  } else {
    std::lock_guard lock(ringSetupLock);
    taken = ringSetupTaken.load();
    if (taken >= 0) {
      error = ringUp(s->ring, depth, ringSetups[taken], setupFailed);
    } else if (taken == ringsUnasked) {
      for (std::size_t k = 0; k < std::size(ringSetups); ++k) {
        error = ringUp(s->ring, depth, ringSetups[k], setupFailed);
        if (error != EINVAL || !setupFailed) {
          taken = static_cast<int>(k);
          break;
        }
      }
      if (error != 0 && !passing(error)) taken = ringsRefused;
      if (error == 0 || taken == ringsRefused) ringSetupTaken.store(taken);
    } else {
      error = EPERM;
    }
  }
  if (error != 0) {
    delete s;
    return Ring{};
  }
  return Ring{reinterpret_cast<std::uintptr_t>(s)};
}

void closeRing(Ring ring) {
  if (!ring.valid()) return;
  RingState* s = &stateOf(ring);
  io_uring_queue_exit(&s->ring);
  delete s;
}

void queueRingRead(Ring ring, std::string_view path, void* buffer, std::size_t size,
                   std::uint64_t tag, bool keep) {
  RingState& s = stateOf(ring);
  const unsigned k = s.idle.back();
  s.idle.pop_back();
  RingChain& c = s.chains[k];
  c.tag = tag;
  c.finished = 0;
  c.steps = keep ? ringClose : ringSteps;
  c.refused = s.broken || path.size() >= sizeof c.path;
  if (c.refused) {
    s.early.push_back(k);
    return;
  }
  std::memcpy(c.path, path.data(), path.size());
  c.path[path.size()] = '\0';
  std::replace(c.path, c.path + path.size(), '\\', '/');
  // The ring holds every chain's requests: never short of entries.
  io_uring_sqe* open = io_uring_get_sqe(&s.ring);
  // Not waiting, as openContent opens; a direct descriptor is seen by no
  // exec, and the kernel refuses O_CLOEXEC for one.
  io_uring_prep_openat_direct(open, AT_FDCWD, c.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, k);
  open->flags |= IOSQE_IO_LINK;
  io_uring_sqe_set_data64(open, std::uint64_t{k} << 2 | ringOpen);
  io_uring_sqe* look = io_uring_get_sqe(&s.ring);
  io_uring_prep_fadvise(look, static_cast<int>(k), 0, 0, POSIX_FADV_NORMAL);
  look->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
  io_uring_sqe_set_data64(look, std::uint64_t{k} << 2 | ringLook);
  io_uring_sqe* read = io_uring_get_sqe(&s.ring);
  io_uring_prep_read(read, static_cast<int>(k), buffer, static_cast<unsigned>(size), 0);
  io_uring_sqe_set_data64(read, std::uint64_t{k} << 2 | ringRead);
  if (!keep) {
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe* close = io_uring_get_sqe(&s.ring);
    io_uring_prep_close_direct(close, k);
    io_uring_sqe_set_data64(close, std::uint64_t{k} << 2 | ringClose);
  } else {
    read->flags |= IOSQE_FIXED_FILE;
  }
  ++s.unfinished;
  s.pending += c.steps;
}

void readKept(Ring ring, std::span<KeptRead> reads) {
  RingState& s = stateOf(ring);
  // Another read's completions would come in between, and are not looked for.
  const bool alone = !s.broken && s.unfinished == 0 && s.early.empty();
  std::size_t asked = 0;
  for (KeptRead& read : reads) {
    if (!alone || read.kept == 0 || read.kept > s.chains.size()) {
      read.got = {0, errorOf(EINVAL)};
      continue;
    }
    io_uring_sqe* sqe = io_uring_get_sqe(&s.ring);
    if (sqe == nullptr) {
      read.got = {0, errorOf(EBUSY)};
      continue;
    }
    read.got = {0, Error{{}, true}};  // until its completion comes
    io_uring_prep_read(sqe, static_cast<int>(read.kept - 1), read.buffer,
                       static_cast<unsigned>(read.size), read.offset);
    sqe->flags |= IOSQE_FIXED_FILE;
    // Told from the chains' steps by a number past theirs.
    const auto n = static_cast<std::uint64_t>(&read - reads.data());
    io_uring_sqe_set_data64(sqe, (s.chains.size() + n) << 2);
    ++asked;
  }
  if (asked == 0) return;
  int r = io_uring_submit_and_wait(&s.ring, static_cast<unsigned>(asked));
  while (asked > 0) {
    io_uring_cqe* cqe = nullptr;
    if (io_uring_peek_cqe(&s.ring, &cqe) != 0) {
      if (r < 0 && r != -EINTR) break;
      r = io_uring_wait_cqe(&s.ring, &cqe);
      if (r != 0) continue;
    }
    const std::uint64_t k = (cqe->user_data >> 2) - s.chains.size();
    if (k < reads.size()) {
      const int got = cqe->res;
      reads[k].got = got < 0 ? Result<std::size_t>{0, errorOf(-got)}
                             : Result<std::size_t>{static_cast<std::size_t>(got), Error{}};
      --asked;
    }
    io_uring_cqe_seen(&s.ring, cqe);
  }
  if (asked == 0) return;
  // Reads that may still be handed over: nothing more is asked of the ring.
  s.broken = true;
  for (KeptRead& read : reads) {
    if (read.got.second && read.got.second.message.empty()) read.got = {0, errorOf(ECANCELED)};
  }
}

void completeRingReads(Ring ring, std::vector<RingRead>& done, bool all) {
  RingState& s = stateOf(ring);
  done.clear();
  for (unsigned k : s.early) finishChain(s, k, done);
  s.early.clear();
  while (s.unfinished > 0 && !s.broken) {
    int r = io_uring_submit_and_wait(&s.ring, !done.empty() ? 0 : all ? s.pending : 1);
    if (r < 0 && r != -EINTR && r != -EAGAIN && r != -EBUSY && r != -ETIME) {
      // Nothing more comes of this ring: what it had not finished is read
      // without it.
      s.broken = true;
      break;
    }
    io_uring_cqe* cqe;
    unsigned head, seen = 0;
    io_uring_for_each_cqe(&s.ring, head, cqe) {
      ++seen;
      const auto k = static_cast<unsigned>(cqe->user_data >> 2);
      if (k >= s.chains.size()) continue;  // of a readKept that gave up
      --s.pending;
      RingChain& c = s.chains[k];
      c.results[cqe->user_data & 3] = cqe->res;
      if (++c.finished == c.steps) {
        --s.unfinished;
        finishChain(s, k, done);
      }
    }
    io_uring_cq_advance(&s.ring, seen);
    if (!done.empty()) break;
  }
  if (s.broken) {
    for (unsigned k = 0; k < s.chains.size(); ++k) {
      RingChain& c = s.chains[k];
      if (c.finished < c.steps && std::find(s.idle.begin(), s.idle.end(), k) == s.idle.end()) {
        c.finished = c.steps;
        finishChain(s, k, done);
      }
    }
    s.unfinished = 0;
    s.pending = 0;
  }
}

bool exists(std::string_view path) {
  struct stat st;
  return ::lstat(systemPath(path).c_str(), &st) == 0;
}

// The first call lists a few hundred entries, all that most folders hold,
// and the next ones twice as many each, up to a block, so that readers get
// a folder's first files soon; but where that first call waited for the
// device, the rest comes in calls of a large block, since on a cold cache
// each call waits for its part of the folder behind the reads of the files
// listed before it, and fewer calls list sooner. A block is less than the C
// library hands out of its own heap without mapping memory.
constexpr std::size_t firstListingBlock = 8 * 1024;
constexpr std::size_t listingBlock = 64 * 1024;
constexpr std::size_t coldListingBlock = 256 * 1024;
// A call that lists a few hundred entries from the cache takes a few dozen
// microseconds.
constexpr std::int64_t listingWaitedNs = 200'000;

namespace {
std::int64_t nowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

Error listFolder(std::string_view path,
                 const std::function<bool(std::string_view name, EntryType type)>& each) {
  // As opendir opens: not waiting, so a FIFO of that name never holds it.
  const int fd = openFor(systemPath(path).c_str(), O_DIRECTORY | O_NONBLOCK);
  if (fd < 0) return lastError();
  // Closed however the listing ends, an allocation failing in each included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The entries straight from the system, many at a call: readdir takes a
  // lock and a call per entry, which a folder of a million makes felt.
  // Without room for a block nothing (more) is listed, which must not pass
  // for an empty folder or its end: the run ends out of memory, as any
  // allocation that fails.
  std::unique_ptr<char[]> block(new char[listingBlock]);
  Error error;
  std::size_t ask = firstListingBlock, most = listingBlock;
  bool firstCall = true;
  for (bool more = true; more; ask = std::min(2 * ask, most)) {
    const std::int64_t start = firstCall ? nowNs() : 0;
    const ssize_t got = ::getdents64(fd, block.get(), ask);
    const bool waited = firstCall && nowNs() - start > listingWaitedNs;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOMEM) throw std::bad_alloc();
    if (got < 0) error = lastError();
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && more;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      EntryType type = EntryType::unknown;  // a link, or a file system that keeps no types
      switch (entry->d_type) {
        case DT_REG:
          type = EntryType::regular;
          break;
        case DT_DIR:
          type = EntryType::folder;
          break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
          type = EntryType::other;
          break;
        default:
          break;
      }
      more = each(name, type);
    }
    // A first call that came back half full or less found the folder's end.
    if (waited && more && static_cast<std::size_t>(got) > firstListingBlock / 2) {
      block.reset(new char[coldListingBlock]);
      most = ask = coldListingBlock;
    }
    firstCall = false;
  }
  return error;
}

std::string folderForNames(std::string_view folder) { return std::string(folder); }

std::string madeFolderName(std::string_view path) { return std::string(path); }

Result<bool> sameFolder(std::string_view a, std::string_view b) {
  auto [here, hereError] = statusOf(a);
  if (hereError) return {false, hereError};
  auto [there, thereError] = statusOf(b);
  if (thereError) return {false, thereError};
  if (here.type != EntryType::folder || there.type != EntryType::folder) return {false, {}};
  if (here.identity == there.identity) return {true, {}};
  if (here.identity.device != there.identity.device) return {false, {}};
  const std::string first = systemPath(a), second = systemPath(b);
  const std::size_t cutA = first.find_last_of('/') + 1, cutB = second.find_last_of('/') + 1;
  const std::string_view nameA = std::string_view(first).substr(cutA);
  const std::string_view nameB = std::string_view(second).substr(cutB);
  // Only names alike but for letter case can the listing show as one entry
  // (FoldedNames): other folders of their own numbers cost no listing.
  if (first.compare(0, cutA, second, 0, cutB) != 0 || !equalsIgnoringAsciiCase(nameA, nameB)) {
    return {false, {}};
  }
  FoldedNames names(nameA, nameB);
  const std::string parent = cutA == 0 ? "." : first.substr(0, cutA);
  if (Error error = listFolder(parent, [&](std::string_view name, EntryType) {
        names.see(name);
        return true;
      })) {
    return {false, error};
  }
  return {names.same(), {}};
}

Error makeFolder(std::string_view path, unsigned mode) {
  if (::mkdir(systemPath(path).c_str(), static_cast<mode_t>(mode)) != 0) return lastError();
  return Error{};
}

Error removeEmptyFolder(std::string_view path) {
  // rmdir removes nothing but an empty folder, and never follows a link.
  if (::rmdir(systemPath(path).c_str()) != 0) return lastError();
  return Error{};
}

namespace {

int errorOfCall(int result) { return result == 0 ? 0 : errno; }

class SystemRenameCalls final : public RenameCalls {
 public:
  int renameNoReplace(const std::string& from, const std::string& to) override {
    return errorOfCall(static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)));
  }
  int link(const std::string& from, const std::string& to) override {
    return errorOfCall(::link(from.c_str(), to.c_str()));
  }
  int unlink(const std::string& path) override { return errorOfCall(::unlink(path.c_str())); }
  int createNew(const std::string& path, FileIdentity& made) override {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    struct stat st;
    const int error = errorOfCall(::fstat(fd, &st));
    ::close(fd);
    if (error == 0) made = statusFrom(st).identity;
    return error;
  }
  int rename(const std::string& from, const std::string& to) override {
    return errorOfCall(::rename(from.c_str(), to.c_str()));
  }
  int look(const std::string& path, FileIdentity& identity, bool& emptyFile) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    identity = statusFrom(st).identity;
    emptyFile = S_ISREG(st.st_mode) && st.st_size == 0;
    return 0;
  }
  int folderDevice(const std::string& path, std::uint64_t& device) override {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    device = static_cast<std::uint64_t>(st.st_dev);
    return 0;
  }
};

}  // namespace

Error renameNoReplace(std::string_view fromPath, std::string_view toPath) {
  // Renames come from the main thread; the lock keeps the ways learned
  // sound should another thread ever rename too.
  static SystemRenameCalls calls;
  static NoReplaceRenamer renamer(calls);
  static std::mutex lock;
  const std::string from = systemPath(fromPath), to = systemPath(toPath);
  std::lock_guard<std::mutex> hold(lock);
  if (int error = renamer.rename(from, to)) return errorOf(error);
  return Error{};
}

std::string fromAnsiCodePage(std::string_view text) { return std::string(text); }

std::uint64_t randomSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    seed = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(::getpid()) << 32;
  }
  return seed;
}

namespace {

// Read a small file of the kernel's into buffer, as text; false when it
// cannot be read.
bool readSmallFile(const char* path, char* buffer, std::size_t size) {
  int fd = openFor(path, 0);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::read(fd, buffer, size - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  buffer[n] = '\0';
  return true;
}

// The processors a container's CPU limit gives, rounded up, or 0 for none:
// "max 100000" is none, "150000 100000" is 2. Read once; a limit set while
// the tool runs is not met.
unsigned containerProcessors() {
  static const unsigned processors = [] {
    char text[64];
    if (!readSmallFile("/sys/fs/cgroup/cpu.max", text, sizeof text)) return 0u;
    char* end = nullptr;
    const unsigned long long quota = std::strtoull(text, &end, 10);
    if (end == text || quota == 0) return 0u;
    const unsigned long long period = std::strtoull(end, nullptr, 10);
    if (period == 0) return 0u;
    return static_cast<unsigned>(
        std::min<unsigned long long>((quota + period - 1) / period, 1u << 16));
  }();
  return processors;
}

}  // namespace

unsigned usableProcessors() {
  unsigned count = 0;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    count = static_cast<unsigned>(CPU_COUNT(&set));
  } else {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<unsigned>(online) : 1;
  }
  const unsigned limit = containerProcessors();
  return limit > 0 ? std::min(count, limit) : count;
}

std::uint64_t addressSpaceLeft() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  // The first figure is the pages mapped now.
  char text[128];
  if (!readSmallFile("/proc/self/statm", text, sizeof text)) return 0;
  const std::uint64_t mapped =
      std::strtoull(text, nullptr, 10) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// A start costs about as much as reading a few dozen files from the cache.
std::size_t filesWorthAThread() { return 32; }

std::uint64_t threadBlockReads() {
  struct rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(usage.ru_inblock);
}

std::size_t handleLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::size_t{1} << 20;
  }
  return std::max<std::size_t>(1, static_cast<std::size_t>(limit.rlim_cur));
}

bool openFilesStayReplaceable() { return true; }

bool keptFileSeesWrites(File file, std::uint64_t device) {
  // Each thread asks on its own; one device after the other is the usual case.
  thread_local std::vector<std::pair<std::uint64_t, bool>> known;
  for (const auto& [seen, fresh] : known) {
    if (seen == device) return fresh;
  }
  struct statfs fs;
  const bool fresh =
      ::fstatfs(static_cast<int>(file.handle), &fs) == 0 && fs.f_type != FUSE_SUPER_MAGIC;
  known.emplace_back(device, fresh);
  return fresh;
}

bool sameEntryName(std::string_view a, std::string_view b) { return a == b; }

void reserveHandles(std::size_t count) {
  // A table of handles grows by doubling, and once threads share it every
  // growth waits for the whole system to pass a quiescent point: many
  // milliseconds each time. Grown while the caller is alone, it stays grown.
  const int last = static_cast<int>(std::min<std::size_t>(count, 1u << 20));
  for (int fd = 0; fd <= 2; ++fd) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, last);
    if (copy >= 0) {
      ::close(copy);
      return;
    }
    if (errno != EBADF) return;
  }
}

std::string executablePath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* context;
  bool ownHandles;
};

void* startHere(void* start) {
  ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
  // A table of handles of its own: every open and close of a shared table
  // takes one lock, which threads that do little else contend for, and a
  // thread alone with its table reads and closes without counting
  // references. Where the system refuses, the thread shares the table.
  // ThreadSanitizer knows one table per process, and would take two threads'
  // own handle 4 for one and the same.
  if (what.ownHandles) ::unshare(CLONE_FILES);
#endif
  what.run(what.context);
  return nullptr;
}

}  // namespace

Result<Thread> startThread(void (*run)(void*), void* context, std::size_t stackSize,
                           bool ownHandles) {
  static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes)) return {Thread{}, errorOf(error)};
  const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  if (stackSize < least) stackSize = least;
  ::pthread_attr_setstacksize(&attributes, stackSize);
  auto* start = new ThreadStart{run, context, ownHandles};
  pthread_t thread;
  int error = ::pthread_create(&thread, &attributes, startHere, start);
  ::pthread_attr_destroy(&attributes);
  if (error) {
    delete start;
    return {Thread{}, errorOf(error)};
  }
  Thread started;
  std::memcpy(&started.handle, &thread, sizeof thread);
  return {started, Error{}};
}

void joinThread(Thread thread) {
  pthread_t handle;
  std::memcpy(&handle, &thread.handle, sizeof handle);
  ::pthread_join(handle, nullptr);
}

}  // namespace picsift::platform
