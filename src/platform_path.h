// The texts of the Windows layer's system calls: UTF-16 conversions that keep
// every name exactly, and the extended-length form of paths. Pure functions,
// so that they build and are tested on every platform.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace picsift::platform {

// Convert generalized UTF-8 (UTF-8 that may also encode a lone surrogate as
// ED A0..BF xx) to UTF-16, exactly. Each byte that begins no such sequence
// becomes U+FFFD.
std::u16string toUtf16(std::string_view text);

// Convert UTF-16 to generalized UTF-8: a surrogate pair becomes its four-byte
// character, a lone surrogate its own three bytes, so toUtf16 gives back the
// same units. Never fails.
std::string toUtf8(std::u16string_view text);

// Replace every encoded lone surrogate in text by U+FFFD (EF BF BD, of the
// same length), which makes generalized UTF-8 plain UTF-8.
void replaceSurrogates(std::string& text);

// Return the extended-length form of path ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), which the system takes as exactly the file it
// names: device names, trailing dots and spaces and any length included.
// Both "\" and "/" separate; a relative path is joined to currentFolder(), a
// root-relative one ("\x") to that folder's root, a drive-relative one
// ("Z:x") to driveFolder('Z'); "." and ".." are resolved lexically, never
// above the root; "\\.\" becomes "\\?\". A path that already begins with
// "\\?\" is returned unchanged, and so is one that cannot be made full (an
// empty path, or no usable current folder). The folders are asked for only
// when needed: every path of a listing is full already, and asking takes a
// lock that all threads share.
std::u16string extendedPath(std::u16string_view path,
                            const std::function<std::u16string()>& currentFolder,
                            const std::function<std::u16string(char16_t drive)>& driveFolder);

}  // namespace picsift::platform
