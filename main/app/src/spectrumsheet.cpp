/*
 * Edits the properties of a spectrum, or the defaults for imports, in a modal dialog with one page
 * per part. The pages work on a local spectrum, not on the caller's: EditProperties moves its copy
 * back, and OnImportSettings calls WriteImport, only when the dialog ends with OK. Changing pages
 * checks or saves the page being left, and OK saves all pages in order and closes only if none
 * refuses. That local spectrum is declared before the sheet, so it outlives the pages that edit
 * it.
 */
#include "velrixeds/ui/spectrumsheet.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "velrix/context.h"
#include "velrix/pages/detectordlg.h"
#include "velrix/pages/opticsdlg.h"
#include "velrix/pages/sampledlg.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/pages/testdlg.h"
#include "velrix/pages/userpages.h"

namespace velrixeds {

namespace {

wxString Printf(const char* format, double value) {
  char buffer[64];
  // snprintf writes at most 63 characters and a terminating null, so a very large value in fixed
  // notation cannot overrun the buffer.
  std::snprintf(buffer, sizeof buffer, format, value);
  return wxString::FromAscii(buffer);
}

}  // namespace

// --- SpectrumPage ------------------------------------------------------------------

SpectrumPage::SpectrumPage(wxWindow* parent, Spectrum* spectrum)
    : DescriptionPage(parent, IDD, "Spectrum", IDI_TAB, "Spectrum_Dialogue.htm"), spectrum_(spectrum) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Number of Channels:"), 0, wxALIGN_CENTER_VERTICAL);
  // A static text, since the channel count is only shown. Its pointer is kept, while the edit
  // fields are found again by id through Edit.
  channels_ = new wxStaticText(this, IDC_CHANNELS, "");
  fields->Add(channels_, 1, wxALIGN_CENTER_VERTICAL);
  AddLabelledEdit(fields, IDC_ENERGY, "Energy (keV):");
  AddLabelledEdit(fields, IDC_GAIN, "Gain (eV/channel):");
  AddLabelledEdit(fields, IDC_OFFSET, "Offset Energy (eV):");
  AddLabelledEdit(fields, IDC_COUNT_TIME, "Count Time (seconds):");
  AddLabelledEdit(fields, IDC_LIVE_TIME, "Live Time (seconds):");
  top->Add(fields, 0, wxEXPAND | wxALL, 8);
  SetSizer(top);
  TransferDataToWindow();
}

// Gives null for an id that is missing or is not a text field. The callers use the result
// unchecked, so they may pass only ids the constructor has created.
wxTextCtrl* SpectrumPage::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

bool SpectrumPage::TransferDataToWindow() {
  channels_->SetLabel(wxString::Format("%u", spectrum_->GetNPts()));
  // The energy values show six significant digits, so 12.3456789 appears as 12.3457. The times
  // show two decimals, so 60 appears as 60.00.
  Edit(IDC_ENERGY)->ChangeValue(Printf("%0.6lg", spectrum_->energy));
  Edit(IDC_GAIN)->ChangeValue(Printf("%0.6lg", spectrum_->gain));
  Edit(IDC_OFFSET)->ChangeValue(Printf("%0.6lg", spectrum_->offset));
  Edit(IDC_COUNT_TIME)->ChangeValue(Printf("%0.2lf", spectrum_->countTime));
  Edit(IDC_LIVE_TIME)->ChangeValue(Printf("%0.2lf", spectrum_->liveTime));
  return true;
}

bool SpectrumPage::TransferDataFromWindow() {
  // Every number is read before anything is stored: a refusal changes
  // nothing. Gain and the times divide counts, so they must be positive.
  double energy = 0.0, gain = 0.0, offset = 0.0, countTime = 0.0, liveTime = 0.0;
  if (!ExchangeDouble(Edit(IDC_ENERGY), energy) || !ExchangeDouble(Edit(IDC_GAIN), gain) ||
      !ExchangeDouble(Edit(IDC_OFFSET), offset) || !ExchangeDouble(Edit(IDC_COUNT_TIME), countTime) ||
      !ExchangeDouble(Edit(IDC_LIVE_TIME), liveTime))
    return false;
  const std::pair<int, double> positive[] = {{IDC_GAIN, gain}, {IDC_COUNT_TIME, countTime}, {IDC_LIVE_TIME, liveTime}};
  // Tested in table order: if gain and live time are both 0, the gain is reported. Energy and
  // offset are not in the table, so zero and negative values pass.
  for (const auto& [id, value] : positive)
    if (value <= 0.0) return Refuse(Edit(id), "Please enter a number greater than 0.");
  spectrum_->energy = energy;
  // A new calibration keeps the marks on the peaks they mark.
  spectrum_->SetCalibration(gain, offset);
  spectrum_->countTime = countTime;
  spectrum_->liveTime = liveTime;
  return true;
}

// --- SpectrumSheet -------------------------------------------------------------------

