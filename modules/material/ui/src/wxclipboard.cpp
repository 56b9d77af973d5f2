#include "material/ui/wxclipboard.h"

#include <wx/clipbrd.h>

#include "platform/ui/clipboard_mirror.h"

namespace material::ui {

namespace {

wxDataFormat FormatOf(unsigned format) {
  return wxDataFormat(wxString::FromUTF8(GetClipboardFormatName(format)));
}

}  // namespace

// The toolkit waits for the clipboard's owner in a loop of its own, in which
// idle updates ask the clipboard again; such a nested ask finds it open and
// answers that nothing is there rather than opening it twice.
WxClipboard::WxClipboard() : opened_(!wxTheClipboard->IsOpened() && wxTheClipboard->Open()) {}

WxClipboard::~WxClipboard() {
  if (!opened_) return;
  Flush();
  wxTheClipboard->Close();
}

void WxClipboard::Empty() {
  pending_.reset();
  if (opened_) wxTheClipboard->Clear();
}

void WxClipboard::Flush() {
  if (opened_ && pending_) wxTheClipboard->SetData(pending_.release());
}

// Reads go through the clipboard's mirror, which never waits on the
// clipboard's owner: the commands' updates ask at every idle time.
bool WxClipboard::IsFormatAvailable(unsigned format) const {
  return opened_ && format != 0 && platform::ui::ClipboardMirror::Get().Has(FormatOf(format));
}

bool WxClipboard::GetData(unsigned format, std::vector<uint8_t>& data) const {
  return opened_ && format != 0 && platform::ui::ClipboardMirror::Get().GetData(FormatOf(format), data);
}

bool WxClipboard::SetData(unsigned format, std::vector<uint8_t> data) {
  if (!opened_ || format == 0 || GetClipboardFormatName(format).empty()) return false;
  if (!pending_) pending_ = std::make_unique<wxDataObjectComposite>();
  auto* object = new wxCustomDataObject(FormatOf(format));
  object->SetData(data.size(), data.data());
  pending_->Add(object);
  return true;
}

bool WxClipboard::IsTextAvailable() const { return opened_ && platform::ui::ClipboardMirror::Get().HasText(); }

bool WxClipboard::GetText(std::string& text) const {
  return opened_ && platform::ui::ClipboardMirror::Get().GetText(text);
}

bool WxClipboard::SetText(const std::string& text) {
  if (!opened_) return false;
  if (!pending_) pending_ = std::make_unique<wxDataObjectComposite>();
  pending_->Add(new wxTextDataObject(wxString::FromUTF8(text)));
  return true;
}

}  // namespace material::ui
