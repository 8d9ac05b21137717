// The platform layer for Windows: wide-character calls throughout, UTF-8 on
// our side of every call.

// windows.h goes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform.h"
#include "platform_exit.h"
#include "platform_path.h"
#include "text.h"
#include "text_path.h"

namespace picsift::platform {
namespace {

// Texts cross to the system through generalized UTF-8, so that a name that
// is not valid UTF-16 comes back to the system unit for unit.
std::wstring widen(std::string_view text) {
  std::u16string wide = toUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view wide) {
  return toUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide;
  if (length > 0 && buffer) wide.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  // The system ends its texts with a line break that a message line must
  // not carry; the words and their final period stay as they are.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return "system error " + std::to_string(code);
  return narrow(wide);
}

Error errorOf(DWORD code) {
  Error error = Error::of(systemMessage(code));
  error.outOfHandles = code == ERROR_TOO_MANY_OPEN_FILES;
  return error;
}

Error lastError() { return errorOf(GetLastError()); }

std::u16string currentFolder() {
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return {};
  std::wstring folder(need, L'\0');
  DWORD got = GetCurrentDirectoryW(need, folder.data());
  if (got == 0 || got >= need) return {};
  return std::u16string(folder.begin(), folder.begin() + got);
}

// Asking for the full path of a bare drive is how the system tells that
// drive's current folder.
std::u16string driveFolder(char16_t drive) {
  const wchar_t driveOnly[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  DWORD need = GetFullPathNameW(driveOnly, 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring folder(need, L'\0');
  DWORD got = GetFullPathNameW(driveOnly, need, folder.data(), nullptr);
  if (got == 0 || got >= need) return {};
  return std::u16string(folder.begin(), folder.begin() + got);
}

// Every call takes the extended-length form: it names exactly the file in
// the folder (never a device such as con or com1, never the name without
// its trailing dots or spaces) at any length.
std::wstring systemPath(std::string_view path) {
  std::u16string full = extendedPath(toUtf16(path), currentFolder, driveFolder);
  return std::wstring(full.begin(), full.end());
}

HANDLE handleOf(File file) { return reinterpret_cast<HANDLE>(file.handle); }

struct Stream {
  HANDLE handle;
  bool console;
  std::string buffer;
};

Stream openStream(DWORD which, FILE* crt) {
  // Anything that still writes through the C library must not turn "\n"
  // into "\r\n" either.
  _setmode(_fileno(crt), _O_BINARY);
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  bool console = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                 GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
  return Stream{handle, console, {}};
}

Stream& outStream() {
  static Stream s = openStream(STD_OUTPUT_HANDLE, stdout);
  return s;
}
Stream& errStream() {
  static Stream s = openStream(STD_ERROR_HANDLE, stderr);
  return s;
}

// Return how many leading bytes of text end on a whole UTF-8 character, so a
// character split between two writes reaches the console in one piece.
std::size_t wholeCharacters(std::string_view text) {
  std::size_t end = text.size();
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    auto byte = static_cast<unsigned char>(text[end - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (byte >= 0xF8) length = 1;  // never a lead byte; it converts on its own
    return length > back ? end - back : end;
  }
  return end;
}

bool errorFailed = false;  // a write to standard error failed; it gets no more

// Returns 0 once every character is written, or the system's error code.
DWORD writeConsole(HANDLE handle, std::wstring_view wide) {
  // Consoles of older systems refuse very large single writes.
  constexpr std::size_t chunk = 8192;
  while (!wide.empty()) {
    std::size_t count = wide.size() < chunk ? wide.size() : chunk;
    // Keep a surrogate pair together.
    if (count < wide.size() && isHighSurrogate(wide[count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(count), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    wide.remove_prefix(written < count ? written : count);
  }
  return 0;
}

// Returns 0 once every byte is written, or the system's error code.
DWORD writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD count = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), count, &written, nullptr)) return GetLastError();
    // A pipe in non-blocking mode takes nothing while it is full; wait for
    // room rather than drop the rest.
    if (written == 0) Sleep(1);
    bytes.remove_prefix(written);
  }
  return 0;
}

// Ends the process after a failed write to standard output; standard error
// cannot carry the report of its own failure, and the work it reports on
// goes on, so there it only stops further writes.
void writeFailed(DWORD code, bool toError) {
  if (toError) {
    errorFailed = true;
    return;
  }
  // A reader that has gone away ends the run quietly.
  if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED) {
    ending = true;
    std::_Exit(1);
  }
  std::string message = "write error: " + systemMessage(code);
  exitWithError(message);
}

void flush(Stream& s, bool final) {
  if (s.buffer.empty()) return;
  if (s.handle == nullptr || s.handle == INVALID_HANDLE_VALUE) {
    s.buffer.clear();
    return;
  }
  DWORD error = 0;
  if (!s.console) {
    // A pipe or file gets plain UTF-8, whatever the names it carries.
    replaceSurrogates(s.buffer);
    error = writeBytes(s.handle, s.buffer);
    s.buffer.clear();
  } else {
    std::size_t whole = final ? s.buffer.size() : wholeCharacters(s.buffer);
    error = writeConsole(s.handle, widen(std::string_view(s.buffer).substr(0, whole)));
    s.buffer.erase(0, whole);
  }
  if (error != 0 && !ending) {
    bool toError = &s == &errStream();
    if (toError) s.buffer.clear();
    writeFailed(error, toError);
  }
}

void write(Stream& to, Stream& other, std::string_view text) {
  if (!other.buffer.empty()) flush(other, true);
  if (&to == &errStream() && errorFailed) return;
  to.buffer.append(text);
  // A person watching a console sees each line as it comes; a pipe or file
  // gets large writes.
  if ((to.console && text.ends_with('\n')) || to.buffer.size() >= (1u << 16)) flush(to, false);
}

bool isFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Return whether both paths open the same file, judged by volume and index.
bool sameFile(const std::wstring& a, const std::wstring& b) {
  auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return identify(a, x) && identify(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Split a command line into its words by the rules of the system's own
// splitter, which lives in shell32: loading that library pulls in user32,
// gdi32 and half a dozen more, dearer than the rest of a short run. The
// first word, the program, ends at the next quote when it begins with one
// and at a space or tab otherwise, backslashes in it meaning themselves. In
// the others, spaces and tabs outside quotes separate words and quotes
// group; 2n backslashes before a quote give n and the quote groups, 2n+1
// give n and a quote; other backslashes mean themselves. Counting from the
// quote that opened a group, every third quote in a row gives a quote and
// ends the group.
std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> words(1);
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    std::size_t end = line.find(L'"', 1);
    words[0] = line.substr(1, end == line.npos ? line.npos : end - 1);
    at = end == line.npos ? line.size() : end + 1;
  } else {
    at = std::min(line.find_first_of(L" \t"), line.size());
    words[0] = line.substr(0, at);
  }
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (at < line.size() && blank(line[at])) ++at;
  if (at == line.size()) return words;

  std::wstring word;
  std::size_t backslashes = 0;
  int quotes = 0;  // 1 while grouping; 2 for a quote that may end it
  while (at < line.size()) {
    wchar_t c = line[at];
    if (blank(c) && quotes == 0) {
      words.push_back(std::move(word));
      word.clear();
      backslashes = 0;
      while (at < line.size() && blank(line[at])) ++at;
      if (at == line.size()) return words;
      continue;
    }
    ++at;
    if (c == L'\\') {
      word += c;
      ++backslashes;
      continue;
    }
    if (c != L'"') {
      word += c;
      backslashes = 0;
      continue;
    }
    word.resize(word.size() - backslashes / 2);
    if (backslashes % 2 == 1) {
      word.back() = L'"';
    } else {
      ++quotes;
    }
    backslashes = 0;
    for (; at < line.size() && line[at] == L'"'; ++at) {
      if (++quotes == 3) {
        word += L'"';
        quotes = 0;
      }
    }
    if (quotes == 2) quotes = 0;
  }
  words.push_back(std::move(word));
  return words;
}

}  // namespace

std::vector<std::string> commandLine(int, char**) {
  // The narrow arguments went through the system's code page and may have
  // lost characters; the wide command line has them all.
  std::wstring_view line = GetCommandLineW();
  // An empty line names no program; the system's splitter then gives the
  // executable's path.
  if (line.empty()) return {executablePath()};
  std::vector<std::string> result;
  for (const std::wstring& word : splitCommandLine(line)) result.push_back(narrow(word));
  return result;
}

void writeOut(std::string_view text) { write(outStream(), errStream(), text); }
void writeErr(std::string_view text) { write(errStream(), outStream(), text); }

void flushAll() {
  flush(outStream(), true);
  flush(errStream(), true);
}

bool errorStreamFailed() { return errorFailed; }

void writeEndingLine(std::string_view name, std::string_view message) noexcept {
  // Converting for a console takes memory, which may be what ran out.
  try {
    flushAll();
  } catch (...) {
  }
  Stream& err = errStream();
  char line[512];
  int size = std::snprintf(line, sizeof line, "%.*s: error: %.*s\n", static_cast<int>(name.size()),
                           name.data(), static_cast<int>(message.size()), message.data());
  if (size > static_cast<int>(sizeof line) - 1) {
    size = sizeof line - 1;
    line[size - 1] = '\n';
  }
  if (size > 0 && err.handle != nullptr && err.handle != INVALID_HANDLE_VALUE) {
    if (err.console) {
      wchar_t wide[512];
      int count = MultiByteToWideChar(CP_UTF8, 0, line, size, wide, 512);
      DWORD written = 0;
      if (count > 0) WriteConsoleW(err.handle, wide, static_cast<DWORD>(count), &written, nullptr);
    } else {
      writeBytes(err.handle, std::string_view(line, static_cast<std::size_t>(size)));
    }
  }
}

namespace {

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// Look at what an open handle is: a file or folder of a disk, or something
// else (a pipe, a console) whose reads could wait for ever. With length, a
// file's length (not a folder's) is put there from the same look.
Result<FileStatus> statusOfHandle(HANDLE h, std::uint64_t* length = nullptr) {
  FileStatus status;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    status.type = EntryType::other;
    return {status, Error{}};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return {status, lastError()};
  status.type = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::folder
                                                                        : EntryType::regular;
  status.identity = identityFrom(info);
  if (length && status.type == EntryType::regular) {
    *length = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  }
  return {status, Error{}};
}

// Folders open too, with backup semantics, so that a look can tell them.
// Only a file read whole is read in sequence: a probe reads its first
// block or two, and the hint would have the system read ahead, and Wine's
// server make a call, for every file.
HANDLE openHandle(const std::wstring& path, DWORD access, DWORD hint = 0) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | hint, nullptr);
}

}  // namespace

