// Loading shared libraries: the one place where Windows library and entry
// names map to their Linux forms. Libraries load by absolute path only,
// never through the library search path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // Loads the library at an absolute path (a relative one is refused);
  // false with Error() set on failure.
  bool Load(const std::filesystem::path& absolute);
  void Unload();
  bool IsLoaded() const noexcept { return handle_ != nullptr; }
  const std::filesystem::path& Path() const noexcept { return path_; }

  // Looks up an entry by its Windows name: the plain name
  // (PlainEntryName: "_InitModule@4" -> "InitModule") first, then the name
  // as given. nullptr with Error() set when neither is there.
  void* Symbol(std::string_view name);
  // As Symbol, but only an entry this library defines itself: the lookup
  // also searches the libraries it links, and a module without an entry of
  // its own must not take the entry of a module it links.
  void* OwnSymbol(std::string_view name);
  template <class F>
  F* Function(std::string_view name) {
    return reinterpret_cast<F*>(Symbol(name));
  }
  // The reason of the last failure ("" after a success).
  std::string Error() const { return error_; }

private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
};

// "x.dll" -> "libx.so" (case-insensitive extension; the name is lowered,
// since Windows names are case-blind and the build names its libraries in
// lower case); a name without extension gets "lib" and ".so"; a name that
// already ends in ".so" or has another extension only gets the prefix when
// it lacks it. Folders in the name are kept.
std::string LibraryFileName(std::string_view windowsName);
// Loads a library of the program folder by its Windows name, once and for
// the life of the process (its windows and classes may be referred to until
// the very end), and calls its entry `bool entry()`; false when the library
// or the entry is missing or the entry refuses.
bool LoadAndInstall(std::string_view windowsName, const char* entry);
// "_Name@N" (stdcall) -> "Name"; "@Name@N" (fastcall) -> "Name";
// "Name@N" -> "Name"; anything else unchanged.
std::string PlainEntryName(std::string_view decorated);

}  // namespace platform
