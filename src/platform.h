// The only module that calls the operating system. Everything else works on
// UTF-8 texts and the tool's own path form, where "\" and "/" both separate
// folders; the implementations turn paths into what the system wants.
#pragma once

#include <cstddef>
#include <cstdint>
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

  explicit operator bool() const { return failed; }
  static Error of(std::string text) { return Error{std::move(text), true}; }
};

// Return the words of the process's command line as UTF-8, the program's own
// name first. On Windows the arguments are ignored and the wide command line
// is read instead.
std::vector<std::string> commandLine(int argc, char** argv);

// Output streams. Both are buffered; writing to one flushes the other first,
// so the two streams interleave as they were written. A console gets the
// text as characters, anything else gets the UTF-8 bytes. A stream that
// cannot take more at once is waited for. A write that fails ends the
// process with status 1: quietly when the reader has gone away (a closed
// pipe), otherwise with the line "<name>: error: write error: <reason>".
void writeOut(std::string_view text);
void writeErr(std::string_view text);
void flushAll();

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

// What a file is opened for: its content, which only a regular file has, or
// whatever stream the name gives (an argument file may be a pipe).
enum class Reading { content, anyStream };

// Open the file at path for reading, or return an error. For content, a
// name that is no regular file (a pipe, device, socket or console) opens
// without touching it, and every read of it fails at once; a folder opens,
// and reading it fails.
std::pair<File, Error> openRead(std::string_view path, Reading reading = Reading::content);
// Read up to size bytes; returns how many were read (0 at the end) or an error.
std::pair<std::size_t, Error> read(File file, void* buffer, std::size_t size);
// Move the read position to offset bytes from the start of the file, or
// return an error. Moving past the end is not an error; the next read then
// returns 0.
Error seekTo(File file, std::uint64_t offset);
void close(File file);

// Return whether anything (file or folder) exists at path.
bool exists(std::string_view path);
// Return the entry names of a folder, without "." and "..", in the order the
// system gives them, or an error when it cannot be listed.
std::pair<std::vector<std::string>, Error> listFolder(std::string_view path);
// Make a folder with the permission bits (where the system has them).
Error makeFolder(std::string_view path, unsigned mode);
// Rename from to to, atomically refusing to replace an existing to. A name
// that differs only in letter case on a case-insensitive file system is a
// rename of the file onto itself and succeeds.
Error renameNoReplace(std::string_view from, std::string_view to);

// Return the full path of the running executable, or an empty text when the
// system cannot tell.
std::string executablePath();

}  // namespace picsift::platform

namespace picsift {
// Every fallible call of the tool returns its value together with this
// error, the empty value going with a failure.
using platform::Error;
}  // namespace picsift
