/*
 * Keeps one source spectrum record as a wxWidgets document and moves it between its own files,
 * text files, the clipboard and a properties page. Readers of native files, clipboard blocks and
 * clipboard text fill a scratch record and hand it over only on success, while the text file
 * import reads straight into the document. Text is UTF-8 inside the program's strings and is
 * converted from and to code page 1252 for the clipboard text. After accepted edits the document
 * is marked as modified before its views are told to update.
 */
#include "velrix/scienceui/sourcedoc.h"

#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>

#include "kolmmfc/modutil.h"
#include "platform/numbers.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "platform/ui/clipboard_mirror.h"
#include "velrix/scienceui/sourceresources.h"
#include "velrix/scienceui/sourcetable.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrix/ui/velrixapp.h"

namespace velrix {

namespace {

std::filesystem::path PathOf(const wxString& s) { return std::filesystem::path(s.utf8_string()); }
wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

}  // namespace

// The hint lives on the stack, so a view must not keep a pointer to it after its update returns.
// The sender, if given, is not updated.
void UpdateSourceViews(wxDocument& doc, long hint, wxView* sender) {
  ViewHint update(hint, nullptr);
  doc.UpdateAllViews(sender, &update);
}

// --- Document ----------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(SourceDoc, MyDoc);

SourceDoc::SourceDoc() { SaveTypes().push_back(SourceExportFilter()); }

// Returns the first view of this type, or null while the document has none.
SourceView* SourceDoc::GetSourceView() const {
  for (wxView* view : const_cast<SourceDoc*>(this)->GetViewsVector())
    if (auto* graph = wxDynamicCast(view, SourceView)) return graph;
  return nullptr;
}

bool SourceDoc::DoSaveDocument(const wxString& file) { return data_.Write(PathOf(file)); }

std::filesystem::path SourceDoc::NewFileFolder() { return EnsureSourceFolder(); }

void SourceDoc::FileWritten(const wxString& path) { SourceFileWritten(PathOf(path)); }

bool SourceDoc::DoOpenDocument(const wxString& file) {
  // Read into a scratch record: a damaged file leaves the document as it was.
  SourceDistribution read;
  std::string error;
  if (!read.Read(PathOf(file), &error)) {
    FrameworkMessage(wxString::Format("Failed to open document.\n%s\n%s", file, Wx(error)),
                     wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
    return false;
  }
  // Reached only after a complete read, so a failure above leaves data_ as it was.
  data_ = std::move(read);
  return true;
}

// Format 1 is the text format, here as in SaveOther. DeleteContents runs before the format is
// looked at, so it has run even when another format is refused.
bool SourceDoc::OpenOther(const wxString& path, int format) {
  DeleteContents();
  return format == 1 && OnOpenImport(path);
}

bool SourceDoc::SaveOther(const wxString& path, int format) { return format == 1 && Export(path); }

bool SourceDoc::OnOpenImport(const wxString& path) {
  // Unlike DoOpenDocument, the import uses no scratch record: DeleteContents has already run when
  // the file turns out to be unreadable.
  DeleteContents();
  std::string bytes;
  std::string error;
  if (!platform::ReadWholeFile(PathOf(path), bytes, &error)) {
    FrameworkMessage(wxString::Format("Failed to open document.\n%s", Wx(error)),
                     wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
    return false;
  }
  wxBusyCursor wait;
  // A text that no reader recognises still opens, as far as it was read.
  (void)data_.ReadAllText(bytes);
  return true;
}

// Shows the error itself and returns false, so callers need not report it again.
bool SourceDoc::Export(const wxString& path) {
  std::string error;
  wxBusyCursor wait;
  if (!data_.WriteTextFile(PathOf(path), &error)) {
    FrameworkMessage(wxString::Format("Failed to save document.\n%s", Wx(error)),
                     wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
    return false;
  }
  return true;
}

bool SourceDoc::DoCopy() { return CopySourceToClipboard(data_); }

void SourceDoc::PropertiesAccepted() {
  Modify(true);
  UpdateSourceViews(*this, kSourceHintData);
}

void SourceDoc::OnProperties(wxWindow* parent) {
  if (!parent) {
    // Without a parent the sheet is placed over the frame of the first view, or gets none if there
    // is no view.
    wxView* first = GetFirstView();
    parent = first ? first->GetFrame() : nullptr;
  }
  wxPropertySheetDialog sheet(parent, wxID_ANY, Wx(SourceString(kIdsSourceProperties)));
  // The page works on data_ itself and not on a copy. Cancelling is still harmless, because the
  // page writes to the record only from its TransferDataFromWindow, which the OK button calls.
  auto* page = new SourcePropsDlg(sheet.GetBookCtrl(), data_);
  sheet.GetBookCtrl()->AddPage(page, "Source");
  sheet.CreateButtons(wxOK | wxCANCEL | wxHELP);
  sheet.LayoutDialog();
  sheet.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    // When a field is refused the sheet stays open, so the user can correct the entry.
    if (page->TransferDataFromWindow()) sheet.EndModal(wxID_OK);
  }, wxID_OK);
  sheet.Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("SourcePropsDlg.htm"); }, wxID_HELP);
  if (sheet.ShowModal() == wxID_OK) PropertiesAccepted();
}

