/*
 * Checks hashFile against real files. The fixture gives each test a temporary folder holding a
 * three-byte file, and removes it afterwards. One test runs algorithm names, including ones that
 * fall back to SHA-256, against the known digests of those bytes; the other expects an empty text
 * and an error when the path cannot be opened or read.
 */
#include "crypto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace picsift {
namespace {

namespace fs = std::filesystem;

class HashFile : public testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count goes into the folder's name to keep one test's files apart from
    // another's.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("picsift-crypto-" + std::to_string(stamp));
    fs::create_directories(dir_);
    // The unnamed stream ends with this statement, which flushes and closes the file before a test
    // reads it.
    std::ofstream(dir_ / "abc", std::ios::binary) << "abc";
  }
  void TearDown() override {
    // With an error_code, a failed removal is not thrown out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
};

TEST_F(HashFile, ChoosesTheAlgorithmByName) {
  const std::string sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string sha512 =
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
      "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
  const std::string md5 = "900150983cd24fb0d6963f7d28e17f72";
  struct Row {
    std::string algorithm;
    std::string digest;
  };
  const std::vector<Row> rows = {
      {"512", sha512}, {"sha512", sha512}, {"md5", md5},
      {"256", sha256}, {"", sha256},       {"SHA512", sha256},  // names match with case
      {"MD5", sha256}, {"sha1", sha256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.algorithm);
    auto [digest, error] = hashFile((dir_ / "abc").string(), row.algorithm);
    EXPECT_FALSE(error) << error.message;
    EXPECT_EQ(digest, row.digest);
  }
}

TEST_F(HashFile, AFileThatCannotBeReadGivesNoDigest) {
  // One cannot be opened, the other opens and cannot be read.
  for (const fs::path& path : {dir_ / "missing", dir_}) {
    SCOPED_TRACE(path.string());
    auto [digest, error] = hashFile(path.string(), "sha256");
    EXPECT_EQ(digest, "");
    EXPECT_TRUE(error);
    EXPECT_NE(error.message, "");
  }
}

}  // namespace
}  // namespace picsift
