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

// Return whether the user account can run program and make files in the
// temporary folder, tried in a child that gives up root.
bool reaches(const Account& account, const std::string& program) {
  const std::string temp = fs::temp_directory_path().string();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool ok = setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0 &&
              access(program.c_str(), X_OK) == 0 && access(temp.c_str(), W_OK | X_OK) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The binary under test where the account reaches it: in place, or, when it
// lies where only root may go (a checkout under /root), a copy in a folder
// of the temporary folder that everyone may read, removed when the tests
// end. Empty when neither serves.
const std::string& reachableBinary(const Account& account) {
  static const struct Copy {
    std::string path;
    fs::path folder;
    explicit Copy(const Account& who) {
      if (reaches(who, binaryPath())) {
        path = binaryPath();
        return;
      }
      std::string templ = (fs::temp_directory_path() / "picsift-nobody-XXXXXX").string();
      if (!mkdtemp(templ.data())) return;
      folder = templ;
      std::error_code ec;
      const fs::path copy = folder / fs::path(binaryPath()).filename();
      fs::permissions(folder,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
                      ec);
      fs::copy_file(binaryPath(), copy, ec);
      if (!ec && reaches(who, copy.string())) path = copy.string();
    }
    ~Copy() {
      std::error_code ignored;
      if (!folder.empty()) fs::remove_all(folder, ignored);
    }
  } copy(account);
  return copy.path;
}

}  // namespace

std::string permissionTestsUnavailable() {
  if (windowsTarget()) return "Wine does not carry POSIX permission bits through";
  if (geteuid() != 0) return {};
  Account account{};
  if (!nobody(account)) return "running as root and there is no user nobody";
  // The binary (or a copy of it) and the temporary folder must be reachable
  // once root is gone.
  if (reachableBinary(account).empty()) {
    return "running as root, and the user nobody cannot reach a copy of " + binaryPath() +
           " or the folder " + fs::temp_directory_path().string();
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

  const std::string& program = reachableBinary(account);
  if (program.empty()) throw std::runtime_error("the user nobody cannot reach " + binaryPath());
  std::vector<std::string> words = launchWords(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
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
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fclose(out);
  std::fclose(err);
  if (result.status == 126 || result.status == 127) {
    throw std::runtime_error("cannot run " + program + " as nobody");
  }
  return result;
}

}  // namespace e2e
