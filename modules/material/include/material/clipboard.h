// The clipboard as the material records see it: private formats known by a
// process-wide id registered by name, binary blocks under those formats and
// plain text. The window side implements Clipboard over the toolkit's
// clipboard (a format id maps to a data format of the same name); the
// records only write and read blocks, so they are tested without a display.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace material {

// Registers a private clipboard format by name and answers its id: the same
// name always gives the same id within the process (ids start at 0xC000, as
// registered formats do on the system the formats come from). An empty name
// cannot be registered and gives 0.
unsigned RegisterClipboardFormat(std::string_view name);
// The name of a registered format; "" for 0 or an id never handed out.
std::string GetClipboardFormatName(unsigned format);

// What the records need of a clipboard. The caller has opened it (and,
// before a copy, emptied it). Text is UTF-8 here; the records convert it to
// and from the Windows-1252 code page of the stored formats themselves.
class Clipboard {
public:
  virtual ~Clipboard() = default;
  virtual bool IsFormatAvailable(unsigned format) const = 0;
  // False when nothing of that format is there.
  virtual bool GetData(unsigned format, std::vector<uint8_t>& data) const = 0;
  // False for the format id 0 (a format that could not be registered).
  virtual bool SetData(unsigned format, std::vector<uint8_t> data) = 0;
  virtual bool IsTextAvailable() const = 0;
  virtual bool GetText(std::string& text) const = 0;
  virtual bool SetText(const std::string& text) = 0;
};

// A clipboard in memory: copies inside the process and tests.
class MemoryClipboard : public Clipboard {
public:
  bool IsFormatAvailable(unsigned format) const override;
  bool GetData(unsigned format, std::vector<uint8_t>& data) const override;
  bool SetData(unsigned format, std::vector<uint8_t> data) override;
  bool IsTextAvailable() const override { return hasText_; }
  bool GetText(std::string& text) const override;
  bool SetText(const std::string& text) override;
  void Empty();

private:
  std::map<unsigned, std::vector<uint8_t>> data_;
  std::string text_;
  bool hasText_ = false;
};

}  // namespace material