FileTypeFilter SourceExportFilter() { return {SourceString(kIdsSourceExportType), "*.tsp", kSourceDocType}; }

wxDocTemplate* CreateSourceDocTemplate(wxDocManager* manager) {
  return new wxDocTemplate(manager, "Source Spectrum Files (*.ssp)", "*.ssp", "", "ssp", kSourceDocType,
                           "Velrix Source Spectrum", CLASSINFO(SourceDoc), CLASSINFO(SourceView));
}

// --- Clipboard -----------------------------------------------------------------

const wxDataFormat& SourceClipboardFormat() {
  static const wxDataFormat format(SourceDistribution::kClipboardFormat);
  return format;
}

std::vector<uint8_t> SourceClipboardBytes(const SourceDistribution& source) {
  platform::Archive ar;
  // Serialize both reads and writes a record and so cannot run on a const one; the copy keeps the
  // caller's record constant.
  SourceDistribution copy = source;
  copy.Serialize(ar);
  return ar.TakeBuffer();
}

wxString SourceClipboardText(const SourceDistribution& source) {
  std::string text = source.ExportText(false);
  // The record ends its text with a zero byte; the clipboard's text ends by
  // its length.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return Wx(platform::Cp1252ToUtf8(text));
}

// Offers the record as a binary block, marked as preferred, and as text for other programs. The
// composite owns both parts, and the caller owns the composite.
wxDataObject* NewSourceDataObject(const SourceDistribution& source) {
  auto* both = new wxDataObjectComposite;
  auto* block = new wxCustomDataObject(SourceClipboardFormat());
  const std::vector<uint8_t> bytes = SourceClipboardBytes(source);
  block->SetData(bytes.size(), bytes.data());
  both->Add(block, true);
  both->Add(new wxTextDataObject(SourceClipboardText(source)));
  return both;
}

bool CopySourceToClipboard(const SourceDistribution& source) {
  wxClipboardLocker lock;
  if (!lock) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here. The locker closes
  // the clipboard on return.
  return wxTheClipboard->SetData(NewSourceDataObject(source));
}