Result<FileStatus> statusOf(std::string_view path) {
  HANDLE h = openHandle(systemPath(path), 0);
  if (h == INVALID_HANDLE_VALUE) return {FileStatus{}, lastError()};
  auto result = statusOfHandle(h);
  CloseHandle(h);
  return result;
}

Result<Content> openContent(std::string_view path, EntryType known, bool identify, bool length) {
  Content content;
  content.status.type = known;
  if (known == EntryType::other) return {content, Error{}};
  HANDLE h = openHandle(systemPath(path), GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return {content, lastError()};
  // A listing's attributes tell a file from a folder; a link, or a name
  // given as it is, may lead to a folder, a pipe or a console.
  if (known == EntryType::folder) {
    // A folder has no content, but one that may not be read says so on
    // its open, as a file does.
    CloseHandle(h);
    return {content, Error{}};
  }
  // The length comes with the look that tells the type: one call for both.
  if (known == EntryType::unknown || identify || length) {
    auto [status, error] = statusOfHandle(h, length ? &content.length : nullptr);
    if (error || status.type != EntryType::regular) {
      CloseHandle(h);
      content.status = status;
      return {content, error};
    }
    content.status = status;
  }
  content.status.type = EntryType::regular;
  content.file = File{reinterpret_cast<std::intptr_t>(h)};
  return {content, Error{}};
}

File standardInput() {
  // Read as bytes: the C library must not turn "\r\n" into "\n" behind us.
  _setmode(_fileno(stdin), _O_BINARY);
  return File{reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE))};
}

