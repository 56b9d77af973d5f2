// Saving a document without risking the file it replaces: the writer writes
// a temporary file in the same folder, which is synced and renamed over the
// target. When the writer fails, or anything after it, the temporary file is
// removed and the target stays exactly as it was (or absent when it was).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// write(temporaryPath) answers whether it wrote the whole document.
bool SaveBeside(const std::filesystem::path& target,
                const std::function<bool(const std::filesystem::path&)>& write, std::string* error);
