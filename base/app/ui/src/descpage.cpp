/*
 * Gives record-editing pages a common base: messages, conversion between numbers and text,
 * labelled fields, rich-text editors and the picture on the tab. An Exchange method parses the
 * text of a control and, when that fails, goes through Refuse, which reports the problem and
 * answers false so that a save can stop at once. Values are written only after a successful parse.
 * Messages go to the toolkit's box unless a sink has been set to receive them.
 */
#include "velrix/pages/descpage.h"

#include <wx/bookctrl.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/richtext.h"
#include "platform/numbers.h"

namespace velrix {

const platform::ResourceTable& DescPageResources() {
  static const platform::ResourceTable table(
      "velrixpages",
      {
          {kIdsUserParamNameUsed, "User parameter name already used."},
          {kIdsUserParamNameEmpty, "A user parameter name must be specified."},
          {kIdsUserParamCaption, "User Parameter"},
          {kIdsEnergyKeV, "Energy (keV)"},
          {kIdsIntensity, "Intensity"},
          {kIdsNotAssigned, "-- Not Assigned --"},
          {kIdsDefault, "Default"},
          {kIdsIntegratedIntensity, "Integrated Intensity"},
          {kIdsInvalidMedium,
           "Invalid stoichiometry for the detector medium. This is the medium used to determine escape peaks "
           "and can be left blank."},
      });
  return table;
}

wxString PageString(int id) {
  return wxString::FromUTF8(platform::ResourceChain::LoadModString(&DescPageResources(), id));
}

namespace {

// Held whenever g_sink is read or replaced, but not while a sink runs.
std::mutex g_sinkMutex;
PageMessageSink g_sink;

}  // namespace

// Hands back the previous sink so that the caller can restore it later. Setting an empty one
// brings the message box back.
PageMessageSink SetPageMessageSink(PageMessageSink sink) {
  std::lock_guard lock(g_sinkMutex);
  std::swap(sink, g_sink);
  return sink;
}

void ShowPageMessage(PageMessageIcon icon, const wxString& text, const wxString& caption) {
  // The sink is copied under the lock and called after its release. Otherwise a sink that shows
  // another message or replaces itself would lock the same mutex twice on one thread.
  PageMessageSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(icon, text, caption);
    return;
  }
  wxMessageBox(text, caption, wxOK | (icon == PageMessageIcon::Warning ? wxICON_WARNING : wxICON_ERROR));
}

wxString EnterNumberText() { return "Please enter a number."; }

wxString EnterNumberRangeText(double low, double high) {
  return wxString::Format("Please enter a number between %s and %s.", platform::FormatG(low, 15),
                          platform::FormatG(high, 15));
}

wxString EnterPositiveIntegerText() { return "Please enter a positive integer."; }

// Fifteen significant digits show a stored 0.1 as 0.1; with seventeen the binary rounding would
// appear, as 0.10000000000000001.
wxString ExchangeText(double value) { return wxString::FromUTF8(platform::FormatG(value, 15)); }

