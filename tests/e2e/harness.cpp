#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace e2e {
namespace {

std::string binary;
std::string oneThreadBinary;
std::string wrapper;

void put16be(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void put32be(std::string& s, std::uint32_t v) {
  put16be(s, v >> 16);
  put16be(s, v & 0xFFFF);
}
void put16le(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32le(std::string& s, std::uint32_t v) {
  put16le(s, v & 0xFFFF);
  put16le(s, v >> 16);
}

}  // namespace

bool windowsTarget() { return !wrapper.empty(); }
std::string appName() { return windowsTarget() ? "picsift.exe" : "picsift"; }
const std::string& binaryPath() { return binary; }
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
  return runProgram(binary, args, cwd);
}

Result Sandbox::runProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) const {
  std::vector<std::string> words;
  if (!wrapper.empty()) words.push_back(wrapper);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  std::string where = (dir_ / cwd).string();
  posix_spawn_file_actions_addchdir_np(&actions, where.c_str());

  // Wine converts the command line and file names with the locale's
  // character set, which must be UTF-8 for the bytes to arrive unchanged;
  // its debug channels would add lines to standard error.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (!wrapper.empty() && (entry.starts_with("LC_ALL=") || entry.starts_with("WINEDEBUG="))) {
      continue;
    }
    env.emplace_back(entry);
  }
  if (!wrapper.empty()) {
    env.emplace_back("LC_ALL=C.UTF-8");
    env.emplace_back("WINEDEBUG=-all");
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + words[0]);

  Result result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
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
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void expectSuccess(const Sandbox& box, const std::vector<std::string>& args,
                   const std::string& out) {
  std::string line;
  for (const auto& word : args) line += word + " ";
  SCOPED_TRACE(line);
  Result r = box.run(args);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

std::string png(std::uint32_t width, std::uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  put32be(s, 13);
  s += "IHDR";
  put32be(s, width);
  put32be(s, height);
  s += std::string("\x08\x02\x00\x00\x00", 5);
  put32be(s, 0);  // CRC: readers of the size need not check it
  put32be(s, 0);
  s += "IEND";
  put32be(s, 0xAE426082);
  return s;
}

std::string jpeg(std::uint16_t width, std::uint16_t height, int sof, std::size_t exifBytes) {
  std::string s("\xFF\xD8", 2);
  // APP0 (JFIF)
  s += std::string("\xFF\xE0", 2);
  put16be(s, 16);
  s += std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14);
  if (exifBytes > 0) {
    s += std::string("\xFF\xE1", 2);
    put16be(s, static_cast<unsigned>(exifBytes + 2));
    std::string body = std::string("Exif\0\0", 6);
    body.resize(exifBytes, 'x');
    s += body;
  }
  s += '\xFF';
  s += static_cast<char>(0xC0 + sof);
  put16be(s, 17);
  s += '\x08';
  put16be(s, height);
  put16be(s, width);
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  s += std::string("\xFF\xD9", 2);
  return s;
}

std::string gif(std::uint16_t width, std::uint16_t height, char version) {
  std::string s = std::string("GIF8") + version + "a";
  put16le(s, width);
  put16le(s, height);
  s += std::string("\x00\x00\x00", 3);
  s += ';';
  return s;
}

std::string bmp(std::int32_t width, std::int32_t height) {
  std::string s = "BM";
  put32le(s, 54);
  put32le(s, 0);
  put32le(s, 54);
  put32le(s, 40);
  put32le(s, static_cast<std::uint32_t>(width));
  put32le(s, static_cast<std::uint32_t>(height));
  put16le(s, 1);
  put16le(s, 24);
  s.resize(54, '\0');
  return s;
}

}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--binary=", 0) == 0) e2e::binary = a.substr(9);
    if (a.rfind("--onethread=", 0) == 0) e2e::oneThreadBinary = a.substr(12);
    if (a.rfind("--wrapper=", 0) == 0) e2e::wrapper = a.substr(10);
  }
  if (e2e::binary.empty()) {
    std::fprintf(stderr, "usage: e2e_tests --binary=PATH [--onethread=PATH] [--wrapper=wine]\n");
    // Test discovery lists the tests without running them.
    return RUN_ALL_TESTS();
  }
  e2e::binary = std::filesystem::absolute(e2e::binary).string();
  if (!e2e::oneThreadBinary.empty()) {
    e2e::oneThreadBinary = std::filesystem::absolute(e2e::oneThreadBinary).string();
  }
  return RUN_ALL_TESTS();
}