SpectrumSheet::SpectrumSheet(wxWindow* parent, const wxString& title) {
  Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  CreateButtons(wxOK | wxCANCEL | wxHELP);
  // The handler does not skip the event, so the dialog's default OK handling does not run as well
  // and a refused page keeps the dialog open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (SavePages()) EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const int page = GetBookCtrl()->GetSelection();
    if (page < 0) return;
    // A page that is not a DescriptionPage has no help to open, and the button then does nothing.
    if (auto* described = dynamic_cast<velrix::DescriptionPage*>(GetBookCtrl()->GetPage(static_cast<size_t>(page))))
      described->OnHelp();
  }, wxID_HELP);
  // Leaving a page saves it; a refusal keeps the user there.
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
    const int old = event.GetOldSelection();
    // There is no old page when the first one is being selected, so there is nothing to check.
    if (old < 0) return;
    wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(old));
    auto* described = dynamic_cast<velrix::DescriptionPage*>(page);
    if (!(described ? described->OnKillActive() : page->TransferDataFromWindow())) event.Veto();
  });
}

void SpectrumSheet::AddPage(wxWindow* page, const wxString& title) { GetBookCtrl()->AddPage(page, title); }

std::vector<wxWindow*> SpectrumSheet::Pages() const {
  std::vector<wxWindow*> pages;
  wxBookCtrlBase* book = GetBookCtrl();
  for (size_t i = 0; i < book->GetPageCount(); ++i) pages.push_back(book->GetPage(i));
  return pages;
}

// Pages are saved from first to last, whichever is shown. When one refuses, those before it have
// already stored their values, which is harmless to the caller because they write to a local
// spectrum.
bool SpectrumSheet::SavePages() {
  wxBookCtrlBase* book = GetBookCtrl();
  for (size_t i = 0; i < book->GetPageCount(); ++i)
    if (!book->GetPage(i)->TransferDataFromWindow()) {
      // Shows the page that refused. ChangeSelection sends no page changing event, so the handler
      // in the constructor cannot run here and veto the move.
      book->ChangeSelection(i);
      return false;
    }
  return true;
}

// The flags are bits and can be combined. The tab order comes from the order of these tests, not
// from the flags, and each page is created as a child of the book, which then owns it.
void AddPropertySheets(wxBookCtrlBase* book, Spectrum& spectrum, int flags) {
  auto add = [book](velrix::DescriptionPage* page) { book->AddPage(page, page->Title()); };
  if (flags & SPECTRUM_SAMPLE) add(velrix::GetEditPage(spectrum.sample, book));
  if (flags & SPECTRUM_TEST) add(velrix::GetEditPage(spectrum.test, book));
  if (flags & SPECTRUM_OPERATOR)
    book->AddPage(velrix::pages::GetEditPage(spectrum.oper, book), velrix::pages::UserNotesDlg::Title());
  if (flags & SPECTRUM_SOURCE) add(velrix::GetEditPage(spectrum.source, book));
  if (flags & SPECTRUM_DETECTOR) add(velrix::GetEditPage(spectrum.detector, book));
  if (flags & SPECTRUM_DATA) add(new SpectrumPage(book, &spectrum));
  if (flags & SPECTRUM_OPTICS) add(velrix::GetEditPage(spectrum.optics, book));
}

void AddPropertySheets(SpectrumSheet& sheet, Spectrum& spectrum, int flags) {
  AddPropertySheets(sheet.GetBookCtrl(), spectrum, flags);
}

namespace {

// The layout waits until all pages are in, so that it can take their sizes into account. A
// non-empty runner replaces ShowModal, and its result is treated the same way: only wxID_OK
// accepts the changes.
int Run(SpectrumSheet& sheet, const SheetRunner& run) {
  sheet.LayoutDialog();
  return run ? run(sheet) : sheet.ShowModal();
}

}  // namespace

bool EditProperties(Spectrum& spectrum, wxWindow* parent, int flags,
                    std::function<velrix::DescriptionPage*(wxWindow* book)> extra, const SheetRunner& run) {
  // Locals are destroyed in reverse order, so the sheet and its pages go before the copy they
  // point to.
  Spectrum copy(spectrum);
  SpectrumSheet sheet(parent, "Spectrum Properties");
  AddPropertySheets(sheet, copy, flags);
  if (extra)
    if (velrix::DescriptionPage* page = extra(sheet.GetBookCtrl())) sheet.AddPage(page);
  if (Run(sheet, run) != wxID_OK) return false;
  spectrum = std::move(copy);
  return true;
}

bool OnImportSettings(wxWindow* parent, const SheetRunner& run) {
  // Starts from a fresh spectrum filled by ReadImport, so no open spectrum is touched. On cancel
  // nothing is written.
  Spectrum defaults;
  defaults.ReadImport();
  SpectrumSheet sheet(parent, "Import Settings");
  AddPropertySheets(sheet, defaults, SPECTRUM_DESCRIPTIONS);
  if (Run(sheet, run) != wxID_OK) return false;
  defaults.WriteImport();
  return true;
}

}  // namespace velrixeds
