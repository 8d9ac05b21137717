/* The least work that picsift's identify and list must do: list the current
 * folder, sort the names by their bytes, then open, read 262 bytes and close
 * each file N times (2 for identify, 4 for list). Prints nothing.
 *   floor N */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int byBytes(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  int opens = argc > 1 ? atoi(argv[1]) : 2;
  DIR* dir = opendir(".");
  if (!dir) return 1;
  size_t count = 0, room = 1024;
  char** names = malloc(room * sizeof *names);
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);
  qsort(names, count, sizeof *names, byBytes);
  unsigned char head[262];
  for (size_t i = 0; i < count; i++) {
    for (int k = 0; k < opens; k++) {
      int fd = open(names[i], O_RDONLY);
      if (fd < 0) continue;
      if (read(fd, head, sizeof head) < 0) head[0] = 0;
      close(fd);
    }
  }
  return 0;
}
