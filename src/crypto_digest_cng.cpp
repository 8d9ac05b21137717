// Digests through the system's own cryptography (CNG), so the static
// executable carries no digest code of its own. bcrypt.dll is loaded by name
// on the first digest: linked, it would load with every run, together with
// the libraries it pulls in, though only the version text needs it.

// bcrypt.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdio>
#include <vector>

#include "crypto_digest.h"

namespace picsift::digest {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// The calls this file makes, from the loaded library.
struct Cng {
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider = nullptr;
  decltype(&BCryptGetProperty) getProperty = nullptr;
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider = nullptr;
  bool complete() const {
    return openAlgorithmProvider && getProperty && createHash && hashData && finishHash &&
           destroyHash && closeAlgorithmProvider;
  }
};

template <typename Function>
void bind(HMODULE library, const char* name, Function& function) {
  // A function pointer converts through void (*)() to any other without the
  // compiler taking it for a mismatch.
  function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Return the calls, loading the library on the first use; complete() is
// false when it or one of them is missing. The library stays loaded.
const Cng& cng() {
  static const Cng calls = [] {
    Cng c;
    // Only from the system folder, never from the current or the program's.
    HMODULE library = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return c;
    bind(library, "BCryptOpenAlgorithmProvider", c.openAlgorithmProvider);
    bind(library, "BCryptGetProperty", c.getProperty);
    bind(library, "BCryptCreateHash", c.createHash);
    bind(library, "BCryptHashData", c.hashData);
    bind(library, "BCryptFinishHash", c.finishHash);
    bind(library, "BCryptDestroyHash", c.destroyHash);
    bind(library, "BCryptCloseAlgorithmProvider", c.closeAlgorithmProvider);
    return c;
  }();
  return calls;
}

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
platform::Result<std::string> feed(BCRYPT_HASH_HANDLE hash, DWORD length, const ChunkReader& next) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    auto [count, error] = next(buffer.data(), buffer.size());
    if (error) return {std::string(), error};
    if (count == 0) break;
    NTSTATUS status = cng().hashData(hash, buffer.data(), static_cast<ULONG>(count), 0);
    if (!succeeded(status)) return {std::string(), failure(status)};
  }
  std::string out(length, '\0');
  NTSTATUS status = cng().finishHash(hash, reinterpret_cast<PUCHAR>(out.data()), length, 0);
  if (!succeeded(status)) return {std::string(), failure(status)};
  return {out, platform::Error{}};
}

}  // namespace

platform::Result<std::string> digestStream(Algorithm algorithm, const ChunkReader& next) {
  const Cng& calls = cng();
  if (!calls.complete()) {
    return {std::string(), platform::Error::of("the system's digest library cannot be loaded")};
  }
  BCRYPT_ALG_HANDLE provider = nullptr;
  NTSTATUS status = calls.openAlgorithmProvider(&provider, algorithmName(algorithm), nullptr, 0);
  if (!succeeded(status)) return {std::string(), failure(status)};

  DWORD length = 0;
  ULONG got = 0;
  status = calls.getProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                             sizeof length, &got, 0);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no object buffer given, the system keeps the hash state itself.
  if (succeeded(status)) status = calls.createHash(provider, &hash, nullptr, 0, nullptr, 0, 0);

  platform::Result<std::string> result{std::string(), failure(status)};
  if (succeeded(status)) {
    result = feed(hash, length, next);
    calls.destroyHash(hash);
  }
  calls.closeAlgorithmProvider(provider, 0);
  return result;
}

}  // namespace picsift::digest
