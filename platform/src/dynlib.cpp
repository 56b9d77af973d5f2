/*
 * Loads shared libraries and looks up entries in them under the names Windows code uses.
 * LoadAndInstall turns a Windows library name into a file in the program folder, loads it once per
 * name given and calls its installer. A DynamicLibrary owns one dlopen handle, and its failing
 * calls leave their reason in error_.
 */
#include "platform/dynlib.h"

#include <cctype>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/folders.h"

namespace platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), error_(std::move(other.error_)) {
  other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // Releases the library held so far; pointers obtained from it must no longer be used.
    Unload();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

// The old library goes first, so after a failure none is loaded.
bool DynamicLibrary::Load(const std::filesystem::path& absolute) {
  Unload();
  error_.clear();
  // dlopen would look for a bare name along the system's search path.
  if (!absolute.is_absolute()) {
    error_ = "Cannot load \"" + absolute.string() + "\": not an absolute path";
    return false;
  }
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the symbols from libraries loaded later.
  void* h = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = ::dlerror();
    error_ = "Cannot load \"" + absolute.string() + "\": " + (why ? why : "unknown error");
    return false;
  }
  handle_ = h;
  path_ = absolute;
  return true;
}

void DynamicLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

// Tries the undecorated name, then the name as given: "_Foo@8" is looked up as "Foo", then
// "_Foo@8".
void* DynamicLibrary::Symbol(std::string_view name) {
  if (!handle_) {
    error_ = "No library loaded to look up \"" + std::string(name) + "\"";
    return nullptr;
  }
  const std::string plain = PlainEntryName(name);
  const std::string given(name);
  for (const std::string* candidate : {&plain, &given}) {
    ::dlerror();
    void* p = ::dlsym(handle_, candidate->c_str());
    if (p && !::dlerror()) {
      error_.clear();
      return p;
    }
    if (plain == given) break;
  }
  error_ = "The entry \"" + plain + "\" is missing from \"" + path_.string() + "\"";
  return nullptr;
}

// dlsym also searches the libraries this one depends on. Comparing the base address of the object
// holding the symbol with this library's load address refuses an entry found in a dependency.
void* DynamicLibrary::OwnSymbol(std::string_view name) {
  void* p = Symbol(name);
  if (!p) return nullptr;
  Dl_info found{};
  link_map* own = nullptr;
  if (::dladdr(p, &found) != 0 && ::dlinfo(handle_, RTLD_DI_LINKMAP, &own) == 0 && own != nullptr &&
      found.dli_fbase != nullptr && reinterpret_cast<uintptr_t>(found.dli_fbase) == own->l_addr)
    return p;
  error_ = "The entry \"" + PlainEntryName(name) + "\" is missing from \"" + path_.string() + "\"";
  return nullptr;
}

// "Tools\Foo.DLL" becomes "tools/libfoo.so"; an extension other than .dll stays, so "foo.ocx"
// becomes "libfoo.ocx".
std::string LibraryFileName(std::string_view windowsName) {
  std::string name(windowsName);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t slash = name.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  for (char& c : folder)
    if (c == '\\') c = '/';
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  if (file.empty()) return folder;
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  if (ext == ".dll" || ext.empty()) ext = ".so";
  if (stem.rfind("lib", 0) != 0) stem = "lib" + stem;
  return folder + stem + ext;
}

// Strips stdcall and fastcall decoration: "_Foo@8" and "@Foo@8" give "Foo". Without digits after
// the last '@' the name stays whole, so "_Foo" keeps its underscore.
std::string PlainEntryName(std::string_view decorated) {
  std::string_view s = decorated;
  size_t at = s.rfind('@');
  bool hasSize = at != std::string_view::npos && at > 0 && at + 1 < s.size();
  for (size_t i = at + 1; hasSize && i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') hasSize = false;
  if (!hasSize) return std::string(decorated);
  s = s.substr(0, at);
  if (!s.empty() && (s[0] == '_' || s[0] == '@')) s.remove_prefix(1);
  if (s.empty() || s.find('@') != std::string_view::npos) return std::string(decorated);
  return std::string(s);
}

bool LoadAndInstall(std::string_view windowsName, const char* entry) {
  static std::mutex lock;
  // Never deleted, so the libraries stay loaded while static objects are destroyed at exit.
  static auto* libraries = new std::map<std::string, DynamicLibrary, std::less<>>;
  bool (*install)() = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A failed load leaves an empty entry, and the next call tries again. Loading happens under
    // the lock, so a library's static initialisers must not call LoadAndInstall.
    DynamicLibrary& library = (*libraries)[std::string(windowsName)];
    if (!library.IsLoaded() && !library.Load(ProgramFolder() / LibraryFileName(windowsName))) return false;
    install = library.Function<bool()>(entry);
  }
  // Called unlocked: an installer may load another library this way.
  return install && install();
}

}  // namespace platform
