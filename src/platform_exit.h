// What exitWithError, written once for every system (platform_exit.cpp),
// shares with the system's own file.
#pragma once

#include <string_view>

namespace picsift::platform {

// Set once exitWithError is at work, or a vanished reader ends the run: a
// write that fails then reports nothing more.
extern bool ending;

// Flush both streams as far as they go, then write "<name>: error:
// <message>" and a line end on standard error. Takes no memory; one per
// system.
void writeEndingLine(std::string_view name, std::string_view message) noexcept;

}  // namespace picsift::platform
