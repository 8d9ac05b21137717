// The only module that calls the operating system, the digest aside (on
// Windows crypto_digest_cng.cpp calls the system's cryptography library).
// Everything else works on UTF-8 texts and the tool's own path form, where
// "\" and "/" both separate folders; the implementations turn paths into
// what the system wants. A write to standard output that fails ends the
// process here, on the spot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace picsift::platform {

// A failure as the system describes it, for example "no such file or
// directory"; empty means success.
struct Error {
  std::string message;
  bool failed = false;
  // The process itself had no handle left for the call (too many open
  // files): not the file's fault, and another try may succeed once one is
  // freed.
  bool outOfHandles = false;

  explicit operator bool() const { return failed; }
  static Error of(std::string text) { return Error{std::move(text), true}; }
};

// A value together with the Error of the call that made it, the empty value
// going with a failure.
template <typename T>
using Result = std::pair<T, Error>;

// Return the words of the process's command line as UTF-8, the program's own
// name first. On Windows the arguments are ignored and the wide command line
// is read instead.
std::vector<std::string> commandLine(int argc, char** argv);

// Output streams. Both are buffered; writing to one flushes the other first,
// so the two streams interleave as they were written. A console gets the
// text as characters, anything else gets the UTF-8 bytes. A stream that
// cannot take more at once is waited for. A write to standard output that
// fails ends the process with status 1 and the line "<name>: error: write
// error: <reason>", but a reader that has gone away gets no line: on POSIX
// the signal of the closed pipe ends the process, as it ends other tools
// (where that signal is ignored, and on Windows, the process ends quietly
// with status 1). A write to standard error that fails loses that text and
// the ones after it, and the work goes on; errorStreamFailed tells.
void writeOut(std::string_view text);
void writeErr(std::string_view text);
void flushAll();
// Return whether a write to standard error has failed.
bool errorStreamFailed();

// Set the name that begins the lines of exitWithError; "picsift" until set.
void setProgramName(std::string_view name);
// Flush both streams as far as they go, write "<name>: error: <message>" on
// standard error and end the process with status 1 at once, running no
// clean-up. Takes no memory, so it serves when memory has run out.
[[noreturn]] void exitWithError(std::string_view message) noexcept;

// An open file for reading; invalid when default-constructed.
struct File {
  std::intptr_t handle = -1;
  bool valid() const { return handle != -1; }
};

// What a folder listing, or one look at a path, tells of an entry before
// anything opens it.
enum class EntryType : unsigned char {
  unknown,  // the listing cannot tell (a link, or a file system without types)
  regular,
  folder,
  other,  // a pipe, device, socket or console: never opened for its content
};

// Which file a path names: its volume or device and its index there. While
// a handle to the file is open, no other file can take its index, so a path
// with the identity of an open file leads to that very file; times would
// not tell (on many file systems they are whole seconds).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
  EntryType type = EntryType::unknown;
  FileIdentity identity;
  // Return whether both name the same file.
  bool same(const FileStatus& other) const {
    return type == other.type && identity == other.identity;
  }
};

// Return the type and identity of what path names, links followed, or the
// error of the look.
Result<FileStatus> statusOf(std::string_view path);

// What openContent gives: the file when path is a regular file, and what
// was seen of it (its identity only when asked for, or when a look came
// first).
struct Content {
  File file;  // invalid for anything that is no regular file
  FileStatus status;
  std::uint64_t length = 0;  // the regular file's length in bytes when asked for, else 0
};

// Open path for its content when it is a regular file, without waiting (a
// pipe put in its place reads as empty). known is what the folder listing
// said: a regular file is opened at once; for unknown, one look tells first
// (on Windows the open itself tells); a folder is opened and closed, which
// tells whether it may be read; an other entry is never touched. Anything
// that is no regular file gives an invalid file and no error of its own. With identify, the status
// carries the identity of what was opened; with length, the content carries
// the length of the file opened, from the look at the opened file (on Linux
// the look that tells its type, so free). Returns the error of the look or
// the open.
Result<Content> openContent(std::string_view path, EntryType known, bool identify,
                            bool length = false);

