// Keeps the calling thread on one processor while it lives, as a machine of
// one processor (or a process pinned to one) runs; programs started from the
// thread take its affinity. POSIX only.
#pragma once

#include <sched.h>

#include <cstddef>

namespace fixtures {

class PinnedToOneProcessor {
 public:
  // Pin to the first processor the thread may run on now; pinned() tells
  // whether the system let it.
  PinnedToOneProcessor() {
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  // Give the thread back every processor it had, however the test ends.
  ~PinnedToOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
  PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

  bool pinned() const { return pinned_; }
  // The processors the thread had before.
  const cpu_set_t& before() const { return before_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

}  // namespace fixtures
