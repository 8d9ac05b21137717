/* The least work that picsift's identify, list -s, fixext -r and split -m
 * must do: list the current folder, sort the names by their bytes as the
 * tool does (a pass per byte), read each file, and, given a JOB, write the
 * lines the command writes.
 *   floor N          open, read 262 bytes and close each file N times, as
 *                    reading the head once per question did (2 for identify,
 *                    4 for list)
 *   floor block T [JOB]
 *                    open, read 4 KiB and close each file once, on T threads
 *                    that take the files in sorted order and share the one
 *                    table of open files
 *   floor block T down [JOB]
 *                    the same over the files one folder down, each folder's
 *                    names sorted, the folders in sorted order, as a
 *                    pattern '*\/\*' is taken (only entries the listing
 *                    calls folders are listed)
 *   floor own T [JOB]
 *                    the same on T threads with tables of their own
 *                    (unshare(CLONE_FILES), openat on the folder), which
 *                    start on the first entries while the main thread is
 *                    still listing (getdents64 into a large buffer) and read
 *                    in folder order; the main thread lists, sorts, reads
 *                    what is left with them and writes
 *   floor ring T [JOB]
 *                    as own, with an io_uring per thread instead: per file
 *                    one linked chain that opens into a direct descriptor,
 *                    reads the fixed file and closes it, many chains in
 *                    flight; no descriptor of the process is made. Exits 3
 *                    when the system offers no ring (absent, or blocked)
 *   floor move split [down] [batch]
 *   floor move fixext [batch]
 *                    on one thread: list, sort, then per file open, read,
 *                    close and, where the command would, rename it (never
 *                    over a file: RENAME_NOREPLACE), writing the lines
 *                    split -o o -m (over '*', or '*\/\*' with down) and
 *                    fixext -r write, each out before its rename as the
 *                    tool's are; batch writes them in large blocks instead
 * JOB is one of
 *   identify         read 262 bytes, all identify looks at, and write
 *                    identify's lines
 *   list             read 4 KiB and on where a JPEG file's segments run past
 *                    it, block by block as list -s's walk to the frame
 *                    header does, and write list -s's lines
 *   walk             read as list does, and write nothing
 * and without one each file's first 4 KiB are read and nothing is written.
 * The kinds told apart are those of the benchmark's folders (JPEG, PNG,
 * GIF, BMP, WEBP, PDF, zip; anything else is unknown). own, ring and move
 * read only regular files (by the folder's d_type). */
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
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { BLOCK = 4096, HEAD = 262 };

enum { BARE, IDENTIFY, LIST, WALK };
static int job;  /* what each file is read for, and what is written */
static int walk; /* read on as list -s does (see Walk) */

/* ---- What a read tells: the kind and, for an image, its size ---- */

enum { UNREAD, UNKNOWN, JPG, PNG, GIF, BMP, WEBP, PDF, ZIP };
static const char* const words[] = {"",    "unknown", "jpg", "png", "gif",
                                    "bmp", "webp",    "pdf", "zip"};

struct Fact {
  uint32_t width, height;
  uint8_t kind;
  atomic_uchar done; /* set last, by whoever read the file */
};

static uint32_t be16(const unsigned char* p) { return (uint32_t)p[0] << 8 | p[1]; }
static uint32_t le16(const unsigned char* p) { return (uint32_t)p[1] << 8 | p[0]; }
static uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

static int kindOf(const unsigned char* b, size_t n) {
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return JPG;
  if (n >= 8 && !memcmp(b, "\x89PNG\r\n\x1a\n", 8)) return PNG;
  if (n >= 6 && (!memcmp(b, "GIF87a", 6) || !memcmp(b, "GIF89a", 6))) return GIF;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return BMP;
  if (n >= 12 && !memcmp(b, "RIFF", 4) && !memcmp(b + 8, "WEBP", 4)) return WEBP;
  if (n >= 5 && !memcmp(b, "%PDF-", 5)) return PDF;
  if (n >= 4 && !memcmp(b, "PK\3\4", 4)) return ZIP;
  return UNKNOWN;
}

/* Set the size of a PNG or GIF image from its first bytes. BMP and WEBP
 * images keep 0x0, as the tool lists them. */