// Return standard input, to be read with read; never closed.
File standardInput();
// Open the file at path for reading, or return an error, waiting as a
// program that reads a stream does: a FIFO waits for its writer.
Result<File> openRead(std::string_view path);
// Read up to size bytes; returns how many were read (0 at the end) or an error.
Result<std::size_t> read(File file, void* buffer, std::size_t size);
// Read up to size bytes from offset bytes into the file on; returns how many
// were read (0 at or past the end) or an error. Where the read position
// is left is not said.
Result<std::size_t> readAt(File file, void* buffer, std::size_t size, std::uint64_t offset);
void close(File file);

// Reads of files' first bytes handed to the system many at a time, where it
// takes them (io_uring on Linux): each opens a regular file by its path as
// openContent opens one, reads from its start and closes it, and no handle
// of the process's own is made. A ring is its thread's alone: opened, used
// and closed there.
struct Ring {
  std::uintptr_t handle = 0;
  bool valid() const { return handle != 0; }
};

// What one read of a ring gave.
struct RingRead {
  std::uint64_t tag = 0;
  std::size_t size = 0;  // the bytes read; 0 when the read failed
  Error openError;       // as openContent gives it
  // The ring could not tell what a read without it would: read the file
  // without the ring.
  bool refused = false;
};

// Return a ring with room for depth reads at once, or an invalid one where
// the system offers none (Windows; a kernel without it, or one that refuses
// it): a refusal stands for the whole process, and costs one call.
Ring openRing(unsigned depth);
void closeRing(Ring ring);
// Queue a read of up to size bytes into buffer (which stays until the read
// is done) from the start of the file at path; tag names it in its RingRead.
// At most depth reads are queued or unfinished at once.
void queueRingRead(Ring ring, std::string_view path, void* buffer, std::size_t size,
                   std::uint64_t tag);
// Hand the queued reads to the system, wait until at least one read is done
// (when any is queued or unfinished), and put every finished one into done,
// which has room for depth reads: nothing here takes memory but the words of
// a failed open, and a read without them is refused.
void completeRingReads(Ring ring, std::vector<RingRead>& done);

// Return whether anything (file or folder) exists at path.
bool exists(std::string_view path);
// Call each with the name and type of every entry of a folder but "." and
// "..", in the order the system gives them, until each returns false.
// Returns the error when the folder cannot be listed, or only partly; throws
// std::bad_alloc when memory to list it is lacking, which no error may hide.
Error listFolder(std::string_view path,
                 const std::function<bool(std::string_view name, EntryType type)>& each);
// Return the text that, followed by a separator and an entry's name, names
// that entry of folder for every call here, whatever the name looks like:
// on Windows the folder's extended-length path, made once for all its
// entries, elsewhere the folder itself.
std::string folderForNames(std::string_view folder);
// Return the path under which a folder made as path is found afterwards: on
// Windows each element loses its trailing dots and spaces, as the system's
// own folder-making names it ("1." makes "1"; an element of dots alone stays
// as it is); elsewhere path itself.
std::string madeFolderName(std::string_view path);
// Return whether two names of entries are the same name as the system
// compares them by default: on Windows ordinally, ignoring letter case;
// elsewhere byte for byte. A folder's own rules (a case-insensitive file
// system on Linux, a case-sensitive folder on Windows) may differ: where both
// entries exist, compare what they are instead.
bool sameEntryName(std::string_view a, std::string_view b);
// Return whether the folders a and b are one folder: the same volume and
// index, or, where those differ on one volume (FUSE FAT and exFAT mounts
// number each spelling of a name apart), names in one folder, alike but for
// ASCII letter case, whose listing shows a single entry for both. False when
// either is no folder; the error of the look or the listing otherwise. Each
// call that needs the listing lists the folder: callers keep the answer.
Result<bool> sameFolder(std::string_view a, std::string_view b);
// Make a folder with the permission bits (where the system has them).
Error makeFolder(std::string_view path, unsigned mode);
// Remove the folder at path when it is empty; a folder that holds anything,
// or a path that names no folder (a file, a link), is left as it is and the
// error returned.
Error removeEmptyFolder(std::string_view path);
// Rename from to to, atomically refusing to replace an existing to. On
// Windows a name that differs only in letter case is the file itself, and
// the rename changes its spelling.
Error renameNoReplace(std::string_view from, std::string_view to);

