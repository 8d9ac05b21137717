// What the commands that change files (fixext -r, split -m) ask of the
// system: a look at a path, whether two spellings name one folder, a folder
// made, a rename that never replaces, and the lines they print, behind one
// interface, so that their decisions can be driven and recorded without a
// disk. The content reads are not here: they go through media_probe.
#pragma once

#include <string_view>

#include "platform.h"

namespace picsift {

class Disk {
 public:
  // Return whether anything (file or folder) exists at path.
  virtual bool exists(std::string_view path) = 0;
  // Return whether a and b, two spellings of folders, name one folder. Where
  // both are there, the file system tells (volume and index; a FUSE mount
  // may give each spelling an index of its own); where one is not, the names
  // are compared as the system compares names. Returns false where a is no
  // folder.
  virtual bool sameFolder(std::string_view a, std::string_view b) = 0;
  // Make a folder with the permission bits (where the system has them).
  virtual Error makeFolder(std::string_view path, unsigned mode) = 0;
  // Rename from to to, refusing to replace an existing to.
  virtual Error renameNoReplace(std::string_view from, std::string_view to) = 0;
  // Write to standard output or standard error, and flush both, as
  // platform::writeOut, writeErr and flushAll do: a line that names an act
  // is flushed before the act.
  virtual void writeOut(std::string_view text) = 0;
  virtual void writeErr(std::string_view text) = 0;
  virtual void flushAll() = 0;

 protected:
  ~Disk() = default;
};

// Return the disk of the platform layer: the system itself.
Disk& systemDisk();

}  // namespace picsift
