// A temporary folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

// Makes a folder under the system's temporary directory and deletes it with its contents at the
// end; random numbers keep tests running together apart.
class TempFolder {
public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kolmmfc-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error code a failed removal is ignored; throwing here would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};
