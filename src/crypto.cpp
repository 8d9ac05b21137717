/*
 * Streams a file through a digest, which pulls its chunks from the open handle through a callback,
 * and spells the raw bytes in hex.
 */
#include "crypto.h"

#include "crypto_digest.h"

namespace picsift {

platform::Result<std::string> hashFile(std::string_view path, std::string_view algorithm) {
  auto [file, openError] = platform::openRead(path);
  if (openError) return {std::string(), openError};

  auto choice = digest::Algorithm::sha256;
  if (algorithm == "512" || algorithm == "sha512") choice = digest::Algorithm::sha512;
  if (algorithm == "md5") choice = digest::Algorithm::md5;

  auto [raw, readError] =
      digest::digestStream(choice, [file = file](unsigned char* buffer, std::size_t size) {
        return platform::read(file, buffer, size);
      });
  // Closed before the read error is checked, so a failed read releases the file too.
  platform::close(file);
  if (readError) return {std::string(), readError};

  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(raw.size() * 2);
  for (char c : raw) {
    // A signed char holding 0xBA would index digits below zero; as an unsigned byte it gives 'b',
    // then 'a'.
    auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return {hex, platform::Error{}};
}

}  // namespace picsift
