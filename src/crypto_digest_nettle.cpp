// Digests through Nettle: fast to load, with the processor's SHA extensions.
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <array>

#include "crypto_digest.h"

namespace picsift::digest {
namespace {

// One loop serves all three digests. Context stands first because it cannot be deduced from the
// arguments: callers name it and the rest follows. size is the digest's length in bytes.
template <typename Context, typename Init, typename Update, typename Finish>
platform::Result<std::string> run(std::size_t size, Init init, Update update, Finish finish,
                                  const ChunkReader& next) {
  Context context;
  init(&context);
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    auto [count, error] = next(buffer.data(), buffer.size());
    if (error) return {std::string(), error};
    if (count == 0) break;
    // A short chunk leaves older bytes behind it in the buffer, so only the first count are
    // hashed.
    update(&context, count, buffer.data());
  }
  std::string out(size, '\0');
  finish(&context, size, reinterpret_cast<unsigned char*>(out.data()));
  return {out, platform::Error{}};
}

}  // namespace

platform::Result<std::string> digestStream(Algorithm algorithm, const ChunkReader& next) {
  switch (algorithm) {
    case Algorithm::sha512:
      return run<sha512_ctx>(SHA512_DIGEST_SIZE, sha512_init, sha512_update, sha512_digest, next);
    case Algorithm::md5:
      return run<md5_ctx>(MD5_DIGEST_SIZE, md5_init, md5_update, md5_digest, next);
    case Algorithm::sha256:
      // Leaves the switch for the SHA-256 return below, so the function ends in a return whatever
      // the value.
      break;
  }
  return run<sha256_ctx>(SHA256_DIGEST_SIZE, sha256_init, sha256_update, sha256_digest, next);
}

}  // namespace picsift::digest
