/* The least work that picsift's identify and list must do: list the current
 * folder, sort the names by their bytes, then read each file.
 *   floor N          open, read 262 bytes and close each file N times, as
 *                    reading the head once per question did (2 for identify,
 *                    4 for list)
 *   floor block T    open, read 4 KiB and close each file once, on T threads
 *                    that take the files in list order and share the one
 *                    table of open files
 *   floor block T down
 *                    the same over the files one folder down, each folder's
 *                    names sorted, the folders in sorted order, as a
 *                    pattern '*\/\*' is taken
 *   floor own T      the same on T threads with tables of their own
 *                    (unshare(CLONE_FILES), openat on the folder), which
 *                    start on the first entries while the main thread is
 *                    still listing (getdents64 into a large buffer) and read
 *                    in folder order; the main thread lists and sorts
 *   floor ring T     as own, with an io_uring per thread instead: per file
 *                    one linked chain that opens into a direct descriptor,
 *                    reads the fixed file and closes it, many chains in
 *                    flight; no descriptor of the process is made. Exits 3
 *                    when the system offers no ring (absent, or blocked)
 *   floor own|ring T walk
 *                    also read on where a JPEG file's segments run past the
 *                    first block, block by block as list -s's walk to the
 *                    frame header does, so that the floor makes the same
 *                    requests as list -s
 * own and ring read only regular files (by the folder's d_type). Prints
 * nothing. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { BLOCK = 4096 };

static int byBytes(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static char** names;
static size_t count;
static atomic_size_t nextName;

static void* readBlocks(void* unused) {
  (void)unused;
  unsigned char block[BLOCK];
  for (;;) {
    size_t i = atomic_fetch_add(&nextName, 1);
    if (i >= count) return NULL;
    int fd = open(names[i], O_RDONLY);
    if (fd < 0) continue;
    if (read(fd, block, sizeof block) < 0) block[0] = 0;
    close(fd);
  }
}

/* ---- Reading while the folder is listed (own and ring) ---- */

/* Names a reader takes at a time: few enough that the readers stay close
 * behind the listing, enough that they rarely meet on the counter. */
enum { CHUNK = 16 };
/* A getdents64 call's share of the buffer: the readers see the first
 * entries after one call, not after the whole folder. */
enum { PIECE = 256 * 1024 };
/* Chains in flight per ring: cold, about 64 reads in flight over all
 * threads keep the disk busy; warm, depth hides the calls' latency. */
enum { DEPTH = 64 };

static int folder; /* the listed folder's descriptor */
static int walk;   /* read on as list -s does (see Walk) */
static atomic_size_t listed;
static atomic_int listDone;
static pthread_mutex_t listLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t listMoved = PTHREAD_COND_INITIALIZER;

/* A reader's place: the chunk it claimed, [next, end). */
struct Claim {
  size_t next, end;
};

enum { TAKEN, NOT_YET, NO_MORE };

/* Take the next name in folder order into *i; NOT_YET when the listing has
 * not reached it (then wait and ask again), NO_MORE at the end. */
static int take(struct Claim* c, size_t* i) {
  if (c->next == c->end) {
    c->next = atomic_fetch_add(&nextName, CHUNK);
    c->end = c->next + CHUNK;
  }
  int done = atomic_load(&listDone); /* first: once set, listed is final */
  if (c->next < atomic_load(&listed)) {
    *i = c->next++;
    return TAKEN;
  }
  return done ? NO_MORE : NOT_YET;
}

static void waitForListing(const struct Claim* c) {
  pthread_mutex_lock(&listLock);
  while (!atomic_load(&listDone) && atomic_load(&listed) <= c->next)
    pthread_cond_wait(&listMoved, &listLock);
  pthread_mutex_unlock(&listLock);
}

static const int openFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;

/* The bytes [start, start + have) of a file in buf, and where list -s's walk
 * over a JPEG file's segments stands (pos). */
struct Walk {
  uint64_t start, pos;
  size_t have;
  unsigned char buf[BLOCK + 16];
};

/* After the first block is in w->buf: whether list -s reads on, that is
 * whether the file is a JPEG file. */
static int walkStarts(struct Walk* w, ssize_t n) {
  w->start = 0;
  w->have = n > 0 ? (size_t)n : 0;
  w->pos = 2;
  return walk && w->have >= 2 && w->buf[0] == 0xFF && w->buf[1] == 0xD8;
}