// Return text written in the system's ANSI code page as UTF-8, as Windows
// editors and shells save files without a byte-order mark; where names are
// bytes (POSIX), the text itself.
std::string fromAnsiCodePage(std::string_view text);

// Return a seed for the tool's own random draws, different from run to run.
// Not for secrets: on Windows it comes from clocks and the process, which
// needs no library beyond the kernel's.
std::uint64_t randomSeed();

// Return how many processors the process may run on, at least 1: its
// affinity, and on Linux no more than a container's CPU limit gives
// (cgroup cpu.max, rounded up).
unsigned usableProcessors();

// Return how many bytes the process may still map under a limit of its
// address space, or the most a std::uint64_t holds where there is none
// (always on Windows).
std::uint64_t addressSpaceLeft();

// Return how many files a thread that reads them should have waiting for
// it, for its start to pay: what a start costs beside a read.
std::size_t filesWorthAThread();

// Return how many blocks a device has read for the calling thread so far,
// or the most a std::uint64_t holds where the system does not tell (always
// on Windows). A read from the cache adds none, however long the system
// kept the thread from its processor.
std::uint64_t threadBlockReads();

// Return how many handles the process may hold open at once (on Windows a
// number large enough to be no limit in practice).
std::size_t handleLimit();

// Return whether a file that the process holds open for reading can still
// be replaced, renamed or removed by anyone: on POSIX it can; on Windows a
// file open anywhere cannot be replaced, so a handle kept open would stand
// in another program's way.
bool openFilesStayReplaceable();

// Make room for count handles at least in the process's table, before
// threads that share it start (nothing on Windows).
void reserveHandles(std::size_t count);

// Return the full path of the running executable, or an empty text when the
// system cannot tell.
std::string executablePath();

// A thread started by startThread.
struct Thread {
  std::uintptr_t handle = 0;
};
// Start a thread that runs run(context) on a stack of stackSize bytes, or
// return the error when the system refuses one. With ownHandles the handles
// the thread opens may be its own (Linux gives it a table of its own): it
// closes what it opens, and hands no handle to another thread. Without, its
// handles are the process's, to be used and closed by any thread.
Result<Thread> startThread(void (*run)(void*), void* context, std::size_t stackSize,
                           bool ownHandles);
// Wait for the thread to end.
void joinThread(Thread thread);

}  // namespace picsift::platform

namespace picsift {
// Every fallible call of the tool returns this error alone, or its value
// together with it (a Result), the empty value going with a failure.
using platform::Error;
using platform::Result;

// A failure on its way up: it becomes the Error, or the Result with the
// empty value, that the function returns.
struct Failed {
  Error error;
  operator Error() const { return error; }
  template <typename T>
  operator Result<T>() const {
    return {T{}, error};
  }
};
inline const Error& errorOf(const Error& error) { return error; }
template <typename T>
const Error& errorOf(const Result<T>& result) {
  return result.second;
}
}  // namespace picsift

// Return the error of call, an Error or a Result whose value is not wanted,
// from the function that makes it, when the call fails.
#define TRY(call)                                               \
  do {                                                          \
    if (::picsift::Error tryError = ::picsift::errorOf(call)) { \
      return ::picsift::Failed{std::move(tryError)};            \
    }                                                           \
  } while (false)
