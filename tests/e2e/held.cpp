/*
 * Lets a test act on a run of the tool while it is under way. One helper stalls the run on a full
 * pipe, calls the test's change from a second thread, then drains the pipe; another overwrites a
 * file without moving its size or timestamps, which suits such a change. The last starts the tool
 * directly, polls the size of its output file and kills it.
 */
#include "held.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

Result heldRun(const Sandbox& box, const std::vector<std::string>& args, RunOptions options,
               const std::function<void()>& change) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int size = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  std::string got;
  std::thread reader([&] {
    // Full is as full as a write of a line or two lets it be.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The kernel may round the capacity up, so the value it returned counts: with 4096, waiting
    // ends at 3840 queued bytes. A run that prints less waits out the deadline.
    for (int queued = 0; queued < size - 256 && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (ioctl(ends[0], FIONREAD, &queued) != 0) break;
    }
    // Time for the readers to fill their window.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    change();
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  options.outFd = ends[1];
  Result r = box.run(args, options);
  ::close(ends[1]);
  // read returns 0 only once no write end is left, so joining before the close above would hang.
  reader.join();
  ::close(ends[0]);
  r.out = got;
  return r;
}

void rewriteInPlace(const std::filesystem::path& file, const std::string& bytes) {
  struct stat before;
  if (::stat(file.c_str(), &before) != 0) return;
  // Without O_TRUNC the length stays, provided bytes is no longer than the file.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot rewrite " << file;
  }
  ::close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

bool killedAfterItWrote(const std::vector<std::string>& args, const std::filesystem::path& folder,
                        const std::filesystem::path& out, long bytes,
                        std::chrono::milliseconds pause) {
  std::vector<std::string> words = launchWords(binaryPath());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in order: a relative out is opened before the folder change, so it names the same
  // file as the stat below.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string where = folder.string();
  posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (struct stat st{}; std::chrono::steady_clock::now() < deadline;) {
    if (::stat(out.c_str(), &st) == 0 && st.st_size > bytes) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(pause);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An unreaped child keeps its pid, so the kill cannot hit another process; a run that had
  // already exited gives false.
  return WIFSIGNALED(status);
}

}  // namespace e2e
