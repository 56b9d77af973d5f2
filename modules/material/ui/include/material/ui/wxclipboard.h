// The material records' clipboard over the system clipboard: each private
// format is a wx data format of the same name (custom data), text is plain
// text. A session opens the clipboard for its lifetime; what a copy writes
// is handed over, all formats together, when the session closes.
#pragma once

#include <wx/dataobj.h>

#include <memory>

#include "material/clipboard.h"

namespace material::ui {

class WxClipboard : public material::Clipboard {
public:
  // Opens the clipboard; IsOpened tells whether that worked.
  WxClipboard();
  ~WxClipboard() override;
  bool IsOpened() const { return opened_; }
  // Drops what a copy wrote so far and what the clipboard holds.
  void Empty();
  // Hands what was written to the clipboard now.
  void Flush();

  bool IsFormatAvailable(unsigned format) const override;
  bool GetData(unsigned format, std::vector<uint8_t>& data) const override;
  bool SetData(unsigned format, std::vector<uint8_t> data) override;
  bool IsTextAvailable() const override;
  bool GetText(std::string& text) const override;
  bool SetText(const std::string& text) override;

private:
  bool opened_ = false;
  std::unique_ptr<wxDataObjectComposite> pending_;
};

}  // namespace material::ui