bool ParseExchangeDouble(const wxString& text, double& value) {
  // "nan" and "inf" are no numbers a user enters.
  double v = 0.0;
  if (!platform::ParseDouble(text.utf8_string(), v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Takes decimal digits with an optional plus sign and blanks or tabs around them, from 0 to
// 2147483647. " +42 " gives 42, while "-1", "4.0" and an empty text are refused and leave value
// alone.
bool ParseExchangeUnsigned(const wxString& text, int32_t& value) {
  const std::string s = text.utf8_string();
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (s[i] == '+') ++i;
  int64_t v = 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (s[i] - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing however long the text is:
    // 2147483648 is refused at its last digit.
    if (v > std::numeric_limits<int32_t>::max()) return false;
  }
  // A lone plus sign has no digits, and "12a" has something other than blanks after them.
  if (digits == 0 || s.find_first_not_of(" \t", i) != std::string::npos) return false;
  value = static_cast<int32_t>(v);
  return true;
}

DescriptionPage::DescriptionPage(wxWindow* parent, int templateId, const wxString& title, int tabIconId,
                                 const wxString& helpTopic)
    : wxPanel(parent, templateId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, title),
      templateId_(templateId),
      title_(title),
      tabIconId_(tabIconId),
      helpTopic_(helpTopic) {
  // Buttons and menu items send different event types, so the handler is bound for both.
  Bind(wxEVT_BUTTON, &DescriptionPage::OnHelpCommand, this, wxID_HELP);
  Bind(wxEVT_MENU, &DescriptionPage::OnHelpCommand, this, wxID_HELP);
  // The sheet adds the page to its book after making it: the tab takes its
  // picture once the page stands there. (A page deleted before then drops
  // the call with its other pending events.)
  if (tabIconId_ != 0) CallAfter([this] { ShowTabIcon(*this, tabIconId_); });
}

// Answers false, leaving the tab without a new picture, if the page stands in no book, the id is 0
// or the picture does not load. The pages of a book share one image list, and its size is set by
// the first picture added here when the book has none yet.
bool ShowTabIcon(wxWindow& page, int iconId) {
  auto* book = dynamic_cast<wxBookCtrlBase*>(page.GetParent());
  if (book == nullptr || iconId == 0) return false;
  const int index = book->FindPage(&page);
  if (index == wxNOT_FOUND) return false;
  wxBitmap picture = BitmapResources::Instance().Load(iconId);
  if (!picture.IsOk()) return false;
  wxImageList* images = book->GetImageList();
  if (images == nullptr) {
    // AssignImageList passes ownership to the book, which deletes the list; it must not be deleted
    // here.
    book->AssignImageList(new wxImageList(picture.GetWidth(), picture.GetHeight(), true));
    images = book->GetImageList();
  }
  const wxSize size = images->GetSize();
  // The images of a list all have one size, so a 32 by 32 picture is scaled down for a 16 by 16
  // list.
  if (picture.GetSize() != size)
    picture = wxBitmap(picture.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
  return book->SetPageImage(static_cast<size_t>(index), images->Add(picture));
}

void DescriptionPage::OnHelp() { RunHelp(helpTopic_); }

// Answers false in every case, so a check can end with "return Refuse(...)". The text of an edit
// control is selected whole so that typing replaces it; a null control gets the message only.
bool DescriptionPage::Refuse(wxWindow* control, const wxString& text, PageMessageIcon icon) {
  ShowPageMessage(icon, text, title_);
  if (control) {
    control->SetFocus();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) edit->SelectAll();
  }
  return false;
}

bool DescriptionPage::ExchangeDouble(wxTextCtrl* edit, double& value) {
  double v = 0.0;
  if (!ParseExchangeDouble(edit->GetValue(), v)) return Refuse(edit, EnterNumberText());
  value = v;
  return true;
}

bool DescriptionPage::ExchangeDoubleRange(wxTextCtrl* edit, double low, double high, double& value) {
  double v = 0.0;
  if (!ParseExchangeDouble(edit->GetValue(), v)) return Refuse(edit, EnterNumberText());
  // Both limits belong to the range: with 0 and 100, the value 100 passes and 100.1 is refused.
  if (!(v >= low && v <= high)) return Refuse(edit, EnterNumberRangeText(low, high));
  value = v;
  return true;
}

bool DescriptionPage::ExchangeUnsigned(wxTextCtrl* edit, int32_t& value) {
  int32_t v = 0;
  if (!ParseExchangeUnsigned(edit->GetValue(), v)) return Refuse(edit, EnterPositiveIntegerText());
  value = v;
  return true;
}

// Adds the label and then the edit, so in a sizer of two columns each call fills one row.
wxTextCtrl* DescriptionPage::AddLabelledEdit(wxSizer* sizer, int id, const wxString& label, int labelId) {
  sizer->Add(new wxStaticText(this, labelId, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  auto* edit = new wxTextCtrl(this, id);
  sizer->Add(edit, 1, wxEXPAND | wxALL, 3);
  return edit;
}

// The toolbar comes back through toolBar still without buttons; AttachRichToolBar fills it and
// connects it to the editor.
MyRichEdit* DescriptionPage::AddRichTextField(wxSizer* sizer, const wxString& label, int toolBarId, int editId,
                                              int minHeight, wxToolBar*& toolBar) {
  sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxTOP, 7);
  toolBar = new wxToolBar(this, toolBarId, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  sizer->Add(toolBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  auto* edit = new MyRichEdit(this, editId, wxDefaultPosition, wxSize(-1, minHeight));
  sizer->Add(edit, 1, wxEXPAND | wxALL, 4);
  return edit;
}

void DescriptionPage::AttachRichToolBar(wxToolBar& toolBar, MyRichEdit& edit) {
  AssignRTFButtonBar(toolBar);
  edit.SetToolBar(&toolBar);
}

void DescriptionPage::LoadRichText(MyRichEdit& edit, const std::string& rtf) {
  edit.InitFormatting();
  edit.SetText(rtf, false);
}

}  // namespace velrix
