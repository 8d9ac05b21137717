/* The least work that picsift's identify and list must do: list the current
 * folder, sort the names by their bytes, then read each file.
 *   floor N          open, read 262 bytes and close each file N times, as
 *                    reading the head once per question did (2 for identify,
 *                    4 for list)
 *   floor block T    open, read 4 KiB and close each file once, on T threads
 *                    that take the files in list order
 * Prints nothing. */
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int byBytes(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static char** names;
static size_t count;
static atomic_size_t nextName;

static void* readBlocks(void* unused) {
  (void)unused;
  unsigned char block[4096];
  for (;;) {
    size_t i = atomic_fetch_add(&nextName, 1);
    if (i >= count) return NULL;
    int fd = open(names[i], O_RDONLY);
    if (fd < 0) continue;
    if (read(fd, block, sizeof block) < 0) block[0] = 0;
    close(fd);
  }
}

int main(int argc, char** argv) {
  int block = argc > 1 && !strcmp(argv[1], "block");
  int opens = !block && argc > 1 ? atoi(argv[1]) : 2;
  int threads = block && argc > 2 ? atoi(argv[2]) : 1;
  DIR* dir = opendir(".");
  if (!dir) return 1;
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);
  qsort(names, count, sizeof *names, byBytes);
  if (block) {
    if (threads <= 1) {
      readBlocks(NULL);
      return 0;
    }
    pthread_t* pool = malloc((size_t)threads * sizeof *pool);
    for (int t = 0; t < threads; t++) pthread_create(&pool[t], NULL, readBlocks, NULL);
    for (int t = 0; t < threads; t++) pthread_join(pool[t], NULL);
    return 0;
  }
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
