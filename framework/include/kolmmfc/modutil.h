// Small services every deliverable uses: strings and menus from a module's
// resources, file names and folders, the one-byte checksum, and diagnostic
// messages.
//
// File names are std::filesystem paths with no length limit. "Absolute"
// means std::filesystem::absolute, normalised lexically (no "." or ".."), so
// relative names are taken from the current folder. A path that ends in a
// separator has no file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/resources.h"

// --- Resources -----------------------------------------------------------

// String id of that module only; an empty text when the module lacks it.
void LoadModString(const platform::ResourceTable* module, int id, std::string& text);
// Menu id of that module; false (menu untouched) when the module lacks it.
bool LoadModMenu(const platform::ResourceTable* module, int id, platform::MenuItemData& menu);

// --- File names: each answers whether it did its work ----------------------

// The absolute path, with ext as extension when the file name has none.
// Unchanged (false) for an empty path or ext, or a path without file name.
bool EnsureExtension(std::filesystem::path& path, std::string_view ext);
bool EnsureExtension(std::string& path, std::string_view ext);
// The same, ext always replacing the extension ("txt" and ".txt" alike).
bool ForceExtension(std::filesystem::path& path, std::string_view ext);
bool ForceExtension(std::string& path, std::string_view ext);
// The file name and extension alone.
bool GetFName(std::filesystem::path& path);
bool GetFName(std::string& path);
// The absolute path without its extension.
bool RemoveExtension(std::filesystem::path& path);
bool RemoveExtension(std::string& path);
// The folder part of path as written, with its trailing separator ("" when
// path has no folder part).
std::string ExtractPath(std::string_view path);
// The absolute folder ending in exactly one separator; false (unchanged) for
// an empty path.
bool EnsureFolder(std::filesystem::path& folder);
bool EnsureFolder(std::string& folder);
// A file or folder of that name exists (one trailing separator ignored).
bool FileFolderExists(const std::filesystem::path& path);
// An entry of that name exists and is not a folder.
bool FileExists(const std::filesystem::path& path);
// The folder exists as a folder, or was created (only the last level is
// created: a missing parent gives false).
bool EnsureFolderExists(const std::filesystem::path& folder);

// --- Checksum --------------------------------------------------------------

// The sum of the bytes modulo 256.
uint8_t GetCheckSum(const void* data, size_t length);

// --- Diagnostics ---------------------------------------------------------

enum class MessageKind { Diagnostic, Error };
// Shows a message with its caption. The window side installs a handler that
// opens a message box; the default one writes to stderr.
using MessageHandler =
    std::function<void(MessageKind kind, const std::string& text, const std::string& caption)>;
// Installs handler (null: the default); answers the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);
void ShowMessage(MessageKind kind, const std::string& text, const std::string& caption);

// While one lives, the thread serves a request of another program (an
// automation client): the messages shown on it meanwhile are kept as the
// request's answer instead of reaching the user's screen, where nobody
// may be to close them. Requests nest; the innermost one keeps them.
class ClientRequest {
public:
  ClientRequest();
  ~ClientRequest();
  ClientRequest(const ClientRequest&) = delete;
  ClientRequest& operator=(const ClientRequest&) = delete;
  // What was shown, one message a line.
  const std::string& Messages() const { return messages_; }
  // Keeps the text for the request this thread serves; false when it
  // serves none (the text is then for the user).
  static bool Answer(const std::string& text);
  // Whether this thread serves a request now.
  static bool Serving();

private:
  std::string messages_;
  ClientRequest* outer_;
};

// The text with the caption "Diagnostic Message".
void db(const char* text);
// Every byte of text as two lower-case hexadecimal digits and a blank.
void dbStr(const char* text);
// The text of the calling thread's last system error (errno).
void ReportError();
// The text that dbStr and ReportError show.
std::string HexBytesText(std::string_view text);
std::string SystemErrorText(int error);
