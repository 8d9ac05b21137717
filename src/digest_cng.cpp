// Digests through the system's own cryptography (CNG), so the static
// executable carries no digest code of its own.

// bcrypt.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdio>
#include <vector>

#include "digest.h"

namespace picsift::digest {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

platform::Error failure(NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof text, "the system cannot compute the digest (status 0x%08lX)",
                static_cast<unsigned long>(status));
  return platform::Error::of(text);
}

const wchar_t* algorithmName(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::sha512:
      return BCRYPT_SHA512_ALGORITHM;
    case Algorithm::md5:
      return BCRYPT_MD5_ALGORITHM;
    case Algorithm::sha256:
      break;
  }
  return BCRYPT_SHA256_ALGORITHM;
}

// Feed every chunk into the open hash and finish it into a text of length
// bytes.
std::pair<std::string, platform::Error> feed(BCRYPT_HASH_HANDLE hash, DWORD length,
                                             const ChunkReader& next) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    auto [count, error] = next(buffer.data(), buffer.size());
    if (error) return {std::string(), error};
    if (count == 0) break;
    NTSTATUS status = BCryptHashData(hash, buffer.data(), static_cast<ULONG>(count), 0);
    if (!succeeded(status)) return {std::string(), failure(status)};
  }
  std::string out(length, '\0');
  NTSTATUS status = BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), length, 0);
  if (!succeeded(status)) return {std::string(), failure(status)};
  return {out, platform::Error{}};
}

}  // namespace

std::pair<std::string, platform::Error> digestStream(Algorithm algorithm, const ChunkReader& next) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&provider, algorithmName(algorithm), nullptr, 0);
  if (!succeeded(status)) return {std::string(), failure(status)};

  DWORD length = 0;
  ULONG got = 0;
  status = BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                             sizeof length, &got, 0);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no object buffer given, the system keeps the hash state itself.
  if (succeeded(status)) status = BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);

  std::pair<std::string, platform::Error> result{std::string(), failure(status)};
  if (succeeded(status)) {
    result = feed(hash, length, next);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(provider, 0);
  return result;
}

}  // namespace picsift::digest
