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