/* Walk the segments in hand to the frame header as list -s does. Returns 0
 * when the walk ends, or 1 with the next read to make: BLOCK bytes at file
 * offset *offset into w->buf + w->have. The window moves as the tool's does
 * (the cut bytes of a marker kept, a gap shorter than a block read through,
 * a longer one skipped), so the floor asks for the blocks the tool asks for.
 * w->have then counts the kept bytes; add what the read returns. */
static int walkOn(struct Walk* w, uint64_t* offset) {
  for (;;) {
    uint64_t end = w->start + w->have;
    size_t need = 2;
    if (w->pos + 2 <= end) {
      const unsigned char* p = w->buf + (w->pos - w->start);
      if (p[0] != 0xFF) { /* junk where a marker belongs: on to the next 0xFF */
        const unsigned char* hit = memchr(p, 0xFF, (size_t)(end - w->pos));
        w->pos = hit ? w->pos + (uint64_t)(hit - p) : end;
        continue;
      }
      unsigned char m = p[1];
      if (m == 0xFF) {
        w->pos += 1;
        continue;
      }
      if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
        w->pos += 2;
        continue;
      }
      if (m == 0xD8 || m == 0xD9 || m == 0xDA) return 0;
      if (m >= 0xC3 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return 0;
      need = m <= 0xC2 && m >= 0xC0 ? 9 : 4;
      if (w->pos + need <= end) {
        if (need == 9) return 0; /* the frame header: the size is in hand */
        unsigned length = (unsigned)p[2] << 8 | p[3];
        w->pos += 2 + (length < 2 ? 2 : length);
        continue;
      }
    }
    if (w->pos < end) {
      size_t kept = (size_t)(end - w->pos);
      memmove(w->buf, w->buf + (w->pos - w->start), kept);
      w->start = w->pos;
      w->have = kept;
      *offset = end;
    } else if (w->pos - end < BLOCK) {
      w->start = end;
      w->have = 0;
      *offset = end;
    } else {
      w->start = w->pos;
      w->have = 0;
      *offset = w->pos;
    }
    return 1;
  }
}

static void readOwn(struct Walk* w, size_t i) {
  int fd = openat(folder, names[i], openFlags);
  if (fd < 0) return;
  ssize_t n = read(fd, w->buf, BLOCK);
  if (walkStarts(w, n)) {
    uint64_t offset;
    while (walkOn(w, &offset)) {
      n = pread(fd, w->buf + w->have, BLOCK, (off_t)offset);
      if (n <= 0) break;
      w->have += (size_t)n;
    }
  }
  close(fd);
}

static void* ownReader(void* unused) {
  (void)unused;
  static __thread struct Walk w;
  if (unshare(CLONE_FILES) != 0) { /* else this would be the shared-table floor */
    perror("floor: unshare");
    exit(1);
  }
  struct Claim c = {0, 0};
  size_t i;
  for (;;) {
    int got = take(&c, &i);
    if (got == NO_MORE) return NULL;
    if (got == NOT_YET) {
      waitForListing(&c);
      continue;
    }
    readOwn(&w, i);
  }
}

static void noRing(const char* what, int err) {
  fprintf(stderr, "floor: no io_uring here (%s: %s)\n", what, strerror(err));
  exit(3);
}

/* Set the ring up with the flags that spare the most work, and with fewer
 * where the kernel does not know a flag (EINVAL): DEFER_TASKRUN needs 6.1,
 * COOP_TASKRUN 5.19. */
static void ringUp(struct io_uring* ring, unsigned entries) {
  static const unsigned tries[] = {
      IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
      IORING_SETUP_COOP_TASKRUN,
      0,
  };
  int r = -EINVAL;
  for (size_t k = 0; k < sizeof tries / sizeof *tries && r == -EINVAL; k++) {
    struct io_uring_params p;
    memset(&p, 0, sizeof p);
    p.flags = tries[k];
    r = io_uring_queue_init_params(entries, ring, &p);
  }
  if (r < 0) noRing("io_uring_setup", -r);
  r = io_uring_register_files_sparse(ring, DEPTH);
  if (r == -EINVAL) { /* before 5.19: a table of empty slots */
    int empty[DEPTH];
    for (int s = 0; s < DEPTH; s++) empty[s] = -1;
    r = io_uring_register_files(ring, empty, DEPTH);
  }
  if (r < 0) noRing("registering files", -r);
}

