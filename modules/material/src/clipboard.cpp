/*
 * Registers named clipboard formats and provides a clipboard held in memory. A name is turned into
 * a numeric id by one table shared across the process, and such ids key the byte blocks that a
 * MemoryClipboard holds beside an optional text. Id 0 means no format, so a failed registration
 * leads to refused reads and writes.
 */
#include "material/clipboard.h"

#include <mutex>

namespace material {

namespace {

struct FormatTable {
  std::mutex mutex;
  std::map<std::string, unsigned, std::less<>> ids;
  std::map<unsigned, std::string> names;
  unsigned next = 0xC000;
};

// Built on first use, so formats can be registered while other static objects are still being
// constructed.
FormatTable& Formats() {
  static FormatTable table;
  return table;
}

}  // namespace

unsigned RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  FormatTable& table = Formats();
  std::lock_guard lock(table.mutex);
  auto it = table.ids.find(name);
  if (it != table.ids.end()) return it->second;
  if (table.next > 0xFFFF) return 0;  // the id range of registered formats is used up
  unsigned id = table.next++;
  table.ids.emplace(std::string(name), id);
  table.names.emplace(id, std::string(name));
  return id;
}

std::string GetClipboardFormatName(unsigned format) {
  FormatTable& table = Formats();
  std::lock_guard lock(table.mutex);
  auto it = table.names.find(format);
  return it == table.names.end() ? std::string() : it->second;
}

bool MemoryClipboard::IsFormatAvailable(unsigned format) const {
  return format != 0 && data_.count(format) != 0;
}

bool MemoryClipboard::GetData(unsigned format, std::vector<uint8_t>& data) const {
  auto it = data_.find(format);
  // On failure data keeps what the caller had in it.
  if (format == 0 || it == data_.end()) return false;
  data = it->second;
  return true;
}

bool MemoryClipboard::SetData(unsigned format, std::vector<uint8_t> data) {
  if (format == 0) return false;
  data_[format] = std::move(data);
  return true;
}

bool MemoryClipboard::GetText(std::string& text) const {
  // The flag tells an empty text that was set from no text at all.
  if (!hasText_) return false;
  text = text_;
  return true;
}

bool MemoryClipboard::SetText(const std::string& text) {
  text_ = text;
  hasText_ = true;
  return true;
}

void MemoryClipboard::Empty() {
  data_.clear();
  text_.clear();
  hasText_ = false;
}

}  // namespace material