static void sizeFromHead(struct Fact* f, const unsigned char* b, size_t n) {
  switch (f->kind) {
    case PNG:
      if (n >= 24) f->width = be32(b + 16), f->height = be32(b + 20);
      break;
    case GIF:
      if (n >= 10) f->width = le16(b + 6), f->height = le16(b + 8);
      break;
  }
}

/* ---- The JPEG walk ---- */

/* The bytes [start, start + have) of a file in buf, and where list -s's walk
 * over a JPEG file's segments stands (pos); the size once the frame header
 * is in hand. */
struct Walk {
  uint64_t start, pos;
  size_t have;
  uint32_t width, height;
  unsigned char buf[BLOCK + 16];
};

/* After the first block (n bytes, or a failure) is in w->buf: whether the
 * file's walk goes on, that is whether it is a JPEG file and the job walks. */
static int walkStarts(struct Walk* w, ssize_t n) {
  w->start = 0;
  w->have = n > 0 ? (size_t)n : 0;
  w->pos = 2;
  w->width = w->height = 0;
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
        if (need == 9) { /* the frame header: the size is in hand */
          w->height = be16(p + 5), w->width = be16(p + 7);
          return 0;
        }
        unsigned length = (unsigned)be16(p + 2);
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

/* Note in f what the first block (n bytes read, or a failure) tells: the
 * kind and, for an image other than JPEG, the size. */
static void noteHead(struct Fact* f, const unsigned char* head, ssize_t n) {
  f->kind = n < 0 ? UNREAD : (uint8_t)kindOf(head, (size_t)n);
  if (f->kind != JPG && n > 0) sizeFromHead(f, head, (size_t)n);
}

/* Note a JPEG file's size from its walk, and mark f done. */
static void settle(struct Fact* f, const struct Walk* w) {
  if (f->kind == JPG) f->width = w->width, f->height = w->height;
  atomic_store_explicit(&f->done, 1, memory_order_release);
}

/* The first read's size: identify looks at no more than the head. */
static size_t firstRead(void) { return job == IDENTIFY ? HEAD : BLOCK; }

static const int openFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;

/* Read the file name in folder at as the job needs, into f. */
static void readFile(int at, const char* name, struct Walk* w, struct Fact* f) {
  int fd = openat(at, name, openFlags);
  if (fd < 0) {
    noteHead(f, w->buf, -1);
    settle(f, w);
    return;
  }
  ssize_t first = read(fd, w->buf, firstRead()), n;
  noteHead(f, w->buf, first);
  if (walkStarts(w, first)) {
    uint64_t offset;
    while (walkOn(w, &offset)) {
      n = pread(fd, w->buf + w->have, BLOCK, (off_t)offset);
      if (n <= 0) break;
      w->have += (size_t)n;
    }
  }
  close(fd);
  settle(f, w);
}

/* ---- The names, listed ---- */

/* A name as it sorts: its text, where its fact is, and a key of four of its
 * bytes (a zero byte and all after it once the name ends). */
struct Item {
  const char* name;
  uint32_t index;
  uint32_t key;
};

static struct Item* items;
static const char** names; /* in listing order */
static struct Fact* facts; /* in listing order */
static size_t count;
static char* arena; /* the listed entries, or the paths made of them */
static size_t arenaUsed;

/* Room for 64 million names and 4 GiB of entries, committed as used, so
 * that what was listed stays where the readers find it. */
static void makeRoom(void) {
  size_t room = (size_t)1 << 26, space = (size_t)1 << 32;
  int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  names = mmap(NULL, room * sizeof *names, prot, flags, -1, 0);
  facts = mmap(NULL, room * sizeof *facts, prot, flags, -1, 0);
  items = mmap(NULL, room * sizeof *items, prot, flags, -1, 0);
  arena = mmap(NULL, space, prot, flags, -1, 0);
  if (names == MAP_FAILED || facts == MAP_FAILED || items == MAP_FAILED || arena == MAP_FAILED) {
    perror("floor: mmap");
    exit(1);
  }
}

struct Dirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

/* A getdents64 call's share of the buffer: the readers see the first
 * entries after one call, not after the whole folder. */
enum { PIECE = 256 * 1024 };

/* ---- Sorting, a byte at a time as the tool does ---- */

enum { KEY_PLACES = 4, FEW_TO_SORT = 64, SORT_ROOM = 32 * 1024, PREFETCH_AHEAD = 8 };

static uint32_t keyAt(const char* name) {
  uint32_t v = 0;
  for (int j = 0; j < 4; j++) {
    unsigned char c = (unsigned char)name[j];
    if (c == 0) return v << (8 * (4 - j));
    v = v << 8 | c;
  }
  return v;
}

static void insertionSort(struct Item* begin, struct Item* end) {
  for (struct Item* i = begin + 1; i < end; i++) {
    struct Item x = *i;
    struct Item* j = i;
    for (; j > begin && j[-1].key > x.key; j--) *j = j[-1];
    *j = x;
  }
}

#define DIGIT(e, shift) (((e).key >> (shift)) & 0xFF)

/* Sort [begin, end), whose keys agree before byte place, through spare room:
 * a pass per byte from the last, carrying the items from side to side. */
static void sortThrough(struct Item* begin, struct Item* end, unsigned place, struct Item* spare) {
  size_t n = (size_t)(end - begin);
  uint32_t counts[KEY_PLACES][256];
  memset(counts, 0, sizeof counts);
  for (struct Item* e = begin; e != end; e++) {
    for (unsigned p = place; p < KEY_PLACES; p++) counts[p][DIGIT(*e, 8 * (3 - p))]++;
  }
  struct Item *from = begin, *to = spare;
  for (unsigned p = KEY_PLACES; p-- > place;) {
    unsigned shift = 8 * (3 - p);
    if (counts[p][DIGIT(*from, shift)] == n) continue; /* shared by all */
    uint32_t next[256];
    for (uint32_t d = 0, at = 0; d < 256; at += counts[p][d++]) next[d] = at;
    for (struct Item* e = from; e != from + n; e++) to[next[DIGIT(*e, shift)]++] = *e;
    struct Item* t = from;
    from = to, to = t;
  }
  if (from != begin) memcpy(begin, from, n * sizeof *begin);
}

/* Sort [begin, end), whose keys agree before byte place, by their keys: one
 * byte at a time in place until a group fits the spare room. */
static void sortByKeys(struct Item* begin, struct Item* end, unsigned place, struct Item* spare) {
  for (; place < KEY_PLACES; place++) {
    size_t n = (size_t)(end - begin);
    if (n < FEW_TO_SORT) return insertionSort(begin, end);
    if (n <= SORT_ROOM) return sortThrough(begin, end, place, spare);
    unsigned shift = 8 * (3 - place);
    size_t counts[256] = {0};
    for (struct Item* e = begin; e != end; e++) counts[DIGIT(*e, shift)]++;
    if (counts[DIGIT(*begin, shift)] == n) continue;
    size_t next[256], stop[256];
    for (size_t d = 0, at = 0; d < 256; d++) {
      next[d] = at;
      at += counts[d];
      stop[d] = at;
    }
    for (unsigned d = 0; d < 256; d++) {
      while (next[d] < stop[d]) {
        struct Item e = begin[next[d]];
        for (unsigned to = DIGIT(e, shift); to != d; to = DIGIT(e, shift)) {
          struct Item t = begin[next[to]];
          begin[next[to]++] = e;
          e = t;
        }
        begin[next[d]++] = e;
      }
    }
    for (size_t d = 0, at = 0; d < 256; at += counts[d++]) {
      if (counts[d] > 1) sortByKeys(begin + at, begin + at + counts[d], place + 1, spare);
    }
    return;
  }
}

/* Sort [begin, end), whose names agree in their first depth bytes; names
 * whose keys tie and go on are sorted again, a key further on. */
static void sortRange(struct Item* begin, struct Item* end, size_t depth, struct Item* spare) {
  for (struct Item* e = begin; e != end; e++) {
    if (end - e > PREFETCH_AHEAD) __builtin_prefetch(e[PREFETCH_AHEAD].name + depth);
    e->key = keyAt(e->name + depth);
  }
  sortByKeys(begin, end, 0, spare);
  for (struct Item* i = begin; i != end;) {
    struct Item* j = i + 1;
    while (j != end && j->key == i->key) j++;
    if (j - i > 1 && (i->key & 0xFF) != 0) sortRange(i, j, depth + 4, spare);
    i = j;
  }
}

/* Sort items [first, last) by their names' bytes, past the bytes they all
 * share. */
static void sortItems(size_t first, size_t last) {
  if (last - first < 2) return;
  struct Item *begin = items + first, *end = items + last;
  const char* base = begin->name;
  size_t common = strlen(base);
  for (struct Item* e = begin + 1; e != end && common > 0; e++) {
    size_t k = 0;
    while (k < common && e->name[k] == base[k]) k++;
    common = k;
  }
  static struct Item spare[SORT_ROOM];
  sortRange(begin, end, common, spare);
}

/* ---- Writing the command's lines ---- */

static char out[1 << 20];
static size_t outUsed;

static void flushOut(void) {
  for (size_t at = 0; at < outUsed;) {
    ssize_t n = write(1, out + at, outUsed - at);
    if (n <= 0) break;
    at += (size_t)n;
  }
  outUsed = 0;
}

static void put(const char* text, size_t length) {
  if (outUsed + length > sizeof out) flushOut();
  if (length > sizeof out) {
    ssize_t n = write(1, text, length);
    (void)n;
    return;
  }
  memcpy(out + outUsed, text, length);
  outUsed += length;
}

static void puts_(const char* text) { put(text, strlen(text)); }

static void putNumber(uint32_t v) {
  char digits[10];
  int k = 10;
  do digits[--k] = (char)('0' + v % 10);
  while (v /= 10);
  put(digits + k, (size_t)(10 - k));
}

static int isImage(int kind) { return kind >= JPG && kind <= WEBP; }

/* Write the job's line for a path and what its read told. */
static void writeLine(const char* path, const struct Fact* f) {
  if (job == IDENTIFY) {
    if (f->kind == UNREAD) return;
    puts_(path);
    puts_(" is ");
    puts_(words[f->kind]);
    put("\n", 1);
  } else if (job == LIST && isImage(f->kind)) {
    puts_(path);
    put("\n Size: ", 8);
    putNumber(f->width);
    put("x", 1);
    putNumber(f->height);
    put("\n    \n\n", 7);
  }
}

/* Write the lines in sorted order, each once its file is read. */
static void writeAll(void) {
  if (job != IDENTIFY && job != LIST) return;
  for (size_t k = 0; k < count; k++) {
    const struct Fact* f = &facts[items[k].index];
    while (!atomic_load_explicit(&f->done, memory_order_acquire)) sched_yield();
    writeLine(items[k].name, f);
  }
  flushOut();
}

/* ---- Reading while the folder is listed (own and ring) ---- */

/* Names a reader takes at a time: few enough that the readers stay close
 * behind the listing, enough that they rarely meet on the counter. */
enum { CHUNK = 16 };
/* Chains in flight per ring: cold, about 64 reads in flight over all
 * threads keep the disk busy; warm, depth hides the calls' latency. */
enum { DEPTH = 64 };

static int folder; /* the listed folder's descriptor */
static atomic_size_t nextName;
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

/* Read names as they are listed until there are no more. */
static void readListed(void) {
  static __thread struct Walk w;
  struct Claim c = {0, 0};
  size_t i;
  for (;;) {
    int got = take(&c, &i);
    if (got == NO_MORE) return;
    if (got == NOT_YET) {
      waitForListing(&c);
      continue;
    }
    readFile(folder, names[i], &w, &facts[i]);
  }
}

static void* ownReader(void* unused) {
  (void)unused;
  if (unshare(CLONE_FILES) != 0) { /* else this would be the shared-table floor */
    perror("floor: unshare");
    exit(1);
  }
  readListed();
  return NULL;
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

/* A chain's slot: its direct descriptor's number, its buffer, the name's
 * index and whether its open failed. Each
 * completion names its slot and its kind. */
struct Slot {
  int failed;
  size_t index;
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
  unsigned size = kind == FIRST_READ ? (unsigned)firstRead() : BLOCK;
  io_uring_prep_read(sqe, s, slot->w.buf + (kind == FIRST_READ ? 0 : slot->w.have), size, offset);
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
      slot->index = i;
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
      struct Fact* fact = &facts[slot->index];
      uint64_t offset;
      switch (kind) {
        case OPEN:
          if (res == -EINVAL) noRing("opening into a direct descriptor", EINVAL);
          slot->failed = res < 0;
          break;
        case FIRST_READ:
          if (slot->failed) res = -1;
          noteHead(fact, slot->w.buf, res);
          /* Without the walk the close follows in the chain. With it, an
           * open that failed cancelled the read and ends the chain here. */
          if (!walk || slot->failed) {
            slot->w.width = slot->w.height = 0;
            settle(fact, &slot->w);
            if (walk) {
              freeSlots[nfree++] = s;
              inflight--;
            }
          } else if (walkStarts(&slot->w, res) && walkOn(&slot->w, &offset)) {
            prepRead(&ring, slot, s, offset, LATER_READ, 0);
          } else {
            settle(fact, &slot->w);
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
          settle(fact, &slot->w);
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

/* List the folder while the readers read, sort the names as the tool sorts
 * them, read what is left with the readers and write the lines. */
static int listWhileReading(void* (*reader)(void*), int threads) {
  folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t* pool = malloc((size_t)threads * sizeof *pool);
  for (int t = 0; t < threads; t++) pthread_create(&pool[t], &attr, reader, NULL);
  size_t n = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, folder, arena + arenaUsed, PIECE);
    if (got < 0) return 1;
    if (got == 0) break;
    for (long at = 0; at < got;) {
      struct Dirent* d = (void*)(arena + arenaUsed + at);
      at += d->reclen;
      if (d->type != DT_REG && d->type != DT_UNKNOWN) continue;
      names[n] = d->name;
      items[n] = (struct Item){d->name, (uint32_t)n, 0};
      n++;
    }
    arenaUsed += (size_t)got;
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
  sortItems(0, count);
  readListed();
  writeAll();
  for (int t = 0; t < threads; t++) pthread_join(pool[t], NULL);
  return 0;
}

/* ---- Listing first, then reading (block and move) ---- */

/* Add the entries of the folder at (folder names, "" for the current one)
 * to names, sorted, each as folder/name unless folder is ""; only folders
 * where folders is set, only regular files where regular is. Returns 0 when
 * the folder cannot be listed. */
static int listInto(int at, const char* folderName, int regular, int folders) {
  static char piece[PIECE];
  size_t first = count, prefix = strlen(folderName);
  int fd = openat(at, *folderName ? folderName : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, piece, sizeof piece);
    if (got <= 0) break;
    for (long k = 0; k < got;) {
      struct Dirent* d = (void*)(piece + k);
      k += d->reclen;
      if (d->name[0] == '.' && (!d->name[1] || (d->name[1] == '.' && !d->name[2]))) continue;
      if (regular && d->type != DT_REG && d->type != DT_UNKNOWN) continue;
      if (folders && d->type != DT_DIR && d->type != DT_UNKNOWN) continue;
      size_t length = strlen(d->name);
      char* path = arena + arenaUsed;
      if (prefix) {
        memcpy(path, folderName, prefix);
        path[prefix] = '/';
        memcpy(path + prefix + 1, d->name, length + 1);
        arenaUsed += prefix + 1 + length + 1;
      } else {
        memcpy(path, d->name, length + 1);
        arenaUsed += length + 1;
      }
      names[count] = path;
      items[count] = (struct Item){path, (uint32_t)count, 0};
      count++;
    }
  }
  close(fd);
  sortItems(first, count);
  return 1;
}

/* List the current folder, or with down the folders it holds, as a pattern
 * '*' or '*\/\*' is taken. */
static void listSorted(int down, int regular) {
  if (!down) {
    listInto(AT_FDCWD, "", regular, 0);
    return;
  }
  listInto(AT_FDCWD, "", 0, 1);
  size_t folderCount = count;
  const char** folders = malloc((folderCount ? folderCount : 1) * sizeof *folders);
  for (size_t f = 0; f < folderCount; f++) folders[f] = items[f].name;
  count = 0;
  for (size_t f = 0; f < folderCount; f++) listInto(AT_FDCWD, folders[f], regular, 0);
  free(folders);
}

static atomic_size_t nextSorted;

static void* readSorted(void* unused) {
  (void)unused;
  static __thread struct Walk w;
  for (;;) {
    size_t k = atomic_fetch_add(&nextSorted, 1);
    if (k >= count) return NULL;
    readFile(AT_FDCWD, items[k].name, &w, &facts[items[k].index]);
  }
}

static int blocks(int threads, int down) {
  listSorted(down, 0);
  if (threads <= 1) {
    readSorted(NULL);
  } else {
    pthread_t* pool = malloc((size_t)threads * sizeof *pool);
    for (int t = 0; t < threads; t++) pthread_create(&pool[t], NULL, readSorted, NULL);
    for (int t = 0; t < threads; t++) pthread_join(pool[t], NULL);
  }
  writeAll();
  return 0;
}

/* The lines of a rename or move go out before it, as the tool's record of
 * it does, unless batched. */
static int batched;

static void record(void) {
  if (!batched) flushOut();
}

static int renameNoReplace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

/* Whether the path's first element is the folder. */
static int liesIn(const char* path, const char* folderName) {
  size_t n = strlen(folderName);
  return !strncmp(path, folderName, n) && path[n] == '/';
}

static int moves(int split, int down) {
  static struct Walk w;
  static char to[8192];
  if (split) {
    mkdir("portrait", 0777);
    mkdir("landscape", 0777);
    puts_("Splitting on Orientation\n");
  }
  job = split ? LIST : IDENTIFY;
  walk = split;
  listSorted(down, 1);
  for (size_t k = 0; k < count; k++) {
    const char* path = items[k].name;
    struct Fact* f = &facts[items[k].index];
    readFile(AT_FDCWD, path, &w, f);
    if (!isImage(f->kind)) continue;
    if (split) {
      /* Portrait where the width over the height, to two places, is below
       * one, and where neither side is known, as the tool takes them. */
      uint64_t w = f->width, h = f->height;
      int portrait = (w == 0 && h == 0) || 200 * w < 199 * h;
      const char* target = portrait ? "portrait" : "landscape";
      if (liesIn(path, target)) continue;
      puts_("Moving ");
      puts_(path);
      puts_(" to ");
      puts_(target);
      put("\n", 1);
      record();
      snprintf(to, sizeof to, "%s/%s", target, path);
    } else {
      const char* dot = strrchr(path, '.');
      const char* slash = strrchr(path, '/');
      if (dot && (!slash || dot > slash) && !strcasecmp(dot + 1, words[f->kind])) continue;
      size_t stem = dot && (!slash || dot > slash) ? (size_t)(dot - path) : strlen(path);
      snprintf(to, sizeof to, "%.*s.%s", (int)stem, path, words[f->kind]);
      puts_(path);
      puts_(" should have a ");
      puts_(words[f->kind]);
      puts_(" extension\n");
      puts_(path);
      puts_(" renamed to ");
      puts_(to);
      put("\n", 1);
      record();
    }
    renameNoReplace(path, to);
  }
  flushOut();
  return 0;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  int block = !strcmp(mode, "block"), own = !strcmp(mode, "own"), ring = !strcmp(mode, "ring");
  makeRoom();
  if (!strcmp(mode, "move")) {
    int split = argc > 2 && !strcmp(argv[2], "split"), down = 0;
    for (int a = 3; a < argc; a++) {
      down |= !strcmp(argv[a], "down");
      batched |= !strcmp(argv[a], "batch");
    }
    return moves(split, down);
  }
  int threads = (block || own || ring) && argc > 2 ? atoi(argv[2]) : 1;
  if (threads < 1) threads = 1;
  int down = 0;
  for (int a = 3; a < argc; a++) {
    if (!strcmp(argv[a], "identify")) job = IDENTIFY;
    if (!strcmp(argv[a], "list")) job = LIST;
    if (!strcmp(argv[a], "walk")) job = WALK;
    down |= !strcmp(argv[a], "down");
  }
  walk = job == LIST || job == WALK;
  if (own || ring) return listWhileReading(own ? ownReader : ringReader, threads);
  if (block) return blocks(threads, down);
  int opens = argc > 1 ? atoi(argv[1]) : 2;
  listSorted(0, 0);
  unsigned char head[HEAD];
  for (size_t k = 0; k < count; k++) {
    for (int j = 0; j < opens; j++) {
      int fd = open(items[k].name, O_RDONLY);
      if (fd < 0) continue;
      if (read(fd, head, sizeof head) < 0) head[0] = 0;
      close(fd);
    }
  }
  return 0;
}