// Returns false, with source unchanged, when the archive or the record throws on the bytes.
// Catching here lets ReadSourceFromClipboard go on to the text.
bool ReadSourceFromBytes(const void* data, size_t size, SourceDistribution& source) {
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    platform::Archive ar(std::vector<uint8_t>(p, p + size), SourceDistribution::kClipboardFormat);
    SourceDistribution read;
    read.Serialize(ar);
    source = std::move(read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadSourceFromText(const wxString& text, SourceDistribution& source) {
  SourceDistribution read;
  // The reverse of the conversion in SourceClipboardText: the record's text reader is given code
  // page 1252.
  if (!read.ReadAllText(platform::Utf8ToCp1252(text.utf8_string()))) return false;
  source = std::move(read);
  return true;
}

// Both read the clipboard through its mirror, which never waits on the
// clipboard's owner (the commands' updates ask at every idle time).
bool ClipboardHasSource() {
  platform::ui::ClipboardMirror& clipboard = platform::ui::ClipboardMirror::Get();
  if (clipboard.Has(SourceClipboardFormat())) return true;
  std::string bytes;
  if (!clipboard.GetText(bytes)) return false;
  // Only the first line is tested, which keeps this cheap for long texts. Without a line break,
  // find gives npos and substr takes the whole text.
  return ValidSourceImport(std::string_view(bytes).substr(0, bytes.find('\n')));
}

bool ReadSourceFromClipboard(SourceDistribution& source) {
  platform::ui::ClipboardMirror& clipboard = platform::ui::ClipboardMirror::Get();
  std::vector<uint8_t> block;
  // The binary block is tried first. If it is missing or cannot be read, the text gets its turn,
  // so a damaged block alone does not fail the paste.
  if (clipboard.GetData(SourceClipboardFormat(), block) && ReadSourceFromBytes(block.data(), block.size(), source))
    return true;
  std::string text;
  return clipboard.GetText(text) && ReadSourceFromText(wxString::FromUTF8(text), source);
}

// --- Properties page ---------------------------------------------------------

bool ExchangeDouble(wxTextCtrl* edit, double& value, double min, double max) {
  // Parsing goes into a local, so value changes only after the text has passed both checks.
  double v = 0.0;
  const std::string text = edit->GetValue().utf8_string();
  // Blanks around the number are allowed, as the framework's exchange does.
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  // For " 40.5 " the first and last characters kept are 1 and 4, which gives 4 characters, "40.5".
  // A text of blanks only becomes an empty string.
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  wxString message;
  if (!platform::ParseDouble(trimmed, v))
    message = "Please enter a number.";
  else if (v < min || v > max)
    message = wxString::Format("Please enter a number between %s and %s.", Wx(platform::FormatPrintf("%.15g", min)),
                               Wx(platform::FormatPrintf("%.15g", max)));
  if (!message.empty()) {
    FrameworkMessage(message, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
    // Puts the user back in the refused field with its text selected, ready to be typed over.
    edit->SetFocus();
    edit->SelectAll();
    return false;
  }
  value = v;
  return true;
}

void PrepareCellEdit(wxTextCtrl& edit, const wxString& text) {
  // ChangeValue sends no text event, so filling the field does not look like typing to its
  // handlers.
  edit.ChangeValue(text);
  edit.SetMargins(4, 4);
  edit.SelectAll();
  // Selecting can scroll a long text to its end; this brings the start back into view.
  edit.ShowPosition(0);
}

// The page keeps a reference to the record, which must outlive it. The fields are filled last,
// once all the controls exist.
SourcePropsDlg::SourcePropsDlg(wxWindow* parent, SourceDistribution& source)
    : wxPanel(parent, wxID_ANY), source_(source) {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  type_ = new wxChoice(this, IDC_SOURCE_TYPE);
  // The position in the list is the type's number, so the order must not change.
  for (int t = 0; t < 3; ++t) type_->Append(Wx(GetSourceTypeStr(t)));
  row("Type:", type_);
  row("Description:", description_ = new wxTextCtrl(this, IDC_SOURCE_DESC));
  row("Source Energy (keV):", energy_ = new wxTextCtrl(this, IDC_SOURCE_ENERGY));
  row("Source Current (mA):", current_ = new wxTextCtrl(this, IDC_SOURCE_CURRENT));
  row("Points in Continuum:", points_ = new wxStaticText(this, IDC_SOURCE_POINTS, ""));
  row("Number of Lines:", lines_ = new wxStaticText(this, IDC_SOURCE_LINES, ""));
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND | wxALL, 10);
  SetSizerAndFit(outer);
  TransferDataToWindow();
}

bool SourcePropsDlg::TransferDataToWindow() {
  // A type outside 0 to 2 shows as no selection. TransferDataFromWindow then leaves the type
  // alone, so a record with type 7 keeps it after OK.
  type_->SetSelection(source_.type >= 0 && source_.type < 3 ? source_.type : wxNOT_FOUND);
  description_->ChangeValue(Wx(source_.description));
  energy_->ChangeValue(Wx(platform::FormatG(source_.energy, 15)));
  current_->ChangeValue(Wx(platform::FormatG(source_.current, 15)));
  // The two counts are labels for information and are not read back.
  points_->SetLabel(wxString::Format("%d", static_cast<int>(source_.continuum.size())));
  lines_->SetLabel(wxString::Format("%d", static_cast<int>(source_.lines.size())));
  return true;
}

bool SourcePropsDlg::TransferDataFromWindow() {
  double energy = source_.energy;
  double current = source_.current;
  // Both numbers are checked before anything is written, so a refused entry leaves the whole
  // record unchanged.
  if (!ExchangeDouble(energy_, energy, kSourceValueMin, kSourceValueMax)) return false;
  if (!ExchangeDouble(current_, current, kSourceValueMin, kSourceValueMax)) return false;
  if (type_->GetSelection() != wxNOT_FOUND) source_.type = type_->GetSelection();
  source_.description = description_->GetValue().utf8_string();
  source_.energy = energy;
  source_.current = current;
  return true;
}

}  // namespace velrix