Result<File> openRead(std::string_view path) {
  HANDLE h = openHandle(systemPath(path), GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return {File{}, lastError()};
  return {File{reinterpret_cast<std::intptr_t>(h)}, Error{}};
}

Result<std::size_t> read(File file, void* buffer, std::size_t size) {
  DWORD count = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(handleOf(file), buffer, count, &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, Error{}};
    return {0, errorOf(code)};
  }
  return {static_cast<std::size_t>(got), Error{}};
}

Result<std::size_t> readAt(File file, void* buffer, std::size_t size, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return {0, Error{}};
  DWORD count = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(handleOf(file), buffer, count, &got, &at)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return {0, Error{}};
    return {0, errorOf(code)};
  }
  return {static_cast<std::size_t>(got), Error{}};
}

void close(File file) {
  if (file.valid()) CloseHandle(handleOf(file));
}

// Windows has no ring of reads; the readers read file by file.
Ring openRing(unsigned) { return Ring{}; }
void closeRing(Ring) {}
void queueRingRead(Ring, std::string_view, void*, std::size_t, std::uint64_t, bool) {}
void readKept(Ring, std::span<KeptRead> reads) {
  for (KeptRead& read : reads) read.got = {0, Error::of("no ring")};
}
void completeRingReads(Ring, std::vector<RingRead>& done, bool) { done.clear(); }

