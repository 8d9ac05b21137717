// The platform layer for Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.h"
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

Error lastError() { return Error::of(std::strerror(errno)); }

// The handle of a file opened for its content that has none to give.
constexpr std::intptr_t notRegular = -2;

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

char programName[256] = "picsift";
bool ending = false;  // exitWithError is at work: no second report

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
  // Standard error cannot carry the report of its own failure.
  if (error == EPIPE || s.fd == 2) {
    ending = true;
    std::_Exit(1);
  }
  char message[160] = "write error: ";
  std::strncat(message, std::strerror(error), sizeof message - std::strlen(message) - 1);
  exitWithError(message);
}

void write(Stream& to, Stream& other, std::string_view text) {
  if (!other.buffer.empty()) flush(other);
  to.buffer.append(text);
  // A person watching a terminal sees each line as it comes; a pipe or file
  // gets large writes.
  if (to.terminal || to.buffer.size() >= (1u << 16)) flush(to);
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

void setProgramName(std::string_view name) {
  std::size_t size = name.size() < sizeof programName ? name.size() : sizeof programName - 1;
  std::memcpy(programName, name.data(), size);
  programName[size] = '\0';
}

void exitWithError(std::string_view message) noexcept {
  if (!ending) {
    ending = true;
    flush(outStream());
    flush(errStream());
    for (std::string_view piece : {std::string_view(programName), std::string_view(": error: "),
                                   message, std::string_view("\n")}) {
      writeAll(2, piece.data(), piece.size());
    }
  }
  std::_Exit(1);
}

std::pair<File, Error> openRead(std::string_view path, Reading reading) {
  int fd;
  do {
    // A FIFO in a folder would block the open until some writer came; opened
    // without waiting, it reads as empty when there is none.
    fd = ::open(systemPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {File{}, lastError()};
  if (reading == Reading::content) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      // Not waiting means nothing to files and folders, so it may stay.
      return {File{fd}, Error{}};
    }
    // A FIFO with a writer that stays open would block the first read for
    // ever, and a device may never end.
    ::close(fd);
    return {File{notRegular}, Error{}};
  }
  // Reads wait as usual, so a pipe named as an argument file still delivers.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {File{fd}, Error{}};
}

std::pair<std::size_t, Error> read(File file, void* buffer, std::size_t size) {
  if (file.handle == notRegular) return {0, Error::of("not a regular file")};
  ssize_t n;
  do {
    n = ::read(static_cast<int>(file.handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, lastError()};
  return {static_cast<std::size_t>(n), Error{}};
}

Error seekTo(File file, std::uint64_t offset) {
  if (file.handle == notRegular) return Error::of("not a regular file");
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) offset = INT64_MAX;
  if (::lseek(static_cast<int>(file.handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return lastError();
  }
  return Error{};
}

void close(File file) {
  if (file.valid() && file.handle != notRegular) ::close(static_cast<int>(file.handle));
}

bool exists(std::string_view path) {
  struct stat st;
  return ::lstat(systemPath(path).c_str(), &st) == 0;
}

std::pair<std::vector<std::string>, Error> listFolder(std::string_view path) {
  DIR* dir = ::opendir(systemPath(path).c_str());
  if (!dir) return {{}, lastError()};
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
  }
  Error error = errno != 0 ? lastError() : Error{};
  ::closedir(dir);
  return {std::move(names), error};
}

Error makeFolder(std::string_view path, unsigned mode) {
  if (::mkdir(systemPath(path).c_str(), static_cast<mode_t>(mode)) != 0) return lastError();
  return Error{};
}

namespace {

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

Error renameNoReplace(std::string_view fromPath, std::string_view toPath) {
  std::string from = systemPath(fromPath), to = systemPath(toPath);
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
      0) {
    return Error{};
  }
  int err = errno;
  if (err == EEXIST) {
    // On a case-insensitive file system a change of letter case names the
    // file itself, which a plain rename handles.
    if (equalsIgnoringAsciiCase(from, to) && sameFile(from, to)) {
      if (::rename(from.c_str(), to.c_str()) == 0) return Error{};
      return lastError();
    }
    return Error::of(std::strerror(err));
  }
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Error::of(std::strerror(err));
  // The file system cannot rename without replacing: a hard link fails
  // atomically when the name exists.
  if (::link(from.c_str(), to.c_str()) != 0) return lastError();
  if (::unlink(from.c_str()) != 0) {
    Error e = lastError();
    ::unlink(to.c_str());
    return e;
  }
  return Error{};
}

std::string executablePath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace picsift::platform
