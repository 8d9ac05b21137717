/*
 * Runs the tool as a user whom permission bits hold back. Any user but root goes straight to
 * box.run; root forks a child that becomes nobody and then starts the tool, with its output caught
 * in temporary files. permissionTestsUnavailable tries the same change of user first, so that a
 * test can skip instead of meeting the exceptions of runUnprivileged. openToEveryone has to come
 * before a test's own restrictions, as it overwrites the permissions.
 */
#include "unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Account {
  uid_t uid;
  gid_t gid;
};

bool nobody(Account& account) {
  const passwd* entry = getpwnam("nobody");
  if (!entry) return false;
  // Copied out, because getpwnam may reuse its storage on the next call.
  account = {entry->pw_uid, entry->pw_gid};
  return true;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  // The child wrote through the same open file, so the shared offset stands at the end of the
  // text.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::string permissionTestsUnavailable() {
  if (windowsTarget()) return "Wine does not carry POSIX permission bits through";
  if (geteuid() != 0) return {};
  Account account{};
  if (!nobody(account)) return "running as root and there is no user nobody";
  // The binary and the temporary folder must be reachable once root is gone.
  const std::string temp = fs::temp_directory_path().string();
  // Giving up root cannot be undone, so a child tries it and the test process stays root.
  pid_t pid = fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    // The groups go first, since setuid takes away the right to change them.
    bool ok = setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0 &&
              access(binaryPath().c_str(), X_OK) == 0 && access(temp.c_str(), W_OK | X_OK) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "running as root, and the user nobody cannot reach " + binaryPath() + " or " + temp;
  }
  return {};
}

void openToEveryone(const Sandbox& box) {
  fs::permissions(box.dir(), fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(box.dir())) {
    // Setting permissions would follow the link and change its target, which may lie outside the
    // sandbox.
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  }
}

Result runUnprivileged(const Sandbox& box, const std::vector<std::string>& args,
                       const std::string& cwd) {
  if (geteuid() != 0) return box.run(args, cwd);
  Account account{};
  if (!nobody(account)) throw std::runtime_error("no user nobody");

  std::vector<std::string> words = launchWords(binaryPath());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which must not change until execv.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string where = (box.dir() / cwd).string();

  // Files opened before the child gives up root stay writable for it.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!out || !err) throw std::runtime_error("tmpfile failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    // The child leads a process group of its own, so that kill(-pid) below also reaches what it
    // started.
    if (null < 0 || setpgid(0, 0) != 0 || dup2(null, 0) < 0 || dup2(fileno(out), 1) < 0 ||
        dup2(fileno(err), 2) < 0 || setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 ||
        setuid(account.uid) != 0 || chdir(where.c_str()) != 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // As in Sandbox::run, a run that hangs is killed with its group and fails.
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::string line;
      for (const auto& word : args) line += word + " ";
      ADD_FAILURE() << "killed after 60 s: " << line;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Result result;
  result.out = readAll(fileno(out));
  result.err = readAll(fileno(err));
  // A run ended by a signal gives 128 plus its number, such as 137 for SIGKILL.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fclose(out);
  std::fclose(err);
  // These are the child's own marks for a failed set-up and a failed execv; a tool that exits with
  // either is taken for that.
  if (result.status == 126 || result.status == 127) {
    throw std::runtime_error("cannot run " + binaryPath() + " as nobody");
  }
  return result;
}

}  // namespace e2e