bool exists(std::string_view path) {
  if (GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // A file that the system holds open exclusively is there all the same.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

Error listFolder(std::string_view path,
                 const std::function<bool(std::string_view name, EntryType type)>& each) {
  if (path.empty()) return errorOf(ERROR_PATH_NOT_FOUND);
  std::wstring folder = systemPath(path);
  std::wstring search = folder;
  if (search.back() != L'\\') search += L'\\';
  search += L'*';

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY) throw std::bad_alloc();
    // A drive's root has no "." and "..", so an empty one matches nothing.
    if (code == ERROR_FILE_NOT_FOUND && isFolder(folder)) return Error{};
    return errorOf(code);
  }
  Error error;
  std::string name;
  for (;;) {
    std::wstring_view wide = data.cFileName;
    if (wide != L"." && wide != L"..") {
      // A link's attributes are its own, not those of what it leads to.
      DWORD attributes = data.dwFileAttributes;
      EntryType type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryType::unknown
                       : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryType::folder
                                                                        : EntryType::regular;
      name = narrow(wide);
      if (!each(name, type)) break;
    }
    if (!FindNextFileW(find, &data)) {
      DWORD code = GetLastError();
      if (code != ERROR_NO_MORE_FILES) error = errorOf(code);
      break;
    }
  }
  FindClose(find);
  return error;
}

std::string folderForNames(std::string_view folder) {
  std::wstring full = systemPath(folder);
  // A root keeps its separator, which the one before the name would double.
  while (!full.empty() && full.back() == L'\\') full.pop_back();
  return narrow(full);
}

std::string madeFolderName(std::string_view path) {
  std::string out;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = elementEnd(path, at);
    std::string_view element = path.substr(at, end - at);
    std::size_t keep = element.find_last_not_of(". ");
    // "." and ".." mean what they say, and a name of dots alone has nothing
    // else to keep.
    if (keep != element.npos) element = element.substr(0, keep + 1);
    out.append(element);
    if (end < path.size()) out += path[end];
    at = end + 1;
  }
  return out;
}

Error makeFolder(std::string_view path, unsigned) {
  if (!CreateDirectoryW(systemPath(path).c_str(), nullptr)) return lastError();
  return Error{};
}

Error removeEmptyFolder(std::string_view path) {
  // RemoveDirectory removes nothing but an empty folder; a junction or
  // folder link is removed as a link, never what it leads to.
  if (!RemoveDirectoryW(systemPath(path).c_str())) return lastError();
  return Error{};
}

namespace {

// Return the last element of the folder entry at path as the file system
// spells it, or an empty text when there is none.
std::wstring storedName(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  return data.cFileName;
}

std::wstring lastElement(const std::wstring& path) { return path.substr(lastElementStart(path)); }

// Rename through a free name, in two steps that each replace nothing. When
// the second step fails and the way back too, the failure says where the
// file is now.
Error renameInTwoSteps(const std::wstring& from, const std::wstring& to) {
  std::wstring step = from + L".rename-" + std::to_wstring(GetCurrentProcessId());
  if (!MoveFileExW(from.c_str(), step.c_str(), 0)) return lastError();
  if (MoveFileExW(step.c_str(), to.c_str(), 0)) return Error{};
  Error failed = lastError();
  if (!MoveFileExW(step.c_str(), from.c_str(), 0)) {
    failed.message += " (and moving it back failed: " + systemMessage(GetLastError()) +
                      "; the file is now named " + narrow(lastElement(step)) + ")";
  }
  return failed;
}

}  // namespace

