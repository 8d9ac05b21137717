/* The least work that picsift.exe's identify and list must do on Windows:
 * list the current folder, sort the names by their UTF-16 units, then open
 * each file by its extended-length path, read 4 KiB and close it.
 *   floor_win32 T    read on T threads that take the files in list order
 *                    (default 1)
 * Prints nothing. Cross-built with x86_64-w64-mingw32-gcc; it loads only what
 * any program loads. */
#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

static wchar_t** names;
static size_t count;
static volatile LONG64 nextName = -1;

static int byUnits(const void* a, const void* b) {
  return wcscmp(*(wchar_t* const*)a, *(wchar_t* const*)b);
}

static DWORD WINAPI readBlocks(void* unused) {
  (void)unused;
  unsigned char block[4096];
  for (;;) {
    size_t i = (size_t)InterlockedIncrement64(&nextName);
    if (i >= count) return 0;
    HANDLE file = CreateFileW(names[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD got = 0;
    if (!ReadFile(file, block, sizeof block, &got, NULL)) block[0] = 0;
    CloseHandle(file);
  }
}

int wmain(int argc, wchar_t** argv) {
  int threads = argc > 1 ? _wtoi(argv[1]) : 1;
  wchar_t folder[32768];
  DWORD length = GetCurrentDirectoryW(32768 - 8, folder + 4);
  if (length == 0 || length >= 32768 - 8) return 1;
  /* The extended form: the name means exactly the file, at any length. */
  wmemcpy(folder, L"\\\\?\\", 4);
  length += 4;
  if (folder[length - 1] != L'\\') folder[length++] = L'\\';
  folder[length] = L'*';
  folder[length + 1] = 0;

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(folder, FindExInfoBasic, &found, FindExSearchNameMatch, NULL,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return 1;
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  do {
    const wchar_t* name = found.cFileName;
    if (!wcscmp(name, L".") || !wcscmp(name, L"..")) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    size_t size = wcslen(name);
    wchar_t* path = malloc((length + size + 1) * sizeof *path);
    wmemcpy(path, folder, length);
    wmemcpy(path + length, name, size + 1);
    names[count++] = path;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  qsort(names, count, sizeof *names, byUnits);

  if (threads <= 1) {
    readBlocks(NULL);
    return 0;
  }
  HANDLE* pool = malloc((size_t)threads * sizeof *pool);
  for (int t = 0; t < threads; t++) pool[t] = CreateThread(NULL, 0, readBlocks, NULL, 0, NULL);
  for (int t = 0; t < threads; t++) {
    WaitForSingleObject(pool[t], INFINITE);
    CloseHandle(pool[t]);
  }
  return 0;
}
