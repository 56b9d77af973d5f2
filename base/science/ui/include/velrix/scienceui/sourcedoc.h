// The source spectrum document: one SourceDistribution, stored as ".ssp"
// (the record's binary body), imported from and exported to the ".tsp"
// text (save type 1 and the extra open type that names "Velrix.ssp.4"),
// edited in a properties page, copied to the clipboard.
//
// There is no OLE on Linux. What needs no container is kept: the document
// type name "Velrix.ssp.4", the clipboard renderings (the private format
// "Velrix Source Spectrum" holding the ".ssp" bytes, and the text), the
// picture the embedded item drew (SourceView::RenderOLE, into any DC: SVG
// or bitmap) and its natural size of 150 x 60 mm. Embedding, linking,
// in-place frames and the server's menus are left out.
#pragma once

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/docview.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "kolmmfc/ui/docframework.h"
#include "velrix/sourcedist.h"

class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace velrix {

class SourceView;

// The hints the source views act on (UpdateAllViews with a ViewHint): 0
// redraw, 2 and 3 the display settings changed, 4 the data changed. A
// plain UpdateAllViews (no hint) counts as 4.
inline constexpr long kSourceHintRedraw = 0;
inline constexpr long kSourceHintData = 4;
void UpdateSourceViews(wxDocument& doc, long hint, wxView* sender = nullptr);

// The natural size of the embedded picture, in hundredths of a millimetre.
inline constexpr int kSourcePictureWidth = 15000;
inline constexpr int kSourcePictureHeight = 6000;

class SourceDoc : public MyDoc {
public:
  SourceDoc();

  SourceDistribution& GetData() { return data_; }
  const SourceDistribution& GetData() const { return data_; }
  // The first view that is a SourceView; null when none.
  SourceView* GetSourceView() const;

  // Format 1 reads the ".tsp" (or an older) text; other formats fail.
  bool OpenOther(const wxString& path, int format) override;
  // Format 1 writes the ".tsp" text with CR LF line ends.
  bool SaveOther(const wxString& path, int format) override;

  // Puts the spectrum on the clipboard (private format and text); true
  // when the clipboard took it.
  bool DoCopy();
  // The properties sheet, run modally; on OK the document is modified and
  // its views get hint 4.
  void OnProperties(wxWindow* parent);
  // What OK of the properties does after the page stored its values.
  void PropertiesAccepted();

  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }

protected:
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;
  // A new source spectrum is first saved into the user's folder of source
  // spectra (made when missing), where the templates' Source lists look.
  std::filesystem::path NewFileFolder() override;
  // Tells the windows that list source spectrum files.
  void FileWritten(const wxString& path) override;
  DBaseDataStruct* GetTempData() override { return nullptr; }
  bool OnOpenImport(const wxString& path);
  bool Export(const wxString& path);

private:
  SourceDistribution data_;
  wxDECLARE_DYNAMIC_CLASS(SourceDoc);
};

// The document template of source spectra, named "Velrix.ssp.4", on the
// graph view, added to manager. The caller (the application) keeps it.
wxDocTemplate* CreateSourceDocTemplate(wxDocManager* manager);
// The save type and extra open type of the ".tsp" text.
FileTypeFilter SourceExportFilter();

// --- Clipboard -------------------------------------------------------------

// The private clipboard format "Velrix Source Spectrum".
const wxDataFormat& SourceClipboardFormat();
// The private block: the ".ssp" bytes.
std::vector<uint8_t> SourceClipboardBytes(const SourceDistribution& source);
// The clipboard text: the ".tsp" text with LF line ends, as UTF-8 (the
// desktop's clipboard text encoding).
wxString SourceClipboardText(const SourceDistribution& source);
// Both renderings, ready for wxClipboard::SetData.
wxDataObject* NewSourceDataObject(const SourceDistribution& source);
bool CopySourceToClipboard(const SourceDistribution& source);
// Whether the clipboard holds the private format, or text whose first line
// is a source spectrum header.
bool ClipboardHasSource();
// Reads a source spectrum from the clipboard: the private format first,
// then the text. False (source untouched) when neither gives one.
bool ReadSourceFromClipboard(SourceDistribution& source);
// The same from the renderings themselves.
bool ReadSourceFromBytes(const void* data, size_t size, SourceDistribution& source);
bool ReadSourceFromText(const wxString& text, SourceDistribution& source);

// --- Properties page ---------------------------------------------------------

// Page "Source" of the properties sheet: type, description, energy and
// current, and the two counts (read only). The record changes only when
// TransferDataFromWindow accepts the values.
class SourcePropsDlg : public wxPanel {
public:
  enum {
    IDC_SOURCE_TYPE = 2624,
    IDC_SOURCE_DESC = 2653,
    IDC_SOURCE_ENERGY = 2640,
    IDC_SOURCE_CURRENT = 2648,
    IDC_SOURCE_POINTS = 2651,
    IDC_SOURCE_LINES = 2657,
  };
  SourcePropsDlg(wxWindow* parent, SourceDistribution& source);
  bool TransferDataToWindow() override;
  // False (record unchanged, the offending edit focused) when the energy or
  // current is not a number in range.
  bool TransferDataFromWindow() override;

private:
  SourceDistribution& source_;
  wxChoice* type_ = nullptr;
  wxTextCtrl* description_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
  wxStaticText* points_ = nullptr;
  wxStaticText* lines_ = nullptr;
};

// The framework's number exchange: reads a double from the edit and checks
// it against [min, max]; a failure shows "Please enter a number." or
// "Please enter a number between <min> and <max>.", focuses the edit and
// answers false.
bool ExchangeDouble(wxTextCtrl* edit, double& value, double min, double max);

// An in-place edit of a grid opening on a value: the text, all selected and
// in view, with margins of 4 pixels.
void PrepareCellEdit(wxTextCtrl& edit, const wxString& text);

}  // namespace velrix
