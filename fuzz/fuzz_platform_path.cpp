// The Windows layer's pure conversions on arbitrary input: UTF-16 and
// generalized UTF-8 both ways, and extended-length paths.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz.h"
#include "platform_path.h"
#include "text.h"

namespace {

namespace platform = picsift::platform;

// Return whether text is plain UTF-8: every character decodes whole.
bool plainUtf8(std::string_view text) {
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    if (picsift::decodeUtf8(text, i, length) == 0xFFFD && length == 1) return false;
  }
  return true;
}

std::u16string units(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return out;
}

void checkUnits(const std::u16string& wide) {
  // Every unit survives, a lone surrogate too.
  std::string narrow = platform::toUtf8(wide);
  fuzz::check(platform::toUtf16(narrow) == wide, "UTF-16 round trip");
  std::string plain = narrow;
  platform::replaceSurrogates(plain);
  fuzz::check(plain.size() == narrow.size(), "replacement keeps the length");
  fuzz::check(plainUtf8(plain), "replaced text is plain UTF-8");
}

void checkBytes(std::string_view bytes) {
  // What a conversion gives converts again to itself.
  std::u16string once = platform::toUtf16(bytes);
  std::string back = platform::toUtf8(once);
  fuzz::check(platform::toUtf16(back) == once, "conversion is stable");
  if (plainUtf8(bytes)) fuzz::check(back == bytes, "UTF-8 round trip");
}

std::u16string driveFolder(char16_t drive) {
  if (drive == u'D' || drive == u'd') return u"D:\\photos\\2019";
  return {};
}

// Return where the root of an extended path ends: after "\\?\X:" or after
// "\\?\UNC\server\share"; 0 for another extended form.
std::size_t extendedRoot(std::u16string_view path) {
  constexpr std::u16string_view drive = u"\\\\?\\", share = u"\\\\?\\UNC\\";
  if (path.starts_with(share)) {
    std::size_t server = path.find(u'\\', share.size());
    if (server == path.npos) return path.size();
    std::size_t end = path.find(u'\\', server + 1);
    return end == path.npos ? path.size() : end;
  }
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (path.size() >= 6 && path.starts_with(drive) && letter(path[4]) && path[5] == u':' &&
      (path.size() == 6 || path[6] == u'\\')) {
    return 6;
  }
  return 0;
}

// Check the extended form of path in the folder current, whose root in the
// extended form is currentRoot.
void checkPath(std::u16string_view path, std::u16string_view current,
               std::u16string_view currentRoot) {
  const auto folder = [current] { return std::u16string(current); };
  std::u16string full = platform::extendedPath(path, folder, driveFolder);
  fuzz::check(platform::extendedPath(full, folder, driveFolder) == full, "extended is final");
  if (path.starts_with(u"\\\\?\\")) {
    fuzz::check(full == path, "extended paths stay as they are");
    return;
  }
  const std::size_t root = extendedRoot(full);
  if (root == 0) return;
  // Resolved: no "." or ".." is left after the root, so none climbed out.
  for (std::size_t at = root; at < full.size();) {
    std::size_t end = full.find(u'\\', at + 1);
    if (end == full.npos) end = full.size();
    std::u16string_view element = std::u16string_view(full).substr(at + 1, end - at - 1);
    fuzz::check(element != u"." && element != u"..", "dot elements resolved");
    at = end;
  }
  // A relative path, or one rooted on the current drive, stays on it:
  // however many "..", never above its root.
  bool onCurrent = !path.empty() && !(path.size() >= 2 && path[1] == u':') &&
                   !(path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') &&
                     (path[1] == u'\\' || path[1] == u'/'));
  if (onCurrent) fuzz::check(full.starts_with(currentRoot), "stays on the current root");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input = fuzz::bytes(data + 1, size - 1);
  // The first byte picks what the rest is: UTF-16 units, bytes, or a path.
  switch (data[0] % 3) {
    case 0:
      checkUnits(units(input));
      break;
    case 1:
      checkBytes(input);
      break;
    default: {
      std::u16string path = platform::toUtf16(input);
      checkPath(path, u"C:\\work", u"\\\\?\\C:");
      checkPath(path, u"\\\\srv\\share\\dir", u"\\\\?\\UNC\\srv\\share");
    }
  }
  return 0;
}
