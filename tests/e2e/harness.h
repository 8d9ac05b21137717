// The end-to-end harness: runs the built binary (natively, the Windows build
// under Wine, or a build for another processor under an emulator) in a fresh
// temporary folder and captures its output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/images.h"

namespace e2e {

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

// How a run gets its streams and its limits.
struct RunOptions {
  std::string cwd = ".";
  // Another build of the tool to run, when not empty.
  std::string program{};
  // Standard error goes into out too, through the same pipe, so that the
  // order of the lines of both streams shows.
  bool oneStream = false;
  // When not -1, standard output goes to this descriptor and out stays
  // empty; the test reads or closes the other end.
  int outFd = -1;
  // Standard input, output and error are one pseudo-terminal, the run's
  // controlling terminal, whose output lands in out.
  bool console = false;
  // A limit of the address space in bytes, 0 for none (for native runs).
  std::uint64_t addressSpace = 0;
  // A limit of the open files (descriptors), 0 for none (for native runs).
  unsigned openFiles = 0;
  // When not empty, standard error goes to this file (such as /dev/full)
  // and err stays empty.
  std::string errorTo{};
  // When not empty, standard input comes from this file; otherwise from
  // /dev/null.
  std::string inputFrom{};
  // The run is killed, and the test fails naming its words, after this long
  // (three times as long under Wine, whose every call costs far more, or
  // under an emulator).
  int timeoutSeconds = 60;
  // Wine's debug channels (WINEDEBUG) for a run under Wine; what they say
  // lands in err.
  std::string wineDebug = "-all";
  // The language of the locale a run under Wine gets (such as "ru_RU"),
  // always with UTF-8 for names: Windows' ANSI code page follows the
  // language (en_US 1252, ru_RU 1251, ja_JP 932). Empty for the C locale.
  // See localeFolder.
  std::string wineLanguage{};
};

// Return a folder that holds the UTF-8 locale of language (made there by
// localedef on first use, as a machine may have none installed), or an
// empty text when it cannot be made.
std::string localeFolder(const std::string& language);

// True when the binary under test is the Windows build.
bool windowsTarget();
// True when the binary under test runs under an emulator (qemu-user).
bool emulated();
// Why runs under a limit of the address space cannot be tested here (Wine
// and the sanitizers reserve far more than any limit that tells, and so do
// the emulator's own buffers), or empty.
std::string addressSpaceLimitUnavailable();
// The application name the tool sees: "picsift", or "picsift.exe" under Wine.
std::string appName();
// The path of the binary under test.
const std::string& binaryPath();
// The path of the undo program built beside it.
std::string undoBinaryPath();
// The words that start program (a build of the tool): the program alone, or
// Wine or the emulator before it.
std::vector<std::string> launchWords(const std::string& program);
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
  // Run it as above, with the streams and limits of the options.
  Result run(const std::vector<std::string>& args, const RunOptions& options) const;

 private:
  std::filesystem::path dir_;
};

// Runs the tool with the words in the sandbox and expects out on standard
// output, err on standard error and the status; a failure names the words.
void expectRun(const Sandbox& box, const std::vector<std::string>& args, const std::string& out,
               const std::string& err = "", int status = 0);

// Returns the line that list -c -s prints for an image of the size.
inline std::string compactSize(const std::string& name, const std::string& size) {
  return name + " Size: " + size + "    \n";
}

// Return whether text is the failure line prefix + reason + end, the reason
// being posixReason natively; Windows words its reasons itself, so there any
// non-empty reason passes.
bool isFailureLine(const std::string& text, const std::string& prefix,
                   const std::string& posixReason, const std::string& end = "\n");

// Image fixtures as bytes, built from their header layouts.
using fixtures::bmp;
using fixtures::gif;
using fixtures::jpeg;
using fixtures::png;

}  // namespace e2e
