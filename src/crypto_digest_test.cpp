/*
 * Checks digestStream against known digests and against a reader that fails midway. Input comes
 * from in-memory readers instead of files, so a test sets the chunk sizes and the moment of
 * failure itself. The raw digest bytes are turned into hex before they are compared with the
 * expected text.
 */
#include "crypto_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace digest = picsift::digest;
namespace platform = picsift::platform;

namespace {

std::string hex(const std::string& raw) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

// A reader over the text that hands out at most step bytes per call, so that
// chunk boundaries fall inside the digest's blocks.
digest::ChunkReader readerOf(const std::string& text, std::size_t step) {
  // The position lives behind a shared pointer because ChunkReader is a copyable std::function:
  // copies of the reader go on from one position, and the lambda can advance it without being
  // mutable.
  auto at = std::make_shared<std::size_t>(0);
  return [text, step, at](unsigned char* buffer, std::size_t size) {
    // "abc" with step 2 gives 2 bytes, then 1, then 0, which digestStream takes as the end. A step
    // above the caller's buffer size is cut down to that size.
    std::size_t count = std::min({size, step, text.size() - *at});
    std::copy_n(text.data() + *at, count, buffer);
    *at += count;
    return platform::Result<std::size_t>{count, platform::Error{}};
  };
}

struct Vector {
  const char* name;
  digest::Algorithm algorithm;
  std::string input;
  // Must be above 0 even for empty input: a step of 0 would look like the end of the text at once.
  std::size_t step;
  const char* expected;
};

// The step need not divide the input: a million bytes in steps of 777 make 1287 full chunks and a
// last one of a single byte.
TEST(Digest, KnownVectorsInAnyChunking) {
  const std::string million(1000000, 'a');
  const std::vector<Vector> rows = {
      {"sha256 empty", digest::Algorithm::sha256, "", 1,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sha256 abc bytewise", digest::Algorithm::sha256, "abc", 1,
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256 million", digest::Algorithm::sha256, million, 100003,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"sha512 empty", digest::Algorithm::sha512, "", 1,
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {"sha512 abc", digest::Algorithm::sha512, "abc", 2,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {"sha512 million", digest::Algorithm::sha512, million, 1 << 20,
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
       "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
      {"md5 empty", digest::Algorithm::md5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5 abc", digest::Algorithm::md5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
      {"md5 million", digest::Algorithm::md5, million, 777, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Vector& row : rows) {
    auto [raw, error] = digest::digestStream(row.algorithm, readerOf(row.input, row.step));
    EXPECT_FALSE(error) << row.name << ": " << error.message;
    EXPECT_EQ(hex(raw), row.expected) << row.name;
  }
}

TEST(Digest, StopsAtTheFirstReadError) {
  int calls = 0;
  auto failing = [&calls](unsigned char* buffer, std::size_t) {
    // The first call delivers a byte, so the error arrives when the digest has already taken in
    // data and a partial result could leak out.
    if (++calls == 1) {
      buffer[0] = 'x';
      return platform::Result<std::size_t>{1, platform::Error{}};
    }
    return platform::Result<std::size_t>{0, platform::Error::of("device failed")};
  };
  for (auto algorithm :
       {digest::Algorithm::sha256, digest::Algorithm::sha512, digest::Algorithm::md5}) {
    // The reader holds calls by reference; without the reset the second algorithm would fail on
    // its first read.
    calls = 0;
    auto [raw, error] = digest::digestStream(algorithm, failing);
    EXPECT_TRUE(raw.empty());
    EXPECT_TRUE(error);
    EXPECT_EQ(error.message, "device failed");
    // One good read and one failed: reading goes on after the first chunk and is not tried again
    // after the error.
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
