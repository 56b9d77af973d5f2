// The folders the suite works in.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The folder of the running executable; VELRIX_PROGRAM_DIR overrides it
// (tests run from another folder than the program's).
std::filesystem::path ProgramFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR from the environment or
// from user-dirs.dirs (what xdg-user-dir DOCUMENTS answers), else
// ~/Documents.
std::filesystem::path DocumentsFolder();
// VELRIX_CONFIG_DIR when set, else $XDG_CONFIG_HOME/halvex, else
// ~/.config/halvex. Not created here.
std::filesystem::path ConfigFolder();
// The user's home folder ($HOME, else the password database).
std::filesystem::path HomeFolder();
// Creates a folder and those above it; false with a reason on failure.
bool EnsureFolder(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace platform