Error renameNoReplace(std::string_view fromPath, std::string_view toPath) {
  std::wstring from = systemPath(fromPath), to = systemPath(toPath);
  bool caseOnly =
      from != to && CompareStringOrdinal(from.c_str(), -1, to.c_str(), -1, TRUE) == CSTR_EQUAL;
  // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target,
  // and without MOVEFILE_COPY_ALLOWED it never copies across volumes.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) {
    // A change of letter case names the file itself; some file systems then
    // report success but keep the old spelling.
    if (caseOnly && storedName(to) != lastElement(to)) return renameInTwoSteps(to, to);
    return Error{};
  }
  DWORD code = GetLastError();
  if (caseOnly && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) &&
      sameFile(from, to)) {
    return renameInTwoSteps(from, to);
  }
  return errorOf(code);
}

std::string fromAnsiCodePage(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  int count = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (count <= 0) return std::string(text);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), count);
  return narrow(wide);
}

std::uint64_t randomSeed() {
  // The entropy source of the C runtime loads three libraries more; the
  // draws only spread lookups over the table.
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
         (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

std::size_t handleLimit() { return std::size_t{1} << 24; }

bool openFilesStayReplaceable() { return false; }

bool keptFileSeesWrites(File, std::uint64_t) { return true; }

Result<bool> sameFolder(std::string_view a, std::string_view b) {
  // The volume serial and file index tell on every volume this system mounts.
  auto [here, hereError] = statusOf(a);
  if (hereError) return {false, hereError};
  auto [there, thereError] = statusOf(b);
  if (thereError) return {false, thereError};
  return {here.type == EntryType::folder && here.same(there), {}};
}

bool sameEntryName(std::string_view a, std::string_view b) {
  const std::wstring left = widen(a), right = widen(b);
  return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

void reserveHandles(std::size_t) {}

unsigned usableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

std::uint64_t addressSpaceLeft() { return UINT64_MAX; }

// A start costs more here (under Wine it goes through the server): a reader
// per 128 files kept 5,000 files as fast as before reading while listing,
// and one per 32 made them 5% slower.
std::size_t filesWorthAThread() { return 128; }

// The system counts a thread's reads, but not which of them the cache served.
std::uint64_t threadBlockReads() { return UINT64_MAX; }

std::string executablePath() {
  // Wine's GetModuleFileNameW gives a program started from a share as
  // "UNC\server\share\...", which names nothing; this call gives a full path.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(GetCurrentProcess(), 0, path.data(), &n)) {
      path.resize(n);
      break;
    }
    // The name did not fit; paths can be as long as the system allows.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= (1u << 16)) return {};
    path.resize(path.size() * 2);
  }
  // A drive or share path leaves here in its plain form, which names the
  // same file, as systemPath adds the prefix again; other extended paths
  // (volumes) have no plain form.
  constexpr std::wstring_view extended = L"\\\\?\\", extendedShare = L"\\\\?\\UNC\\";
  std::wstring_view rest = std::wstring_view(path).substr(path.starts_with(extended) ? 4 : 0);
  if (path.starts_with(extendedShare)) return narrow(L"\\\\" + path.substr(extendedShare.size()));
  if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') return narrow(rest);
  return narrow(path);
}

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* context;
};

DWORD WINAPI startHere(void* start) {
  ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.run(what.context);
  return 0;
}

}  // namespace

// A process has one table of handles, shared by its threads.
Result<Thread> startThread(void (*run)(void*), void* context, std::size_t stackSize, bool) {
  auto* start = new ThreadStart{run, context};
  HANDLE thread = CreateThread(nullptr, stackSize, startHere, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    Error error = lastError();
    delete start;
    return {Thread{}, error};
  }
  return {Thread{reinterpret_cast<std::uintptr_t>(thread)}, Error{}};
}

void joinThread(Thread thread) {
  HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

}  // namespace picsift::platform
