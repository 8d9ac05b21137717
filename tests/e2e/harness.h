// The end-to-end harness: runs the built binary (natively, or the Windows
// build under Wine) in a fresh temporary folder and captures its output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

// True when the binary under test is the Windows build.
bool windowsTarget();
// The application name the tool sees: "picsift", or "picsift.exe" under Wine.
std::string appName();
// The path of the binary under test.
const std::string& binaryPath();
// The path of the same tool built to read every file on its main thread, or
// an empty text when the test run was given none.
const std::string& oneThreadBinaryPath();

// A fresh temporary folder, removed with its contents at the end of the test.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // Write a file (folders on the way are made); relative to the sandbox.
  void write(const std::string& name, const std::string& bytes) const;
  void mkdir(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  // The names in a folder of the sandbox, sorted, with "/" after folders;
  // recursive, as paths relative to that folder.
  std::vector<std::string> tree(const std::string& folder = ".") const;

  // Run the tool with the words in the sandbox (or its sub-folder cwd).
  Result run(const std::vector<std::string>& args, const std::string& cwd = ".") const;
  // The same with another build of the tool.
  Result runProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& cwd = ".") const;

 private:
  std::filesystem::path dir_;
};

// Runs the tool with the words in the sandbox and expects `out` on standard
// output, nothing on standard error and status 0; a failure names the words.
void expectSuccess(const Sandbox& box, const std::vector<std::string>& args,
                   const std::string& out);

// Image fixtures as bytes, built from their header layouts.
std::string png(std::uint32_t width, std::uint32_t height);
// A JPEG whose frame header (marker 0xFFC0 + sof) follows an APP1 block of
// exifBytes bytes (none when 0).
std::string jpeg(std::uint16_t width, std::uint16_t height, int sof = 0,
                 std::size_t exifBytes = 0);
std::string gif(std::uint16_t width, std::uint16_t height, char version = '9');
std::string bmp(std::int32_t width, std::int32_t height);

}  // namespace e2e
