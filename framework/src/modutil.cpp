/*
 * Helpers for module resources, file paths, check sums and messages. The path functions that
 * change their argument make it absolute, alter it and assign it back only on success; their
 * string overloads run the path versions through WithStringPath. ShowMessage hands a text to the
 * innermost ClientRequest of the calling thread, else to the installed handler, else to stderr.
 * The diagnostic functions db, dbStr and ReportError all end there.
 */
#include "kolmmfc/modutil.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

void LoadModString(const platform::ResourceTable* module, int id, std::string& text) {
  text = platform::ResourceChain::LoadModString(module, id);
}

// On false, for a null module or an unknown id, menu keeps its contents.
bool LoadModMenu(const platform::ResourceTable* module, int id, platform::MenuItemData& menu) {
  const platform::MenuItemData* found = module ? module->FindMenu(id) : nullptr;
  if (!found) return false;
  menu = *found;
  return true;
}

namespace {

// The absolute, lexically normal form; false for an empty path or one the
// system cannot make absolute.
bool MakeAbsolute(const fs::path& path, fs::path& absolute) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::path result = fs::absolute(path, ec);
  if (ec) return false;
  // Works on the text alone, so symbolic links are not followed: /a/b/../c becomes /a/c even when
  // b is a link.
  absolute = result.lexically_normal();
  return true;
}

template <typename Fn>
bool WithStringPath(std::string& text, Fn&& fn) {
  fs::path path(text);
  if (!fn(path)) return false;
  text = path.string();
  return true;
}

}  // namespace

bool EnsureExtension(fs::path& path, std::string_view ext) {
  fs::path absolute;
  // A path ending in a slash, such as /data/, has an empty file name and is refused.
  if (ext.empty() || !MakeAbsolute(path, absolute) || absolute.filename().empty()) return false;
  // An extension already there stays: with "dat", run becomes run.dat but run.txt is kept.
  // replace_extension adds the dot when ext has none.
  if (!absolute.has_extension()) absolute.replace_extension(fs::path(ext));
  path = std::move(absolute);
  return true;
}

bool ForceExtension(fs::path& path, std::string_view ext) {
  fs::path absolute;
  if (ext.empty() || !MakeAbsolute(path, absolute) || absolute.filename().empty()) return false;
  // Only the last extension is replaced: a.tar.gz with "dat" gives a.tar.dat.
  absolute.replace_extension(fs::path(ext));
  path = std::move(absolute);
  return true;
}

bool GetFName(fs::path& path) {
  fs::path absolute;
  if (!MakeAbsolute(path, absolute) || absolute.filename().empty()) return false;
  path = absolute.filename();
  return true;
}

bool RemoveExtension(fs::path& path) {
  fs::path absolute;
  if (!MakeAbsolute(path, absolute) || absolute.filename().empty()) return false;
  absolute.replace_extension();
  path = std::move(absolute);
  return true;
}

bool EnsureExtension(std::string& path, std::string_view ext) {
  return WithStringPath(path, [&](fs::path& p) { return EnsureExtension(p, ext); });
}
bool ForceExtension(std::string& path, std::string_view ext) {
  return WithStringPath(path, [&](fs::path& p) { return ForceExtension(p, ext); });
}
bool GetFName(std::string& path) {
  return WithStringPath(path, [](fs::path& p) { return GetFName(p); });
}
bool RemoveExtension(std::string& path) {
  return WithStringPath(path, [](fs::path& p) { return RemoveExtension(p); });
}

// Purely textual, and keeps the slash: /data/run.dat gives /data/, while a name without a slash
// gives an empty string.
std::string ExtractPath(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool EnsureFolder(fs::path& folder) {
  fs::path absolute;
  if (!MakeAbsolute(folder, absolute)) return false;
  std::string text = absolute.string();
  if (text.empty() || text.back() != '/') text += '/';
  folder = text;
  return true;
}

bool EnsureFolder(std::string& folder) {
  return WithStringPath(folder, [](fs::path& p) { return EnsureFolder(p); });
}

namespace {

// The path without one trailing separator (the root stays "/").
fs::path WithoutTrailingSeparator(const fs::path& absolute) {
  std::string text = absolute.string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool FileFolderExists(const fs::path& path) {
  fs::path absolute;
  if (!MakeAbsolute(path, absolute)) return false;
  std::error_code ec;
  // The system accepts a name with a trailing slash only for a directory; without the slash a
  // plain file is found too.
  return fs::exists(WithoutTrailingSeparator(absolute), ec);
}

bool FileExists(const fs::path& path) {
  fs::path absolute;
  if (!MakeAbsolute(path, absolute) || absolute.filename().empty()) return false;
  std::error_code ec;
  auto status = fs::status(absolute, ec);
  // Status follows symbolic links, and whatever exists and is no directory counts, devices
  // included.
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool EnsureFolderExists(const fs::path& folder) {
  fs::path absolute = folder;
  if (!EnsureFolder(absolute)) return false;
  fs::path target = WithoutTrailingSeparator(absolute);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return true;
  // Creates the last level only; a missing parent makes this fail.
  return fs::create_directory(target, ec) && !ec;
}

// The sum modulo 256: bytes 200 and 100 add up to 300 and give 44. No bytes give 0.
uint8_t GetCheckSum(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

namespace {

// A function-local static is built on first use, so a handler can be installed while other globals
// are still being constructed.
std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageHandler& CurrentHandler() {
  static MessageHandler handler;
  return handler;
}

}  // namespace

// Returns the former handler, so that a caller can put it back later.
MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard lock(HandlerMutex());
  MessageHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

namespace {
thread_local ClientRequest* servedRequest = nullptr;
}  // namespace

// Requests nest as a chain through outer_, so they must end in reverse order and on the thread
// that made them.
ClientRequest::ClientRequest() : outer_(servedRequest) { servedRequest = this; }

ClientRequest::~ClientRequest() { servedRequest = outer_; }

bool ClientRequest::Serving() { return servedRequest != nullptr; }

bool ClientRequest::Answer(const std::string& text) {
  if (!servedRequest) return false;
  std::string& kept = servedRequest->messages_;
  // The separator goes between messages only, never after the last.
  if (!kept.empty()) kept += '\n';
  kept += text;
  return true;
}

void ShowMessage(MessageKind kind, const std::string& text, const std::string& caption) {
  if (ClientRequest::Answer(text)) return;
  MessageHandler handler;
  {
    // The handler is copied under the lock but called after its release. A handler may therefore
    // call SetMessageHandler or ShowMessage itself without blocking on this non-recursive mutex.
    std::lock_guard lock(HandlerMutex());
    handler = CurrentHandler();
  }
  if (handler)
    handler(kind, text, caption);
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void db(const char* text) { ShowMessage(MessageKind::Diagnostic, text ? text : "", "Diagnostic Message"); }

std::string HexBytesText(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  // The unsigned type keeps bytes from 0x80 up from giving a negative index. "A" and a line feed
  // give "41 0a ", with the final space.
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

void dbStr(const char* text) { db(HexBytesText(text ? text : "").c_str()); }

std::string SystemErrorText(int error) { return std::system_category().message(error); }

void ReportError() {
  // Taken before anything else can change errno.
  int error = errno;
  db(SystemErrorText(error).c_str());
}