/* A chain's slot: its direct descriptor's number, its buffer and whether
 * its open failed. Each completion names its slot and its kind. */
struct Slot {
  int failed;
  struct Walk w;
};
enum { OPEN, FIRST_READ, CLOSE, LATER_READ };

static struct io_uring_sqe* nextSqe(struct io_uring* ring) {
  struct io_uring_sqe* sqe = io_uring_get_sqe(ring);
  if (!sqe) { /* never with the ring sized for every slot's chain */
    fprintf(stderr, "floor: the ring is full\n");
    exit(1);
  }
  return sqe;
}

static void prepRead(struct io_uring* ring, struct Slot* slot, int s, uint64_t offset, int kind,
                     unsigned link) {
  struct io_uring_sqe* sqe = nextSqe(ring);
  io_uring_prep_read(sqe, s, slot->w.buf + (kind == FIRST_READ ? 0 : slot->w.have), BLOCK, offset);
  sqe->flags |= IOSQE_FIXED_FILE | link;
  sqe->user_data = (uint64_t)s << 2 | (uint64_t)kind;
}

static void prepClose(struct io_uring* ring, int s) {
  struct io_uring_sqe* sqe = nextSqe(ring);
  io_uring_prep_close_direct(sqe, (unsigned)s);
  sqe->user_data = (uint64_t)s << 2 | CLOSE;
}

static void* ringReader(void* unused) {
  (void)unused;
  struct io_uring ring;
  unsigned entries = 4;
  while (entries < 3u * DEPTH) entries <<= 1;
  ringUp(&ring, entries);
  struct Slot* slots = malloc(DEPTH * sizeof *slots);
  int freeSlots[DEPTH], nfree = DEPTH, inflight = 0;
  for (int s = 0; s < DEPTH; s++) freeSlots[s] = DEPTH - 1 - s;
  struct Claim c = {0, 0};
  int more = 1;
  for (;;) {
    while (more && nfree > 0) {
      size_t i;
      int got = take(&c, &i);
      if (got == NO_MORE) more = 0;
      if (got != TAKEN) {
        /* Ahead of the listing: wait for it only with nothing in flight. */
        if (got == NOT_YET && inflight == 0) {
          waitForListing(&c);
          continue;
        }
        break;
      }
      int s = freeSlots[--nfree];
      struct Slot* slot = &slots[s];
      slot->failed = 0;
      struct io_uring_sqe* sqe = nextSqe(&ring);
      /* O_CLOEXEC is refused for a direct descriptor, which no exec sees. */
      io_uring_prep_openat_direct(sqe, folder, names[i], openFlags & ~O_CLOEXEC, 0, (unsigned)s);
      sqe->flags |= IOSQE_IO_LINK;
      sqe->user_data = (uint64_t)s << 2 | OPEN;
      /* Without the walk the close follows in the chain, by a hard link:
       * a short or failed read must not cancel it. */
      prepRead(&ring, slot, s, 0, FIRST_READ, walk ? 0 : IOSQE_IO_HARDLINK);
      if (!walk) prepClose(&ring, s);
      inflight++;
    }
    if (inflight == 0) break;
    int r = io_uring_submit_and_wait(&ring, 1);
    if (r < 0 && r != -EINTR) {
      fprintf(stderr, "floor: io_uring_enter: %s\n", strerror(-r));
      exit(1);
    }
    struct io_uring_cqe* cqe;
    unsigned head, seen = 0;
    io_uring_for_each_cqe(&ring, head, cqe) {
      seen++;
      int s = (int)(cqe->user_data >> 2), kind = (int)(cqe->user_data & 3), res = cqe->res;
      struct Slot* slot = &slots[s];
      uint64_t offset;
      switch (kind) {
        case OPEN:
          if (res == -EINVAL) noRing("opening into a direct descriptor", EINVAL);
          slot->failed = res < 0;
          break;
        case FIRST_READ:
          /* Without the walk the close follows in the chain. With it, an
           * open that failed cancelled the read and ends the chain here. */
          if (!walk) break;
          if (slot->failed) {
            freeSlots[nfree++] = s;
            inflight--;
          } else if (walkStarts(&slot->w, res) && walkOn(&slot->w, &offset)) {
            prepRead(&ring, slot, s, offset, LATER_READ, 0);
          } else {
            prepClose(&ring, s);
          }
          break;
        case LATER_READ:
          if (res > 0) {
            slot->w.have += (size_t)res;
            if (walkOn(&slot->w, &offset)) {
              prepRead(&ring, slot, s, offset, LATER_READ, 0);
              break;
            }
          }
          prepClose(&ring, s);
          break;
        case CLOSE: /* the chain's last completion, also when cancelled */
          freeSlots[nfree++] = s;
          inflight--;
          break;
      }
    }
    io_uring_cq_advance(&ring, seen);
  }
  io_uring_queue_exit(&ring);
  free(slots);
  return NULL;
}

