// Replacing a file so that a crash or a full disk never leaves it half
// written: the new contents go to a file beside it, are synced, and are
// renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one name every save's temporary file has: ".NAME.tmp-PID-N" beside
// the file NAME (a hidden NAME keeps its single dot), PID the writing
// process and N a number of its own. A temporary of a temporary (a writer
// that itself replaces its file safely) so starts with the outer one's
// name, and the sweep below finds both.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);
// Creates the next free temporary of path (mode as given, less the umask)
// and answers its descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::filesystem::path& path, unsigned mode, std::filesystem::path& temporary);
// Removes every temporary that a killed save of path left beside it: those
// of processes that no longer run, also under the names older versions
// gave them ("NAME.tmp-PID-N", ".NAME.XXXXXX" once it is ten minutes old,
// and what those held). A running process's temporaries stay.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// False with a reason on failure; the old file then stays as it was. A new
// file gets mode 0644 (less the umask), a replaced file keeps its mode.
bool ReplaceFileSafely(const std::filesystem::path& path, std::span<const uint8_t> data,
                       std::string* error = nullptr);
bool ReplaceFileSafely(const std::filesystem::path& path, std::string_view data,
                       std::string* error = nullptr);

// Reads a whole file; false with a reason on failure.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& data,
                   std::string* error = nullptr);
bool ReadWholeFile(const std::filesystem::path& path, std::string& data,
                   std::string* error = nullptr);

}  // namespace platform
