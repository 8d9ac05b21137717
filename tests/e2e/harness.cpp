#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/words.h"

extern char** environ;

namespace e2e {
namespace {

std::string binary;
std::string oneThreadBinary;
std::string wrapper;
std::string emulator;

}  // namespace

bool windowsTarget() { return !wrapper.empty(); }
bool emulated() { return !emulator.empty(); }
std::string addressSpaceLimitUnavailable() {
  if (windowsTarget()) return "Wine needs more address space than the limit";
  if (emulated()) return "the emulator's own buffers count against the limit";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "the sanitizers reserve more address space than the limit";
#else
  return {};
#endif
}
std::string appName() { return windowsTarget() ? "picsift.exe" : "picsift"; }
const std::string& binaryPath() { return binary; }
std::string undoBinaryPath() {
  return (std::filesystem::path(binary).parent_path() /
          (windowsTarget() ? "picsift-undo.exe" : "picsift-undo"))
      .string();
}
std::vector<std::string> launchWords(const std::string& program) {
  std::vector<std::string> words;
  if (!wrapper.empty()) words.push_back(wrapper);
  if (!emulator.empty()) words.push_back(emulator);
  words.push_back(program);
  return words;
}

bool isFailureLine(const std::string& text, const std::string& prefix,
                   const std::string& posixReason, const std::string& end) {
  if (!windowsTarget()) return text == prefix + posixReason + end;
  return text.size() > prefix.size() + end.size() && text.starts_with(prefix) &&
         text.ends_with(end);
}
const std::string& oneThreadBinaryPath() { return oneThreadBinary; }

Sandbox::Sandbox() {
  std::string templ = (std::filesystem::temp_directory_path() / "picsift-e2e-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // Restore permissions that a test took away, so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir_, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(dir_, ec);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  auto path = dir_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

void Sandbox::mkdir(const std::string& name) const {
  std::filesystem::create_directories(dir_ / name);
}

bool Sandbox::exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(dir_ / name, ec));
}

std::string Sandbox::read(const std::string& name) const {
  std::ifstream f(dir_ / name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Sandbox::tree(const std::string& folder) const {
  std::vector<std::string> names;
  auto root = dir_ / folder;
  for (auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    auto rel = std::filesystem::relative(entry.path(), root).generic_string();
    names.push_back(entry.is_directory() ? rel + "/" : rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result Sandbox::run(const std::vector<std::string>& args, const std::string& cwd) const {
  RunOptions options;
  options.cwd = cwd;
  return run(args, options);
}

std::string localeFolder(const std::string& language) {
  namespace fs = std::filesystem;
  // Removed when the test process ends.
  static const struct Folder {
    fs::path path = fs::temp_directory_path() / ("picsift-locales-" + std::to_string(getpid()));
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const fs::path made = folder.path / (language + ".UTF-8");
  if (fs::exists(made / "LC_CTYPE")) return folder.path.string();
  fs::create_directories(folder.path);
  // localedef says more than it fails: only the locale it leaves counts.
  const std::string command =
      "localedef -i " + language + " -f UTF-8 '" + made.string() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());
  return fs::exists(made / "LC_CTYPE") ? folder.path.string() : std::string();
}

Result Sandbox::run(const std::vector<std::string>& args, const RunOptions& options) const {
  std::vector<std::string> words;
  if (options.addressSpace != 0 || options.openFiles != 0) {
    words = {"prlimit"};
    if (options.addressSpace != 0) words.push_back("--as=" + std::to_string(options.addressSpace));
    if (options.openFiles != 0) words.push_back("--nofile=" + std::to_string(options.openFiles));
    words.push_back("--");
  }
  const auto launch = launchWords(options.program.empty() ? binary : options.program);
  words.insert(words.end(), launch.begin(), launch.end());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  int terminal = -1;  // the master side of the console, with options.console
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.console) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    // Opened in a session of its own, the terminal becomes the run's
    // controlling terminal, as a console window would be.
    posix_spawn_file_actions_addopen(&actions, 0, ptsname(terminal), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclose(&actions, terminal);
  } else {
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_addopen(
        &actions, 0, options.inputFrom.empty() ? "/dev/null" : options.inputFrom.c_str(), O_RDONLY,
        0);
    posix_spawn_file_actions_adddup2(&actions, options.outFd >= 0 ? options.outFd : outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, options.oneStream ? outPipe[1] : errPipe[1], 2);
    if (!options.errorTo.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, options.errorTo.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
  }
  std::string where = (dir_ / options.cwd).string();
  posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
  // A group of its own, so that a run that hangs can be killed with all it
  // started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The tests ignore SIGPIPE for their own writers; the tool gets the
  // disposition a shell gives.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A new session is a new group too.
  posix_spawnattr_setflags(
      &attributes,
      POSIX_SPAWN_SETSIGDEF | (options.console ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP));
  posix_spawnattr_setpgroup(&attributes, 0);

  // Wine converts the command line and file names with the locale's
  // character set, which must be UTF-8 for the bytes to arrive unchanged;
  // its debug channels would add lines to standard error unless asked for.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (!wrapper.empty() && (entry.starts_with("LC_ALL=") || entry.starts_with("WINEDEBUG="))) {
      continue;
    }
    env.emplace_back(entry);
  }
  if (!wrapper.empty()) {
    if (options.wineLanguage.empty()) {
      env.emplace_back("LC_ALL=C.UTF-8");
    } else {
      env.emplace_back("LC_ALL=" + options.wineLanguage + ".UTF-8");
      env.emplace_back("LOCPATH=" + localeFolder(options.wineLanguage));
    }
    env.emplace_back("WINEDEBUG=" + options.wineDebug);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!options.console) {
    close(outPipe[1]);
    close(errPipe[1]);
  }
  if (rc != 0) throw std::runtime_error("cannot start " + words[0]);

  Result result;
  // A console carries both streams; its end shows as a read error once the
  // run has closed it.
  pollfd fds[2] = {{options.console ? terminal : outPipe[0], POLLIN, 0},
                   {options.console ? -1 : errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = options.console ? 1 : 2;
  char buffer[65536];
  const int timeout = options.timeoutSeconds * (wrapper.empty() && emulator.empty() ? 1 : 3);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool killed = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int ready = left.count() > 0 ? poll(fds, 2, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      // Whatever it started may hold the pipes open, so the whole group goes.
      kill(-pid, SIGKILL);
      killed = true;
      for (pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (!killed && options.outFd >= 0) {
    // The output goes elsewhere, so the end of its pipes says nothing about
    // the end of the run; wait for that within the same time.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid, SIGKILL);
        killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!killed) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
  }
  waitpid(pid, &status, 0);
  if (killed) {
    std::string line;
    for (const auto& word : args) line += word + " ";
    ADD_FAILURE() << "killed after " << timeout << " s: " << line;
    result.status = -1;
    return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void expectRun(const Sandbox& box, const std::vector<std::string>& args, const std::string& out,
               const std::string& err, int status) {
  SCOPED_TRACE(fixtures::bracketed(args));
  Result r = box.run(args);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests feed pipes whose readers may go away; a write then fails instead
  // of ending the test run.
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--binary=", 0) == 0) e2e::binary = a.substr(9);
    if (a.rfind("--onethread=", 0) == 0) e2e::oneThreadBinary = a.substr(12);
    if (a.rfind("--wrapper=", 0) == 0) e2e::wrapper = a.substr(10);
    if (a.rfind("--emulator=", 0) == 0) e2e::emulator = a.substr(11);
  }
  if (e2e::binary.empty()) {
    std::fprintf(stderr,
                 "usage: e2e_tests --binary=PATH [--onethread=PATH] [--wrapper=wine | "
                 "--emulator=PATH]\n");
    // Test discovery lists the tests without running them.
    return RUN_ALL_TESTS();
  }
  e2e::binary = std::filesystem::absolute(e2e::binary).string();
  if (!e2e::wrapper.empty()) {
    // Wine runs start without address randomization, as every Wine test
    // does (cmake/Windows.cmake says why); the runs inherit it.
    int current = personality(0xffffffff);
    if (current != -1) personality(static_cast<unsigned long>(current) | ADDR_NO_RANDOMIZE);
  }
  if (!e2e::oneThreadBinary.empty()) {
    e2e::oneThreadBinary = std::filesystem::absolute(e2e::oneThreadBinary).string();
  }
  return RUN_ALL_TESTS();
}