/* List the folder while the readers read, then sort the names, as the tool
 * sorts them before it prints. */
static int listWhileReading(void* (*reader)(void*), int threads) {
  folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  /* Room for 64 million names and 4 GiB of entries, committed as used, so
   * that the names stay where the readers find them. */
  size_t room = (size_t)1 << 26, space = (size_t)1 << 32;
  names = mmap(NULL, room * sizeof *names, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  char* entries =
      mmap(NULL, space, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (names == MAP_FAILED || entries == MAP_FAILED) return 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t* pool = malloc((size_t)threads * sizeof *pool);
  for (int t = 0; t < threads; t++) pthread_create(&pool[t], &attr, reader, NULL);
  size_t used = 0, n = 0;
  for (;;) {
    if (space - used < PIECE) return 1;
    long got = syscall(SYS_getdents64, folder, entries + used, PIECE);
    if (got < 0) return 1;
    if (got == 0) break;
    for (long at = 0; at < got;) {
      struct {
        uint64_t ino;
        int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[];
      }* d = (void*)(entries + used + at);
      at += d->reclen;
      if (d->type != DT_REG && d->type != DT_UNKNOWN) continue;
      if (n == room) return 1;
      names[n++] = d->name;
    }
    used += (size_t)got;
    pthread_mutex_lock(&listLock);
    atomic_store(&listed, n);
    pthread_cond_broadcast(&listMoved);
    pthread_mutex_unlock(&listLock);
  }
  pthread_mutex_lock(&listLock);
  count = n;
  atomic_store(&listDone, 1);
  pthread_cond_broadcast(&listMoved);
  pthread_mutex_unlock(&listLock);
  char** sorted = malloc((count ? count : 1) * sizeof *sorted);
  memcpy(sorted, names, count * sizeof *sorted);
  qsort(sorted, count, sizeof *sorted, byBytes);
  for (int t = 0; t < threads; t++) pthread_join(pool[t], NULL);
  /* The sorted list is what the output would follow; keep it from being
   * optimized away. */
  return count && sorted[0] == NULL;
}

/* Add the entries of folder to names, sorted, each as folder/name unless
 * folder is "."; 0 when it cannot be listed. */
static int listInto(const char* folder, size_t* room) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  size_t first = count;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    if (count == *room) names = realloc(names, (*room *= 2) * sizeof *names);
    if (!strcmp(folder, ".")) {
      names[count++] = strdup(entry->d_name);
    } else {
      size_t length = strlen(folder) + strlen(entry->d_name) + 2;
      names[count] = malloc(length);
      snprintf(names[count++], length, "%s/%s", folder, entry->d_name);
    }
  }
  closedir(dir);
  qsort(names + first, count - first, sizeof *names, byBytes);
  return 1;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  int block = !strcmp(mode, "block"), own = !strcmp(mode, "own"), ring = !strcmp(mode, "ring");
  int threads = (block || own || ring) && argc > 2 ? atoi(argv[2]) : 1;
  if (threads < 1) threads = 1;
  if (own || ring) {
    walk = argc > 3 && !strcmp(argv[3], "walk");
    return listWhileReading(own ? ownReader : ringReader, threads);
  }
  int opens = !block && argc > 1 ? atoi(argv[1]) : 2;
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  if (!listInto(".", &room)) return 1;
  if (block && argc > 3 && !strcmp(argv[3], "down")) {
    /* The folders, listed and sorted above, give way to what they hold. */
    char** folders = names;
    size_t folderCount = count;
    names = malloc((room = 1024) * sizeof *names);
    count = 0;
    for (size_t f = 0; f < folderCount; f++) listInto(folders[f], &room);
  }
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
