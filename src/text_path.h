// Paths taken apart, for the tool's UTF-8 paths and the Windows layer's
// UTF-16 ones alike: roots (drives, shares, device paths), elements, the
// last element and the extension, joining a folder and a name, lexical
// cleaning, "..", and the surrogate pairs of UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace picsift {

// Return whether c separates folders: "\" and "/" both do, on every platform.
constexpr bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Return the length of a leading drive (a letter and a colon), 0 for none.
std::size_t driveLength(std::string_view path);
std::size_t driveLength(std::u16string_view path);
// Return where the element that begins at from ends: at the next separator,
// or at the end of the path.
std::size_t elementEnd(std::string_view path, std::size_t from);
std::size_t elementEnd(std::u16string_view path, std::size_t from);
// Return the length of a leading share root (\\server\share) or device root
// ("\\?\" or "\\.\" and the element after it, with the server and share
// after UNC), 0 when the path has none: a server without a share, and
// repeated separators, are none. Such a root ends at a separator or at the
// end of the path.
std::size_t shareRootLength(std::string_view path);
std::size_t shareRootLength(std::u16string_view path);
// Return the length of the root that wildcards and ".." never reach into: a
// share or device root, or a drive.
std::size_t rootLength(std::string_view path);
// Return whether path has a root or a drive, and so names a place of its
// own rather than one inside the folder it is read in.
bool hasRoot(std::string_view path);

// Return where the last element of a path begins: after its drive and its
// last separator.
std::size_t lastElementStart(std::string_view path);
std::size_t lastElementStart(std::wstring_view path);
// Return where the name of path begins as typed: after its last separator
// (a drive is part of the name), 0 for a path without one.
std::size_t nameStart(std::string_view path);
// Return the extension of path: from the last "." of its last element on,
// or an empty text.
std::string_view extensionOf(std::string_view path);

// Return whether an element is "..", which climbs to the parent folder.
bool isParentElement(std::string_view element);
bool isParentElement(std::u16string_view element);
// Return whether any element of path is "..".
bool holdsParentElement(std::string_view path);

// Clean a path lexically: repeated separators collapse, "." elements vanish,
// a name followed by ".." vanishes with it, every "/" becomes "\"; an empty
// result is ".". A leading share (\\server\share) or device root (\\?\ or
// \\.\ and the element after it) stays as typed, and ".." never climbs above
// a root. The UTF-16 form follows the same rules, for the Windows layer.
std::string cleanPath(std::string_view path);
std::u16string cleanPath(std::u16string_view path);

// Return folder, separator and name, joined as they are: nothing is cleaned
// or left out, so a folder that ends in a separator gets a second one and
// an empty folder gives a path that starts with the separator. The caller
// chooses the separator the result should carry.
std::string joinPath(std::string_view folder, std::string_view name, char separator = '\\');
// The same into out, reusing its memory; returns what out holds.
std::string_view joinPathInto(std::string& out, std::string_view folder, std::string_view name,
                              char separator = '\\');

// Return whether a UTF-16 unit is the first (high) or the second (low) half
// of a surrogate pair.
constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Return the character that a surrogate pair encodes.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// Append code to out as UTF-16: a pair for a character above U+FFFF.
void appendUtf16(std::u16string& out, char32_t code);

}  // namespace picsift
